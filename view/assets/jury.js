// The jury keypad: set up by "InitJuryPanel" for this device's jury number, changed by the
// operator's "UpdateScore", "SetJuryLocked" and "SetKata", and sending the chosen score in tenths
// of a point with PUT "/jury", the run's jury key and the panel it was given for.
//
// What became of every score is said within the request's time limit, naming the score sent. The
// desk answers once it has decided: "Sent 8.5" means the desk has stored 8.5 for the performer the
// panel showed; "Not taken: <reason>" that it has not (the panel changed, the score is locked, a
// newer score was sent, the desk's scoring screen is closed, ...), and on a changed panel the
// current one is asked for and shown; "Not sent: no connection" that no answer came in time (the
// keypad is free again). A score typed and not sent when a new panel comes is not sent: the page
// says "Not sent: the panel changed" and Send waits for a score chosen for the new panel, so a tap
// that crosses the switch never sends the new panel's starting 7.0. Every post carries the page's own device id and a number that grows with
// each post, so a copy the page gave up on that reaches the desk after a newer one changes nothing;
// after every stored score the desk tells each phone of the jury what it holds.
"use strict";

(function () {
  const query = new URLSearchParams(location.search);
  const jury = parseInt(query.get("jury") || "", 10);
  const key = query.get("key") || "";
  // `panel` is the number of the panel shown; `kept` holds a refusal's text over the panel that
  // follows it, until the juror or the operator changes something.
  // `typed` is a score the juror chose and has not sent, which a reopen of the same panel keeps;
  // `confirmed` that the status says "Sent" for the score the desk holds (the lock the desk reports
  // with it leaves the text); `stale` a link whose key the desk refused, which never scores again;
  // `choose` that a new panel replaced a typed score, and Send waits for a score chosen for it;
  // `sent` the score of the send waiting for its answer; `stored` the score the desk answered it
  // stored for this page on the panel shown.
  const state = {
    ready: false, score: null, locked: false, sending: false, panel: null, kept: false, opens: 0,
    typed: false, confirmed: false, stale: false, choose: false, sent: null, stored: null,
  };
  const $ = (id) => document.getElementById(id);

  function setStatus(text, locked) {
    $("status").textContent = text;
    $("status").classList.toggle("locked", !!locked);
  }

  function tenths(value) {
    return value === null ? "-.-" : (value / 10).toFixed(1);
  }

  function render() {
    $("display").textContent = tenths(state.score);
    const disabled = !state.ready || state.locked || state.sending || state.stale;
    document.querySelectorAll(".pad button").forEach((b) => (b.disabled = disabled));
    $("send").disabled = disabled || state.choose;
    const whole = state.score === null ? null : Math.floor(state.score / 10);
    const tenth = state.score === null ? null : state.score % 10;
    document.querySelectorAll("#wholes button").forEach((b) => b.classList.toggle("chosen", +b.dataset.value === whole));
    document.querySelectorAll("#tenths button").forEach((b) => {
      b.classList.toggle("chosen", +b.dataset.value === tenth);
      b.disabled = disabled || whole === 10;
    });
    // A kept outcome ("Sent 8.5") stays over the lock the desk reports with it; so does "Sending":
    // the desk locks a score as it stores it and may say so before the answer comes, and that lock
    // is this page's own score being taken, not a refusal.
    const ownLock = state.sending && state.score === state.sent;
    if (state.stale) setStatus(OUT_OF_DATE, true);
    else if (state.locked && !state.kept && !state.confirmed && !ownLock) setStatus("Locked", true);
    else if (state.locked) $("status").classList.add("locked");
  }

  function choose(whole, tenth) {
    if (state.locked) return;
    const current = state.score === null ? 70 : state.score;
    const w = whole === null ? Math.floor(current / 10) : whole;
    const t = w === 10 ? 0 : tenth === null ? current % 10 : tenth;
    state.score = w * 10 + t;
    state.kept = false;
    state.confirmed = false;
    state.typed = true;
    state.choose = false;
    setStatus("Not sent yet");
    render();
  }

  function makeButtons(container, values, label, onTap) {
    values.forEach((v) => {
      const b = document.createElement("button");
      b.textContent = label(v);
      b.dataset.value = v;
      b.setAttribute("data-testid", container.id + "-" + v);
      b.addEventListener("click", () => onTap(v));
      container.appendChild(b);
    });
  }

  makeButtons($("wholes"), [5, 6, 7, 8, 9, 10, 0, 1, 2, 3, 4], String, (v) => choose(v, null));
  makeButtons($("tenths"), [0, 1, 2, 3, 4, 5, 6, 7, 8, 9], (v) => "." + v, (v) => choose(null, v));

  // The desk keeps its key from one start to the next; a link whose key it refuses was made before
  // the key was renewed, and cannot score.
  const OUT_OF_DATE = "This link is out of date: open the new one";
  // How long an open stream may bring no panel before the page asks for it itself.
  const PANEL_WAIT_MS = 1500;

  function outOfDate() {
    state.stale = true;
    state.ready = false;
    render();
  }

  function askForPanel() {
    venuePut("/jury-panel", { jury: jury }, { "X-Jury-Key": key })
      .then((res) => {
        if (res.status === 403) outOfDate();
      })
      .catch(() => {});
  }

  // The page's own order of its posts: a random id for this browser and a number that only grows,
  // kept across reloads (from the clock when nothing is kept, so a fresh page still counts on).
  const ORDER_KEY = "quorvanel.jury.order";
  function nextOrder() {
    let kept = null;
    try {
      kept = JSON.parse(localStorage.getItem(ORDER_KEY) || "null");
    } catch (e) {
      kept = null;
    }
    if (!kept || typeof kept.device !== "string" || typeof kept.seq !== "number") {
      const bytes = new Uint8Array(8);
      crypto.getRandomValues(bytes);
      kept = { device: Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join(""), seq: 0 };
    }
    kept.seq = Math.max(kept.seq + 1, Date.now());
    try {
      localStorage.setItem(ORDER_KEY, JSON.stringify(kept));
    } catch (e) {
      // Not kept (a private window): the clock still orders this page's posts.
    }
    return kept;
  }

  // A stream opened with a stale key brings no panel of its own, though it may hear the panels the
  // operator sends: the first open asks at once, which tells the juror at once, not at the first
  // score; a later open asks when its panel is slow to come.
  let panelsSinceOpen = 0;
  function opened() {
    const opening = ++state.opens;
    panelsSinceOpen = 0;
    if (opening === 1) return askForPanel();
    setTimeout(() => {
      if (opening === state.opens && panelsSinceOpen === 0) askForPanel();
    }, PANEL_WAIT_MS);
  }

  // The text of a post's answer; a refusal says why in a few words ({"reason": ...}).
  function outcome(status, text, sent) {
    if (status >= 200 && status < 300) return "Sent " + tenths(sent);
    if (status === 409) return "Not taken: the panel changed";
    if (status === 403) return "Not taken: this link is out of date";
    let reason = null;
    try {
      reason = JSON.parse(text).reason;
    } catch (e) {
      reason = null;
    }
    return typeof reason === "string" && reason ? "Not taken: " + reason : "Not taken (" + status + ")";
  }

  $("send").addEventListener("click", () => {
    if (state.locked || state.score === null || !state.ready || state.sending || state.choose) return;
    const sent = state.score;
    const order = nextOrder();
    const body = { score: sent, jury: jury, device: order.device, seq: order.seq };
    if (state.panel !== null) body.panel = state.panel;
    state.sending = true;
    state.sent = sent;
    state.kept = false;
    state.confirmed = false;
    state.typed = false;
    setStatus("Sending " + tenths(sent) + "…");
    render();
    venuePut("/jury", body, { "X-Jury-Key": key })
      .then((res) => res.text().then((text) => ({ status: res.status, text: text })))
      .then((res) => {
        setStatus(outcome(res.status, res.text, sent));
        if (res.status >= 200 && res.status < 300) {
          state.confirmed = state.score === sent;
          state.stored = sent;
        } else state.kept = true;
        if (res.status === 403) outOfDate();
        if (res.status === 409) askForPanel();
      })
      .catch(() => setStatus("Not sent: no connection"))
      .finally(() => {
        state.sending = false;
        state.sent = null;
        render();
      });
  });

  function showParticipant(p) {
    $("who").textContent = p.name || "";
    if (p.type === "TeamParticipant") {
      $("where").textContent = "";
      $("members").textContent = (p.members || []).filter((m) => m).join(", ");
    } else {
      $("where").textContent = [p.school, p.contingent].filter((x) => x).join(" · ");
      $("members").textContent = "";
    }
  }

  function showKata(kata) {
    $("kata").textContent = kata ? "Kata: " + kata : "";
  }

  function onMessage(m) {
    if (m.jury !== jury || state.stale) return;
    switch (m.type) {
      case "InitJuryPanel": {
        panelsSinceOpen += 1;
        const same = state.panel !== null && m.panel === state.panel;
        state.ready = true;
        // A score typed and not sent stays over the same panel shown again; a new panel replaces it,
        // and says so. A tap on Send in the same instant was meant for the score typed, not for the
        // new panel's starting score: Send waits until the juror chooses one for this panel.
        const replaced = !same && state.typed && !m.locked;
        state.choose = replaced || (same && state.choose && !m.locked);
        if (!(same && state.typed && !m.locked)) state.score = m.score;
        if (!same || m.locked) state.typed = false;
        if (!same) {
          state.confirmed = false;
          state.stored = null;
        }
        state.locked = m.locked;
        state.panel = typeof m.panel === "number" ? m.panel : null;
        $("side").className = m.color === "ao" ? "ao" : "aka";
        // The side's name as well as its colour: a colour alone is not read by everyone.
        $("color").textContent = m.color === "ao" ? "AO" : "AKA";
        showParticipant(m.participant || {});
        showKata(m.kata);
        // The same panel again (asked for after a reopen) keeps what the page said of a score; so
        // does the panel that follows a refusal, which the juror must still read.
        if (m.locked && !(same && (state.kept || state.confirmed))) setStatus("Locked", true);
        else if (m.locked) break;
        else if (same && state.typed) setStatus("Not sent yet");
        else if (replaced) setStatus("Not sent: the panel changed");
        else if (!same && !state.kept) setStatus("Ready");
        else if ($("status").textContent === "Locked" || $("status").textContent === "") setStatus("Ready");
        break;
      }
      case "UpdateScore":
        // What the desk holds now. The desk's word on the score this page was just told was stored
        // keeps "Sent", also after a panel sent from an older copy showed something else for a
        // moment; any other value (another phone of the jury, the operator) replaces it.
        if (!(m.locked && (m.score === state.score || m.score === state.stored))) {
          state.confirmed = false;
          state.stored = null;
        }
        state.kept = false;
        state.score = m.score;
        state.locked = m.locked;
        state.typed = false;
        state.choose = false;
        if (!m.locked) setStatus("Ready");
        break;
      case "SetJuryLocked":
        state.locked = m.locked;
        state.kept = false;
        if (!m.locked) setStatus("Ready");
        break;
      case "SetKata":
        showKata(m.kata);
        break;
    }
    render();
  }

  if (!(jury >= 1 && jury <= 7)) {
    $("who").textContent = "This link names no jury (1 to 7).";
    render();
    return;
  }
  $("number").textContent = "Jury " + jury;
  render();
  // The key opens the places of the jury's streams, which other devices cannot take; a keyed stream
  // that names its jury brings the jury's panel as it opens, so every reopen shows the current one.
  venueFeed("/jury", "jury=" + jury + "&key=" + encodeURIComponent(key), onMessage, opened);
})();

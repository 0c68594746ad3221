// The jury keypad: set up by "InitJuryPanel" for this device's jury number, changed by the
// operator's "UpdateScore", "SetJuryLocked" and "SetKata", and sending the chosen score in tenths
// of a point with PUT "/jury", the run's jury key and the panel it was given for.
//
// What became of every score is said within the request's time limit, naming the score sent:
// "Sent 8.5", "Not sent: no connection" (no answer in time; the keypad is free again, and sending
// the same score again is harmless), "Not taken: the panel changed" (the performer it was for has
// gone; the current panel is asked for and shown).
"use strict";

(function () {
  const query = new URLSearchParams(location.search);
  const jury = parseInt(query.get("jury") || "", 10);
  const key = query.get("key") || "";
  // `panel` is the number of the panel shown; `kept` holds a refusal's text over the panel that
  // follows it, until the juror or the operator changes something.
  const state = { ready: false, score: null, locked: false, sending: false, panel: null, kept: false, opens: 0 };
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
    const disabled = !state.ready || state.locked || state.sending;
    document.querySelectorAll(".pad button, #send").forEach((b) => (b.disabled = disabled));
    const whole = state.score === null ? null : Math.floor(state.score / 10);
    const tenth = state.score === null ? null : state.score % 10;
    document.querySelectorAll("#wholes button").forEach((b) => b.classList.toggle("chosen", +b.dataset.value === whole));
    document.querySelectorAll("#tenths button").forEach((b) => {
      b.classList.toggle("chosen", +b.dataset.value === tenth);
      b.disabled = disabled || whole === 10;
    });
    if (state.locked) setStatus("Locked", true);
  }

  function choose(whole, tenth) {
    if (state.locked) return;
    const current = state.score === null ? 70 : state.score;
    const w = whole === null ? Math.floor(current / 10) : whole;
    const t = w === 10 ? 0 : tenth === null ? current % 10 : tenth;
    state.score = w * 10 + t;
    state.kept = false;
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

  // The key changes at every start of the program; a link from an earlier one cannot score.
  const OUT_OF_DATE = "This link is out of date: open the new one";
  // How long an open stream may bring no panel before the page asks for it itself.
  const PANEL_WAIT_MS = 1500;

  function askForPanel() {
    venuePut("/jury-panel", { jury: jury }, { "X-Jury-Key": key })
      .then((res) => {
        if (res.status === 403) setStatus(OUT_OF_DATE, true);
      })
      .catch(() => {});
  }

  // A stream opened with a stale key brings no panel: asking tells the juror why at once, not at
  // the first score.
  let panelsSinceOpen = 0;
  function opened() {
    const opening = ++state.opens;
    panelsSinceOpen = 0;
    setTimeout(() => {
      if (opening === state.opens && panelsSinceOpen === 0) askForPanel();
    }, PANEL_WAIT_MS);
  }

  // The text of a post's answer; every one names the score that was sent, never the one shown now.
  function outcome(status, sent) {
    if (status >= 200 && status < 300) return "Sent " + tenths(sent);
    if (status === 409) return "Not taken: the panel changed";
    // The key changes at every start of the program: this link is from an earlier one.
    if (status === 403) return "Not taken: this link is out of date";
    return "Not taken (" + status + ")";
  }

  $("send").addEventListener("click", () => {
    if (state.locked || state.score === null || !state.ready || state.sending) return;
    const sent = state.score;
    const body = { score: sent, jury: jury };
    if (state.panel !== null) body.panel = state.panel;
    state.sending = true;
    state.kept = false;
    setStatus("Sending " + tenths(sent) + "…");
    render();
    venuePut("/jury", body, { "X-Jury-Key": key })
      .then((res) => {
        setStatus(outcome(res.status, sent));
        if (res.status === 409) {
          state.kept = true;
          askForPanel();
        }
      })
      .catch(() => setStatus("Not sent: no connection"))
      .finally(() => {
        state.sending = false;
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
    if (m.jury !== jury) return;
    switch (m.type) {
      case "InitJuryPanel": {
        panelsSinceOpen += 1;
        const same = state.panel !== null && m.panel === state.panel;
        state.ready = true;
        state.score = m.score;
        state.locked = m.locked;
        state.panel = typeof m.panel === "number" ? m.panel : null;
        $("side").className = m.color === "ao" ? "ao" : "aka";
        // The side's name as well as its colour: a colour alone is not read by everyone.
        $("color").textContent = m.color === "ao" ? "AO" : "AKA";
        showParticipant(m.participant || {});
        showKata(m.kata);
        // The same panel again (asked for after a reopen) keeps what the page said of a score; so
        // does the panel that follows a refusal, which the juror must still read.
        if (m.locked) setStatus("Locked", true);
        else if (!same && !state.kept) setStatus("Ready");
        else if ($("status").textContent === "Locked" || $("status").textContent === "") setStatus("Ready");
        break;
      }
      case "UpdateScore":
        state.score = m.score;
        state.locked = m.locked;
        state.kept = false;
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

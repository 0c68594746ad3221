// The jury keypad: set up by "InitJuryPanel" for this device's jury number, changed by the
// operator's "UpdateScore", "SetJuryLocked" and "SetKata", and sending the chosen score in tenths
// of a point with PUT "/jury" and the run's jury key.
"use strict";

(function () {
  const query = new URLSearchParams(location.search);
  const jury = parseInt(query.get("jury") || "", 10);
  const key = query.get("key") || "";
  const state = { ready: false, score: null, locked: false, sending: false };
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

  $("send").addEventListener("click", () => {
    if (state.locked || state.score === null || !state.ready) return;
    state.sending = true;
    render();
    venuePut("/jury", { score: state.score, jury: jury }, { "X-Jury-Key": key })
      .then((res) => setStatus(res.ok ? "Sent " + tenths(state.score) : "Refused (" + res.status + ")"))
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
      case "InitJuryPanel":
        state.ready = true;
        state.score = m.score;
        state.locked = m.locked;
        $("side").className = m.color === "ao" ? "ao" : "aka";
        // The side's name as well as its colour: a colour alone is not read by everyone.
        $("color").textContent = m.color === "ao" ? "AO" : "AKA";
        showParticipant(m.participant || {});
        showKata(m.kata);
        setStatus(m.locked ? "Locked" : "Ready", m.locked);
        break;
      case "UpdateScore":
        state.score = m.score;
        state.locked = m.locked;
        if (!m.locked) setStatus("Ready");
        break;
      case "SetJuryLocked":
        state.locked = m.locked;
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
  venueFeed("/jury/sse", onMessage, () => venuePut("/jury-panel", { jury: jury }, { "X-Jury-Key": key }));
})();

// The stream pages: follow the panel feed and show the timer, the panel meta and the running kumite,
// team kumite or kata match. The layout ("bug" for the overlay, "board" for the external scoreboard)
// comes from the page; both read the same messages, each carrying a store's whole state.
"use strict";

(function () {
  const layout = document.body.dataset.layout || "bug";
  const root = document.getElementById("root");
  const state = { meta: {}, timer: {}, kumite: null, kata: null, team: null, showing: null };

  function text(value) {
    return value === null || value === undefined ? "" : String(value);
  }

  function el(tag, className, content) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (content !== undefined) node.textContent = content;
    return node;
  }

  // A text box that keeps a long name inside itself, in at most `lines` lines (see fit below), in the
  // name's own direction, so a right-to-left name is cut at its end.
  function fitted(tag, className, content, lines) {
    const node = el(tag, className ? className + " fit" : "fit", content);
    node.dir = "auto";
    node.dataset.lines = String(lines);
    return node;
  }

  // How many lines each kind of text may take in this layout.
  const LINES = layout === "board" ? { name: 2, small: 2, meta: 1 } : { name: 2, small: 1, meta: 1 };
  // Long names stay inside their boxes: they wrap at word boundaries (a word longer than the box
  // is broken), then shrink step by step down to a floor, and only past the floor are they cut
  // with an ellipsis on their last line.
  const FIT_STEP = 0.05;
  const FIT_FLOOR = 0.6;

  function fit(node) {
    const lines = Number(node.dataset.lines) || 1;
    node.style.fontSize = "";
    node.classList.remove("clamped");
    node.style.webkitLineClamp = "";
    node.style.maxHeight = "";
    const base = parseFloat(getComputedStyle(node).fontSize);
    const fits = () => {
      const lineHeight = parseFloat(getComputedStyle(node).lineHeight);
      return node.scrollHeight <= Math.ceil(lines * lineHeight) + 1 && node.scrollWidth <= node.clientWidth + 1;
    };
    let scale = 1;
    while (!fits() && scale > FIT_FLOOR) {
      scale = Math.max(FIT_FLOOR, Math.round((scale - FIT_STEP) * 100) / 100);
      node.style.fontSize = base * scale + "px";
    }
    if (!fits()) {
      node.classList.add("clamped");
      node.style.webkitLineClamp = String(lines);
      // A box stretched taller by its row would show the lines after the cut.
      node.style.maxHeight = lines * parseFloat(getComputedStyle(node).lineHeight) + "px";
    }
  }

  function fitAll() {
    root.querySelectorAll(".fit").forEach(fit);
  }

  // A running timer as this page counts it: the milliseconds left when the page heard of it, worked
  // out on the desk's clock (the timer message says what the desk's clock read as it left), and the
  // page's clock that never steps at that moment. The page's own wall clock takes no part: on
  // another machine it may be minutes off the desk's, and any clock may step.
  let run = null;
  // An end further ahead than the timer's length and five minutes was not written on the clock it
  // is read against (a desk that came back on a clock set back, with its timer stored running):
  // shown as a timer not started rather than a run of an hour. The margin is the operator window's.
  const PLAUSIBLE_MARGIN_MS = 5 * 60000;

  function learnTimer(message) {
    const t = message.data || {};
    run = null;
    if (!t.end) return;
    const end = new Date(t.end).getTime();
    if (isNaN(end)) return;
    // A desk that does not say its clock: the page's own is all there is.
    const deskNow = typeof message.now === "number" ? message.now : Date.now();
    const left = end - deskNow;
    const length = typeof t.startTime === "number" ? t.startTime : 0;
    run = { left: left, heardAt: performance.now(), believed: left <= Math.max(0, length) + PLAUSIBLE_MARGIN_MS };
  }

  // Milliseconds shown: counting down while running, else the stored remaining time.
  function remaining() {
    const t = state.timer || {};
    if (run && run.believed) return Math.max(0, run.left - (performance.now() - run.heardAt));
    if (run) return typeof t.startTime === "number" ? t.startTime : 0;
    return typeof t.remainingTime === "number" ? t.remainingTime : 0;
  }

  // The scoreboard's own form, so a stream never shows another second than the hall does:
  // minutes and seconds of two figures and the tenths, all rounded down.
  function clock(ms) {
    const left = Math.max(0, ms);
    const two = (n) => String(n).padStart(2, "0");
    return two(Math.floor(left / 60000)) + ":" + two(Math.floor(left / 1000) % 60) + "." + (Math.floor(left / 100) % 10);
  }

  // The bout a team match has on the mat, as a kumite match: the members, with their team's name
  // where an athlete shows a club. Null while the team match has no bout chosen.
  function activeBout(team) {
    const i = team.active_match;
    const bout = i === null || i === undefined ? null : (team.matches || [])[i];
    if (!bout) return null;
    const side = (color) => {
      const s = bout[color] || {};
      const p = s.participant || {};
      const teamName = ((team[color] || {}).participant || {}).name;
      return Object.assign({}, s, { participant: { name: p.name, contingent: teamName, school: p.school } });
    };
    return { aka: side("aka"), ao: side("ao") };
  }

  // The kumite layouts always show the timer (a team match only for its bout); kata shows it unless
  // the timer store hides it.
  function timerVisible() {
    if (state.showing === "kumite_group") return activeBout(state.team || {}) !== null;
    if (state.showing !== "kata") return true;
    const t = state.timer || {};
    return !(t.hidden === true || t.show === false);
  }

  function kumiteSide(color, side) {
    const s = side || {};
    const p = s.participant || {};
    const box = el("div", "side " + color);
    box.setAttribute("data-testid", "kumite-" + color);
    const who = el("div", "who");
    const name = fitted("div", "name", "", LINES.name);
    const nameText = el("span", "", text(p.name));
    nameText.setAttribute("data-testid", "name-" + color);
    name.appendChild(nameText);
    if (s.sensu) name.appendChild(el("span", "flag", "SENSU"));
    if (s.penalty) name.appendChild(el("span", "flag", text(s.penalty).toUpperCase()));
    who.appendChild(name);
    const club = fitted("div", "small", text(p.contingent || p.school), LINES.small);
    club.setAttribute("data-testid", "club-" + color);
    who.appendChild(club);
    box.appendChild(who);
    const score = el("div", "score", text(s.score === undefined || s.score === null ? 0 : s.score));
    score.setAttribute("data-testid", "score-" + color);
    box.appendChild(score);
    return box;
  }

  function kataSide(color, side, showScore) {
    const s = side || {};
    const p = s.participant || {};
    const box = el("div", "side " + color);
    box.setAttribute("data-testid", "kata-" + color);
    const who = el("div", "who");
    who.appendChild(fitted("div", "name", text(p.name), LINES.name));
    const detail = [p.contingent || p.school, s.kata ? "Kata: " + s.kata : ""].filter((x) => x).join(" · ");
    who.appendChild(fitted("div", "small", detail, LINES.small));
    box.appendChild(who);
    const total = typeof s.totalScore === "number" ? s.totalScore.toFixed(2) : "";
    box.appendChild(el("div", "score", showScore ? total : ""));
    return box;
  }

  function render() {
    root.textContent = "";
    const meta = el("div", "meta");
    meta.setAttribute("data-testid", "meta");
    meta.appendChild(fitted("span", "", [state.meta.eventClass, state.meta.tournament].map(text).filter((x) => x).join(" · "), LINES.meta));
    meta.appendChild(fitted("span", "", [state.meta.tatami, state.meta.match].map(text).filter((x) => x).join(" · "), LINES.meta));
    root.appendChild(meta);

    const timer = el("div", "timer", clock(remaining()));
    timer.id = "timer";
    timer.setAttribute("data-testid", "timer");
    timer.hidden = !timerVisible();

    const row = el("div", "row");
    // A team match without a bout on the mat shows its heading alone.
    const kumite = state.showing === "kumite" ? state.kumite : state.showing === "kumite_group" && state.team ? activeBout(state.team) : null;
    if (kumite) {
      row.appendChild(kumiteSide("aka", kumite.aka));
      row.appendChild(timer);
      row.appendChild(kumiteSide("ao", kumite.ao));
    } else if (state.showing === "kata" && state.kata) {
      const k = state.kata;
      const both = k.showBoth || layout === "board";
      if (both || k.active !== "ao") row.appendChild(kataSide("aka", k.aka, k.showScore));
      row.appendChild(timer);
      if (both || k.active === "ao") row.appendChild(kataSide("ao", k.ao, k.showScore));
    } else {
      row.appendChild(timer);
    }
    root.appendChild(row);

    if (layout === "board" && state.showing === "kata" && state.kata && state.kata.showScore) {
      const side = state.kata[state.kata.active === "ao" ? "ao" : "aka"] || {};
      const juries = el("div", "juries");
      (side.scores || []).forEach((s, i) => {
        if (s && s.value !== null && s.value !== undefined) juries.appendChild(el("span", "", "J" + (i + 1) + " " + (s.value / 10).toFixed(1)));
      });
      root.appendChild(juries);
    }
    fitAll();
  }

  function onMessage(m) {
    switch (m.message_type) {
      case "SetPanelMeta":
        state.meta = m.data || {};
        break;
      case "SetTimerData":
        state.timer = m.data || {};
        learnTimer(m);
        break;
      case "SetKumiteData":
        state.kumite = m.data;
        state.showing = "kumite";
        break;
      case "SetKataData":
        state.kata = m.data;
        state.showing = "kata";
        break;
      case "SetKumiteGroupData":
        state.team = m.data;
        state.showing = "kumite_group";
        break;
      default:
        return;
    }
    render();
  }

  render();
  window.addEventListener("resize", fitAll);
  setInterval(() => {
    const timer = document.getElementById("timer");
    if (timer) timer.textContent = clock(remaining());
  }, 100);
  // "state=1": the stream brings the whole state as it opens, so every reopen is current at once.
  venueFeed("/stream", "state=1", onMessage);
})();

// The page half of the board-road benchmarks (bench/board_road.mjs in Chromium,
// bench/desktop_board_road.sh in the desktop windows): run in every window before the page's own
// script. It times each step of a store change on its way to the scoreboard, keyed by aka's score:
//   patch      this window sent its kumiteMatch patch, and when the bridge answered it
//   event      this window's event stream delivered the change (store://change)
//   open       (opening a match) this window's stream delivered "open-bracket", and its bracket read
//              was sent and answered, keyed by the bracket's id
//   board      the scoreboard's store held it, its DOM showed it, the next frame began, and the
//              frame's rendering work was done (a task queued from the frame's callback)
// Records go to window.__boardRoad, and to LOG_ADDRESS when the driver set one. With DRIVE set, the
// start window plays the operator itself (the desktop has no browser driver): it opens the
// scoreboard maximized, as the operator's "Open Panel" does, and changes aka's score PRESSES times.
(() => {
  const LOG_ADDRESS = "__LOG_ADDRESS__";
  const DRIVE = "__DRIVE__" === "1";
  const PRESSES = Number("__PRESSES__") || 30;
  const now = () => performance.timeOrigin + performance.now();
  const records = (window.__boardRoad = []);
  const record = (entry) => {
    records.push(entry);
    if (LOG_ADDRESS.startsWith("http")) fetch(LOG_ADDRESS, { method: "POST", mode: "no-cors", body: JSON.stringify(entry) }).catch(() => {});
  };
  const token = new URLSearchParams(location.hash.slice(1)).get("token");

  const pageFetch = window.fetch.bind(window);
  window.fetch = (input, init) => {
    const url = typeof input === "string" ? input : input.url;
    const read = /\/__bridge\/invoke\/get_[a-z_]*bracket_information$/.test(url);
    if (read) {
      let bracket = null;
      try {
        bracket = JSON.parse(init.body).bracketId;
      } catch {}
      const sent = now();
      return pageFetch(input, init).then((answer) => {
        record({ kind: "read", bracket, sent, answered: now() });
        return answer;
      });
    }
    if (!url.includes("/__bridge/store/patch")) return pageFetch(input, init);
    let score = null;
    try {
      const body = JSON.parse(init.body);
      if (body.store === "kumiteMatch") score = body.state.aka.score;
    } catch {}
    const sent = now();
    return pageFetch(input, init).then((answer) => {
      if (score !== null) record({ kind: "patch", n: score, sent, answered: now() });
      return answer;
    });
  };

  const PageEventSource = window.EventSource;
  class TimedEventSource extends PageEventSource {
    constructor(url, options) {
      super(url, options);
      this.addEventListener("open-bracket", (message) => {
        const at = now();
        try {
          record({ kind: "open", bracket: JSON.parse(message.data).bracket, at });
        } catch {}
      });
      this.addEventListener("store://change", (message) => {
        const at = now();
        try {
          const { store, state } = JSON.parse(message.data);
          if (store === "kumiteMatch") record({ kind: "event", n: state.aka.score, at });
        } catch {}
      });
    }
  }
  window.EventSource = TimedEventSource;

  const stores = async () => {
    while (!window.quorvanelStores) await new Promise((resolve) => setTimeout(resolve, 50));
    return window.quorvanelStores;
  };

  if (location.pathname.startsWith("/panel")) {
    // A style laid over the board's own (bench/board_paint.sh takes its parts away one at a time).
    const STYLE = __STYLE__;
    if (STYLE !== "") {
      const add = () => document.head.append(Object.assign(document.createElement("style"), { textContent: STYLE }));
      if (document.head) add();
      else document.addEventListener("DOMContentLoaded", add, { once: true });
    }
    void stores().then((all) => {
      let last = null;
      all.kumiteMatch.subscribe((state) => {
        const n = state.aka.score;
        if (n === last) return;
        last = n;
        const applied = now();
        const shows = () => document.querySelector('[data-testid="score-aka"]')?.textContent === String(n);
        const painted = (dom) =>
          requestAnimationFrame(() => {
            const frame = now();
            setTimeout(() => record({ kind: "board", n, applied, dom, frame, painted: now() }), 0);
          });
        const observer = new MutationObserver(() => {
          if (!shows()) return;
          observer.disconnect();
          painted(now());
        });
        observer.observe(document.body, { subtree: true, childList: true, characterData: true });
      });
    });
    return;
  }
  if (!DRIVE || location.pathname !== "/") return;
  const call = (path, body) =>
    fetch(path, { method: "POST", headers: { "X-Bridge-Token": token, "Content-Type": "application/json" }, body: JSON.stringify(body) });
  void (async () => {
    const all = await stores();
    await new Promise((resolve) => setTimeout(resolve, 1500));
    all.panelWindow.getState().setType("kumite");
    all.showPanel.getState().toggle(true);
    await call(`/__bridge/invoke/${encodeURIComponent("plugin:webview|create_webview_window")}`, {
      options: { label: "panel", url: "/panel", title: "Scoreboard", maximized: true },
    });
    await new Promise((resolve) => setTimeout(resolve, 8000));
    for (let i = 1; i <= PRESSES; i += 1) {
      // A native command's round trip first, as a point's "add_score" comes before its patch.
      const pressed = now();
      await call(`/__bridge/invoke/${encodeURIComponent("plugin:app|version")}`, {});
      const answered = now();
      all.kumiteMatch.getState().setValue("aka", () => ({ score: 100 + i }));
      record({ kind: "press", n: 100 + i, pressed, answered, set: now() });
      await new Promise((resolve) => setTimeout(resolve, 300));
    }
    await new Promise((resolve) => setTimeout(resolve, 1000));
    record({ kind: "done" });
  })();
})();

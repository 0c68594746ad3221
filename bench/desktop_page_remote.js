// The page half of the desktop benchmarks (bench/desktop_feel.mjs): run by the launcher's page-script
// seam in every window's page before the page's own script. The desktop windows have no browser
// driver, so each page asks the benchmark's loopback server for work: it long-polls REMOTE "next"
// with its window's name (main, controller or panel, from its route), runs the body it is given as an
// async function of one argument, and posts what it gave back (or the error) to REMOTE "result".
// window.__bench holds the helpers the bodies use: finding elements by their text, clicking with the
// click's time, and waiting for a condition until the frame after it first held.
(() => {
  const REMOTE = "__REMOTE__";
  const now = () => performance.timeOrigin + performance.now();
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const windowName = () => {
    const path = location.pathname;
    if (path.startsWith("/controller")) return "controller";
    if (path.startsWith("/panel")) return "panel";
    return "main";
  };
  const page = Math.random().toString(36).slice(2);
  // A style laid over every page's own (BENCH_PAGE_STYLE), for finding what a cost comes from.
  const STYLE = __STYLE__;
  if (STYLE !== "") {
    const add = () => document.head.append(Object.assign(document.createElement("style"), { textContent: STYLE }));
    if (document.head) add();
    else document.addEventListener("DOMContentLoaded", add, { once: true });
  }

  const textOf = (element) => (element.textContent ?? "").trim();
  const helpers = {
    now,
    sleep,
    /** The innermost element whose whole text is `text` (under `root`), or null. */
    byText(text, root = document.body) {
      let found = null;
      for (const element of root.querySelectorAll("*")) if (textOf(element) === text) found = element;
      return found;
    },
    /** The button under `root` whose text or label is `name`, or null. */
    button(name, root = document) {
      return [...root.querySelectorAll("button,[role=tab]")].find((b) => textOf(b) === name || b.getAttribute("aria-label") === name) ?? null;
    },
    /** Clicks the element as a pointer would end a press on it; gives the time the press began. */
    click(element) {
      if (!element) throw new Error("nothing to click");
      const at = now();
      const options = { bubbles: true, cancelable: true, composed: true, button: 0, view: window };
      element.dispatchEvent(new PointerEvent("pointerdown", options));
      element.dispatchEvent(new MouseEvent("mousedown", options));
      element.dispatchEvent(new PointerEvent("pointerup", options));
      element.dispatchEvent(new MouseEvent("mouseup", options));
      element.dispatchEvent(new MouseEvent("click", options));
      return at;
    },
    /**
     * Starts waiting for `holds()` (checked once a frame); window.__bench.waited then resolves with
     * the time of the frame after it first held.
     */
    arm(holds, ms = 30_000) {
      helpers.waited = new Promise((resolve, reject) => {
        const until = now() + ms;
        const check = () => {
          let yes = false;
          try {
            yes = holds();
          } catch {}
          if (yes) {
            helpers.heldAt = now();
            requestAnimationFrame(() => resolve(now()));
          }
          else if (now() > until) reject(new Error(`never: ${holds}`));
          else requestAnimationFrame(check);
        };
        check();
      });
      helpers.waited.catch(() => {});
    },
    /** Resolves once `holds()` is true, checked every 20 ms. */
    async until(holds, ms = 30_000) {
      const until = now() + ms;
      for (;;) {
        try {
          if (holds()) return;
        } catch {}
        if (now() > until) throw new Error(`never: ${holds}`);
        await sleep(20);
      }
    },
  };
  window.__bench = helpers;

  // The steps of the page's start, for the time a new window takes to show its match: when this
  // script ran (the page's first moment), when its document was parsed, and every bridge call it
  // made (the first 200) with its sending and answering times.
  helpers.started = now();
  document.addEventListener("DOMContentLoaded", () => (helpers.parsed = now()), { once: true });
  helpers.startCalls = [];

  // When each store change reached the page (the last 200), for the steps of a press's way to
  // another window.
  helpers.arrivals = [];
  const PageEventSource = window.EventSource;
  window.EventSource = class extends PageEventSource {
    constructor(...args) {
      super(...args);
      this.addEventListener("store://change", (message) => {
        let store = null;
        try {
          store = JSON.parse(message.data).store;
        } catch {}
        helpers.arrivals.push({ at: now(), store });
        if (helpers.arrivals.length > 200) helpers.arrivals.shift();
      });
    }
  };

  // The times of the bridge calls a press makes, for the steps of its way: the point's native
  // command and the store patches (the last 100 of each).
  helpers.calls = [];
  const pageFetch = window.fetch.bind(window);
  window.fetch = (input, init) => {
    const url = typeof input === "string" ? input : input.url;
    const what = /\/__bridge\/invoke\/add_score$/.test(url) ? "add_score" : url.includes("/__bridge/store/patch") ? "patch" : null;
    if (url.includes("/__bridge/") && helpers.startCalls.length < 200) {
      const call = { url: url.replace(/^.*\/__bridge\//, "").replace(/[?#].*$/, ""), sent: now(), answered: null };
      helpers.startCalls.push(call);
      if (what === null) return pageFetch(input, init).then((answer) => ((call.answered = now()), answer));
    }
    if (what === null) return pageFetch(input, init);
    const call = { what, sent: now(), answered: null };
    helpers.calls.push(call);
    if (helpers.calls.length > 200) helpers.calls.shift();
    return pageFetch(input, init).then((answer) => ((call.answered = now()), answer));
  };

  const AsyncFunction = (async () => {}).constructor;
  void (async () => {
    for (;;) {
      let command;
      try {
        const answer = await fetch(`${REMOTE}next?window=${windowName()}&page=${page}`, { cache: "no-store" });
        if (answer.status !== 200) {
          if (answer.status !== 204) await sleep(200);
          continue;
        }
        command = await answer.json();
      } catch {
        await sleep(200);
        continue;
      }
      let result = null;
      let error = null;
      try {
        result = await new AsyncFunction("arg", command.body)(command.arg);
      } catch (e) {
        error = String(e?.stack ?? e);
      }
      fetch(`${REMOTE}result`, { method: "POST", body: JSON.stringify({ id: command.id, result: result ?? null, error }) }).catch(() => {});
    }
  })();
})();

// The venue feeds as the pages use them: one WebSocket that is opened again whenever it falls
// silent, and requests with a time limit.
//
// Venue Wi-Fi fades without a word: packets are lost, nothing is refused, and a dead feed looks like
// a quiet one until TCP gives up, many seconds later. The server sends a "keep-alive" frame every
// half second, so a feed that has said nothing for SILENCE_MS is dead; it is closed and another
// opened, and again every CONNECT_MS until one answers. A WebSocket, not an event stream: closing
// one ends its connection attempt with it, where the browser keeps a cancelled stream's attempt for
// the next request to the desk, and after a long drop every attempt it keeps waits out TCP's
// back-off (a minute and more) however often the page asks again. Every open asks for the page's
// whole state (the feed's own address says so, and the answer comes on that feed, not on a second
// connection that a Wi-Fi just back may take seconds to open), so nothing sent while it was away is
// missed; `onOpen` is for anything else a page does then. Going back online, or the page becoming
// visible again (a phone that slept), opens a new feed at once. A browser without WebSocket gets the
// event stream of the same feed.
"use strict";

// Six keep-alives missed: a moment's fade passes without a reopen, a drop is noticed within seconds.
// Silence is measured on the clock that never steps: a page whose wall clock was set back an hour
// would otherwise wait an hour before it opened its feed again.
const SILENCE_MS = 3000;
// How long an attempt that has not opened yet is given. Its kernel sends the connection request again
// after 1 s and 3 s, so after the network's return one goes out within 2 s. Longer than the silence:
// the browser holds back each new WebSocket of a page by up to 5 s once it has seen many attempts
// fail, and replacing one every 3 s through a long drop got there, so that attempts were given up
// before they had even begun.
const CONNECT_MS = 5000;
const WATCH_EVERY_MS = 500;
const KEEP_ALIVE = "keep-alive";
// A request with no answer by then is given up, so the page can say so while the juror still
// looks at it; a score post carries no state that a second post of the same score would not.
const REQUEST_LIMIT_MS = 5000;

// `feed` is "/jury" or "/stream", `query` what its address asks ("jury=1&key=…").
window.venueFeed = function venueFeed(feed, query, onMessage, onOpen) {
  let source = null;
  let heard = performance.now();
  let connected = false;
  const suffix = query ? "?" + query : "";

  function deliver(data) {
    heard = performance.now();
    if (data === KEEP_ALIVE) return;
    let message;
    try {
      message = JSON.parse(data);
    } catch (e) {
      return;
    }
    onMessage(message);
  }

  function opened() {
    heard = performance.now();
    connected = true;
    if (onOpen) onOpen();
  }

  function openSocket() {
    const scheme = location.protocol === "https:" ? "wss://" : "ws://";
    const socket = new WebSocket(scheme + location.host + feed + "/ws" + suffix);
    socket.onopen = opened;
    socket.onmessage = function (event) {
      deliver(event.data);
    };
    // A socket refused or ended stays silent, and the watch below opens another after the same
    // pause as a dead one.
    return socket;
  }

  function openStream() {
    const stream = new EventSource(feed + "/sse" + suffix);
    stream.onopen = opened;
    stream.addEventListener(KEEP_ALIVE, function () {
      heard = performance.now();
    });
    stream.onmessage = function (event) {
      deliver(event.data);
    };
    return stream;
  }

  function open() {
    if (source) source.close();
    heard = performance.now();
    connected = false;
    source = typeof WebSocket === "function" ? openSocket() : openStream();
  }

  const watch = setInterval(function () {
    if (performance.now() - heard >= (connected ? SILENCE_MS : CONNECT_MS)) open();
  }, WATCH_EVERY_MS);
  window.addEventListener("online", open);
  document.addEventListener("visibilitychange", function () {
    if (document.visibilityState === "visible") open();
  });
  open();
  return function close() {
    clearInterval(watch);
    window.removeEventListener("online", open);
    if (source) source.close();
  };
};

// A PUT with a JSON body; rejects when the request fails or has no answer within the time limit.
window.venuePut = function venuePut(path, body, headers) {
  const abort = new AbortController();
  const init = { method: "PUT", headers: Object.assign({}, headers || {}), signal: abort.signal };
  if (body !== undefined) {
    init.headers["Content-Type"] = "application/json";
    init.body = JSON.stringify(body);
  }
  const limit = setTimeout(function () {
    abort.abort();
  }, REQUEST_LIMIT_MS);
  return fetch(path, init).finally(function () {
    clearTimeout(limit);
  });
};

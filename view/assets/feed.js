// The venue feeds as the pages use them: one event stream that is opened again whenever it falls
// silent, and requests with a time limit.
//
// Venue Wi-Fi fades without a word: packets are lost, nothing is refused, and a dead stream looks
// like a quiet one until TCP gives up, many seconds later. The server sends a "keep-alive" event
// every half second, so a stream that has said nothing for SILENCE_MS is dead; it is closed and
// another opened, and again every SILENCE_MS until one answers. Every open asks for the page's whole
// state (the stream's own address says so, and the answer comes on that stream, not on a second
// connection that a Wi-Fi just back may take seconds to open), so nothing sent while it was away is
// missed; `onOpen` is for anything else a page does then. Going back online, or the page becoming
// visible again (a phone that slept), opens a new stream at once.
"use strict";

// Six keep-alives missed: a moment's fade passes without a reopen, a drop is noticed within seconds.
const SILENCE_MS = 3000;
const WATCH_EVERY_MS = 500;
// A request with no answer by then is given up, so the page can say so while the juror still
// looks at it; a score post carries no state that a second post of the same score would not.
const REQUEST_LIMIT_MS = 5000;

window.venueFeed = function venueFeed(path, onMessage, onOpen) {
  let source = null;
  let heard = Date.now();

  function open() {
    if (source) source.close();
    heard = Date.now();
    source = new EventSource(path);
    source.onopen = function () {
      heard = Date.now();
      if (onOpen) onOpen();
    };
    source.addEventListener("keep-alive", function () {
      heard = Date.now();
    });
    source.onmessage = function (event) {
      heard = Date.now();
      let message;
      try {
        message = JSON.parse(event.data);
      } catch (e) {
        return;
      }
      onMessage(message);
    };
    // A stream the browser gave up (an answer that was not a stream) stays silent, and the watch
    // below opens another after the same pause as a dead one.
  }

  const watch = setInterval(function () {
    if (Date.now() - heard >= SILENCE_MS) open();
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

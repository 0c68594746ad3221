// The venue feeds as the pages use them: one event stream that reconnects by itself, and the
// requests that ask for the current state once it is open.
"use strict";

window.venueFeed = function venueFeed(path, onMessage, onOpen) {
  let source = null;
  function connect() {
    source = new EventSource(path);
    source.onopen = function () {
      if (onOpen) onOpen();
    };
    source.onmessage = function (event) {
      let message;
      try {
        message = JSON.parse(event.data);
      } catch (e) {
        return;
      }
      onMessage(message);
    };
    source.onerror = function () {
      // The browser retries on its own while the stream is merely interrupted; a closed one is
      // opened again after a pause.
      if (source.readyState === EventSource.CLOSED) {
        setTimeout(connect, 2000);
      }
    };
  }
  connect();
  return function close() {
    if (source) source.close();
  };
};

window.venuePut = function venuePut(path, body, headers) {
  const init = { method: "PUT", headers: Object.assign({}, headers || {}) };
  if (body !== undefined) {
    init.headers["Content-Type"] = "application/json";
    init.body = JSON.stringify(body);
  }
  return fetch(path, init);
};

#pragma once
// Helpers of the platform's own routes on the bridge's origin: the calling window from its token,
// JSON answers, and an event stream over a receiver.

#include <nlohmann/json.hpp>

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "http/server.hpp"
#include "shell/core/app.hpp"

namespace quorvanel::shell {

// The window whose token the request carries in X-Bridge-Token, or null.
[[nodiscard]] std::shared_ptr<Window> calling_window(const App& app, const http::Request& req);

void send_json(http::Response& res, int status, const nlohmann::json& value);
void send_text(http::Response& res, int status, std::string_view text);
// 401 "unauthorized", as every bridge call without a window's token.
void send_unauthorized(http::Response& res);

// Streams `first`, then every event of `events`, as server-sent events ("event:" and "data:" lines,
// and "id:" for an event with a number), with ": connected" at the start and a keep-alive comment
// when idle, until `stopping` is set or the receiver's channel closes. When the receiver falls so far
// behind that events are lost, `lagged_event` (when named) tells the page. `stopping` must outlive
// the server that sends the stream.
[[nodiscard]] http::Response stream_events(std::vector<EmittedEvent> first, Receiver<EmittedEvent> events,
                                           const std::atomic<bool>& stopping, std::string_view lagged_event = {});

}  // namespace quorvanel::shell

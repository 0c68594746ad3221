#pragma once
// A page's side of the bridge for tests: calls with a window's token, and an event stream read on a
// thread of its own.

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "shell/bridge/bridge.hpp"

namespace quorvanel::test {

struct CallResult {
    int status = 0;
    nlohmann::json body;
};

// POSTs the JSON arguments (or raw bytes when `bytes` is set) to a command, as the page does, under
// the page's call id when one is given.
inline CallResult bridge_call(int port, const std::string& token, const std::string& command,
                              const std::string& body = "{}",
                              const std::string& content_type = "application/json",
                              const std::string& call_id = {}) {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(std::chrono::seconds(30));
    httplib::Headers headers{{"X-Bridge-Token", token}};
    if (!call_id.empty()) headers.emplace("X-Bridge-Call", call_id);
    auto res = client.Post(("/__bridge/invoke/" + command).c_str(), headers, body, content_type.c_str());
    if (!res) return {-1, nullptr};
    CallResult out{res->status, nullptr};
    if (res->get_header_value("Content-Type") == "application/json")
        out.body = nlohmann::json::parse(res->body);
    else
        out.body = res->body;
    return out;
}

// Reads GET /__bridge/events?token=... until stopped; `wait_for` waits until the text seen so far
// contains a piece.
class EventStream {
  public:
    EventStream(int port, std::string token)
        : EventStream(port, EventPath{"/__bridge/events?token=" + token}) {}
    // Any event stream of a local server (the venue server's feeds).
    struct EventPath {
        std::string path;
        httplib::Headers headers = {};
    };
    EventStream(int port, EventPath at) : client_("127.0.0.1", port) {
        client_.set_read_timeout(std::chrono::seconds(60));
        reader_ = std::thread([this, path = std::move(at.path), headers = std::move(at.headers)] {
            auto res = client_.Get(path.c_str(), headers, [&](const char* data, std::size_t n) {
                std::lock_guard lock(mutex_);
                text_.append(data, n);
                changed_.notify_all();
                return !stop_;
            });
            std::lock_guard lock(mutex_);
            ended_ = true;
            if (res) status_ = res->status;
            changed_.notify_all();
        });
    }
    ~EventStream() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        client_.stop();  // an idle stream would otherwise wait for its next event
        if (reader_.joinable()) reader_.join();
    }

    bool wait_for(const std::string& piece, std::chrono::seconds timeout = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] {
            return text_.find(piece) != std::string::npos || ended_;
        }) && text_.find(piece) != std::string::npos;
    }
    bool wait_until_ended(std::chrono::seconds timeout = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return ended_; });
    }
    std::string text() {
        std::lock_guard lock(mutex_);
        return text_;
    }
    int status() {
        std::lock_guard lock(mutex_);
        return status_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string text_;
    bool stop_ = false;
    bool ended_ = false;
    int status_ = 0;
    httplib::Client client_;
    std::thread reader_;
};

}  // namespace quorvanel::test

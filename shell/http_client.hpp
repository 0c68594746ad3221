#pragma once
// The HTTP client the pages use through the shell: only to the origin its scope names (scheme, host
// and port compared exactly after parsing), TLS verified, redirects followed only within that origin,
// cookies kept in a jar file of the application's data folder (mode 0600), a connect timeout and an
// abort when a transfer stalls. A request is prepared ("fetch"), sent ("fetch_send"), its body read
// once ("fetch_read_body"); "fetch_cancel" aborts it. Header values never reach the log.

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "shell/permissions.hpp"
#include "shell/plugins.hpp"

namespace quorvanel::shell {

struct HttpClientOptions {
    std::filesystem::path cookie_jar;
    std::chrono::seconds connect_timeout = std::chrono::seconds(30);
    // A transfer that moves no byte for this long is aborted.
    std::chrono::seconds stall_timeout = std::chrono::seconds(60);
    std::size_t body_limit = 64 * 1024 * 1024;
};

// The origin of an address ("https://host:443"), the port always written, or nothing when it does
// not parse as an http or https address.
[[nodiscard]] std::optional<std::string> origin_of(std::string_view url);

class HttpClient {
  public:
    explicit HttpClient(HttpClientOptions options);
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;
    ~HttpClient();

    // {"method","url","headers": [[k,v],...],"body": string or null} -> the request's id.
    [[nodiscard]] std::expected<std::int64_t, std::string> fetch(const nlohmann::json& request, const Scope& scope);
    // -> {"status","statusText","url","headers","rid": the body's id}
    [[nodiscard]] std::expected<nlohmann::json, std::string> send(std::int64_t rid, const Scope& scope);
    // -> {"data": base64 of the body}; a body is read once.
    [[nodiscard]] std::expected<nlohmann::json, std::string> read_body(std::int64_t rid);
    void cancel(std::int64_t rid);

  private:
    struct Request;
    HttpClientOptions options_;
    void* share_;  // the curl share of the cookies between transfers
    std::mutex share_mutex_;
    std::mutex mutex_;
    std::int64_t next_id_ = 1;
    std::map<std::int64_t, std::shared_ptr<Request>> requests_;
    std::map<std::int64_t, std::string> bodies_;
    bool jar_loaded_ = false;
};

void add_http_commands(PluginRouter& router, std::shared_ptr<HttpClient> client);

}  // namespace quorvanel::shell

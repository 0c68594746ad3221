#pragma once
// The HTTP client the pages use through the shell: only to the origin its scope names (scheme, host
// and port compared exactly after parsing), TLS verified, redirects followed only within that origin,
// cookies kept in a jar file of the application's data folder (mode 0600), a connect timeout, an
// abort when a transfer stalls and an overall deadline. A request is prepared ("fetch"), sent
// ("fetch_send"), its body read once ("fetch_read_body"); "fetch_cancel" aborts it;
// "forget_cookies" empties the jar, in memory and on disk, when the user signs out. Header values
// never reach the log.
//
// A page's send holds no bridge connection while the service answers: "fetch_send" answers at once
// and the request runs on the client's own workers; its outcome reaches the calling window as the
// window event "http://answer" {"rid", "answer": <what send gives>} or {"rid", "error": <text>}, with
// "wrongClock": <sentence> beside the error when the service's certificate was refused for a time
// the computer's clock is wrong about. A stalled service thus never keeps the page's other calls
// (the local scoring) waiting.

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "shell/plugins/permissions.hpp"
#include "shell/plugins/plugins.hpp"

namespace quorvanel::shell {

struct HttpClientOptions {
    std::filesystem::path cookie_jar;
    std::chrono::seconds connect_timeout = std::chrono::seconds(30);
    // A transfer that moves no byte for this long is aborted.
    std::chrono::seconds stall_timeout = std::chrono::seconds(60);
    // Every request has ended by then, counted from its send, however slowly the service trickles.
    std::chrono::milliseconds deadline = std::chrono::seconds(30);
    std::size_t body_limit = 64 * 1024 * 1024;
    // Requests run at once on this many workers; past them, up to `queue_limit` wait for one, and a
    // send beyond that is refused with an error (the page's write fails visibly in its console).
    std::size_t workers = 16;
    std::size_t queue_limit = 256;
    // The certificates the service's is checked against: the system's when empty.
    std::filesystem::path ca_file = {};
};

// Why a sent request failed: the text the page and the log get and, when the service's
// certificate was refused only because the computer's clock reads a time outside its validity, the
// sentence that tells the user so (empty otherwise).
struct SendFailure {
    std::string text;
    std::string wrong_clock = {};
};

// The window event that carries a sent request's outcome to the page that sent it.
inline constexpr std::string_view HTTP_ANSWER_EVENT = "http://answer";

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
    // -> {"status","statusText","url","headers","rid": the body's id}, on the calling thread.
    [[nodiscard]] std::expected<nlohmann::json, std::string> send(std::int64_t rid, const Scope& scope);
    // The same on the client's workers: `done` is called there with the outcome, exactly once, unless
    // the send is refused here (an unknown id, or too many requests waiting).
    using Outcome = std::expected<nlohmann::json, SendFailure>;
    [[nodiscard]] std::expected<void, std::string> send_later(std::int64_t rid, const Scope& scope,
                                                              std::function<void(Outcome)> done);
    // -> {"data": base64 of the body}; a body is read once.
    [[nodiscard]] std::expected<nlohmann::json, std::string> read_body(std::int64_t rid);
    void cancel(std::int64_t rid);
    // Every cookie of the jar gone, from the transfers' shared store and from the file: a session
    // the service keeps by cookie must not outlive a sign-out, in this run or the next.
    [[nodiscard]] std::expected<void, std::string> forget_cookies();

  private:
    struct Request;
    // Takes the prepared request to send; none when the id is unknown or sent already.
    std::shared_ptr<Request> take_for_sending(std::int64_t rid, bool& load_jar);
    Outcome perform(std::int64_t rid, const std::shared_ptr<Request>& request, const Scope& scope,
                    bool load_jar);
    void work();

    HttpClientOptions options_;
    void* share_;  // the curl share of the cookies between transfers
    std::mutex share_mutex_;
    std::mutex mutex_;
    std::int64_t next_id_ = 1;
    std::map<std::int64_t, std::shared_ptr<Request>> requests_;
    std::map<std::int64_t, std::string> bodies_;
    bool jar_loaded_ = false;
    // The workers and the sends waiting for one.
    std::condition_variable wake_;
    std::deque<std::function<void()>> waiting_;
    bool stopping_ = false;
    std::size_t idle_workers_ = 0;
    std::vector<std::thread> workers_;
};

void add_http_commands(PluginRouter& router, std::shared_ptr<HttpClient> client);

}  // namespace quorvanel::shell

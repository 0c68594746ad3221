/*
 * Takes a page's request from validation to answer under one lock, mutex_: fetch checks it and
 * stores it in requests_ under a new id, send or send_later marks it sent, and perform runs it
 * with libcurl one hop at a time, removes it and leaves the answer's body in bodies_ for
 * read_body. send works on the caller's thread; send_later queues a task that a thread in work
 * picks up. The transfers share one cookie store with a mutex of its own. cancel only raises a
 * flag, which the running transfer polls. add_http_commands connects these calls to the page's
 * commands.
 */
#include "shell/plugins/http_client.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <openssl/x509_vfy.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <ctime>
#include <system_error>

#include "runtime/log.hpp"
#include "shell/plugins/base64.hpp"

namespace quorvanel::shell {

namespace fs = std::filesystem;

namespace {

// Hops 0 to 9 may follow a redirect, so one send makes at most 11 transfers; a redirect met at hop
// 10 is handed to the page as the answer.
constexpr int MAX_REDIRECTS = 10;

std::string lower(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char above 127 can be.
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The address without query and fragment, for the log: queries may carry what the log must not.
std::string loggable(std::string_view url) {
    return std::string(url.substr(0, url.find_first_of("?#")));
}

// Both sides go through origin_of, so case and an unwritten default port make no difference, and
// paths are not compared. A matching deny entry wins over any allow entry, and an empty allow list
// admits nothing.
bool in_scope(const Scope& scope, std::string_view url) {
    auto origin = origin_of(url);
    // Needed before the comparison: two empty optionals are equal, so an address that does not
    // parse would otherwise match a scope entry that does not parse either.
    if (!origin) return false;
    auto matches = [&](const nlohmann::json& entry) { return origin_of(entry.value("url", "")) == origin; };
    return std::ranges::any_of(scope.allow, matches) && std::ranges::none_of(scope.deny, matches);
}

// Held as a function-local static by both origin_of and the constructor, since either may be the
// first to need libcurl. The second global init is harmless because libcurl counts them.
struct CurlInit {
    CurlInit() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

// A certificate refused for its validity dates, and nothing else, is refused for the time the
// computer's clock reads: a laptop whose clock is off by days (a flat battery, a wrong year) meets
// this at its first sign-in. The user can mend that, so the sentence says what the clock reads.
// Empty for every other refusal, which keeps its engine's own text.
std::string wrong_clock_sentence(CURLcode result, long verify_result) {
    if (result != CURLE_PEER_FAILED_VERIFICATION) return {};
    const char* against = nullptr;
    if (verify_result == X509_V_ERR_CERT_NOT_YET_VALID)
        against = "before the service's certificate is valid";
    else if (verify_result == X509_V_ERR_CERT_HAS_EXPIRED)
        against = "after the service's certificate expired";
    else
        return {};
    // localtime_r fills the caller's own struct; several workers may be here at once, and plain
    // localtime shares one buffer between threads.
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    char reads[64];
    std::strftime(reads, sizeof reads, "%Y-%m-%d %H:%M %Z", &local);
    return fmt::format("The computer's clock is wrong (it reads {}, {}): set it and try again.", reads,
                       against);
}

}  // namespace

std::optional<std::string> origin_of(std::string_view url) {
    static CurlInit init;
    CURLU* parsed = curl_url();
    // A string_view need not end in a zero byte, which the C interface requires, hence the copy.
    std::string text(url);
    std::optional<std::string> origin;
    // With no flags libcurl guesses no missing scheme: "host/path" fails here and yields no
    // origin.
    if (curl_url_set(parsed, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK) {
        char *scheme = nullptr, *host = nullptr, *port = nullptr;
        // CURLU_DEFAULT_PORT supplies the scheme's own port when the address names none; without
        // it such an address would fail this test.
        if (curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
            curl_url_get(parsed, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
            auto s = lower(scheme);
            if (s == "http" || s == "https") origin = fmt::format("{}://{}:{}", s, lower(host), port);
        }
        // Freed on success and failure alike: the chain above may stop early, and curl_free
        // accepts the pointers that are still null.
        curl_free(scheme);
        curl_free(host);
        curl_free(port);
    }
    curl_url_cleanup(parsed);
    return origin;
}

// Shared between requests_ and the thread that performs it, so it outlives its removal from the
// map. The fields fetch fills stay unchanged afterwards; perform works on copies of the ones a
// redirect may alter.
struct HttpClient::Request {
    std::string method;
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> body;
    // Atomic because the progress callback reads it in mid-transfer without holding mutex_.
    std::atomic<bool> cancelled = false;
    bool sent = false;
    std::chrono::steady_clock::time_point deadline = {};
};

HttpClient::HttpClient(HttpClientOptions options) : options_(std::move(options)) {
    static CurlInit init;
    CURLSH* share = curl_share_init();
    // Only cookies are shared; connections are not, so each hop opens its own.
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    curl_share_setopt(share, CURLSHOPT_USERDATA, &share_mutex_);
    // libcurl calls these from whichever thread is transferring. The leading plus turns the lambda
    // into a plain function pointer, which a variadic C function needs.
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, +[](CURL*, curl_lock_data, curl_lock_access, void* mutex) {
        static_cast<std::mutex*>(mutex)->lock();
    });
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC,
                      +[](CURL*, curl_lock_data, void* mutex) { static_cast<std::mutex*>(mutex)->unlock(); });
    share_ = share;
    if (!options_.cookie_jar.empty()) {
        // Made by us with 0600 before libcurl writes it: libcurl keeps the mode of the file it replaces.
        std::error_code ec;
        fs::create_directories(options_.cookie_jar.parent_path(), ec);
        // No O_TRUNC, so cookies saved by an earlier run survive. The mode given here counts only
        // when the file is created; the permissions call below covers a file that already existed.
        int fd = ::open(options_.cookie_jar.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) ::close(fd);
        fs::permissions(options_.cookie_jar, fs::perms::owner_read | fs::perms::owner_write, ec);
    }
}

HttpClient::~HttpClient() {
    {
        // The transfers under way end at their next progress call; those still waiting end at once.
        std::lock_guard lock(mutex_);
        // Set under mutex_, so a worker cannot check its wait condition, miss the change and then
        // sleep through the wake-up.
        stopping_ = true;
        for (auto& [rid, request] : requests_) request->cancelled = true;
    }
    wake_.notify_all();
    // Joined without mutex_, which the workers need in order to finish, and before the share is
    // released, because running transfers still use it.
    for (auto& worker : workers_) worker.join();
    curl_share_cleanup(static_cast<CURLSH*>(share_));
}

void HttpClient::work() {
    for (;;) {
        // Declared inside the loop, so the request, scope and callback a task holds are released
        // before the worker waits again.
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            // send_later compares this count with the queue's length, not with zero, because a
            // worker already notified but not yet running still counts as idle. With 2 idle and 3
            // tasks waiting it starts another thread, as long as options_.workers allows.
            ++idle_workers_;
            wake_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
            --idle_workers_;
            // Empty here means stopping. Tasks still queued at shutdown are run first: their
            // requests are flagged as cancelled, so perform ends them without traffic and their
            // callbacks still hear of it.
            if (waiting_.empty()) return;
            task = std::move(waiting_.front());
            waiting_.pop_front();
        }
        // An exception leaving a thread's function would terminate the whole process.
        try {
            task();
        } catch (const std::exception& e) {
            runtime::logger("shell::plugins")->error("a request ended with an exception: {}", e.what());
        } catch (...) {
            runtime::logger("shell::plugins")->error("a request ended with an unknown exception");
        }
    }
}

std::expected<std::int64_t, std::string> HttpClient::fetch(const nlohmann::json& request, const Scope& scope) {
    if (!request.is_object()) return std::unexpected(std::string("missing argument `request`"));
    auto made = std::make_shared<Request>();
    made->url = request.value("url", "");
    made->method = request.value("method", "GET");
    // Before any traffic: an address outside the scope never leaves the machine.
    if (!in_scope(scope, made->url)) return std::unexpected(url_not_allowed(made->url));
    // Letters only, because the method is written into the request line as it stands: a space or
    // line break would alter that line. The error quotes at most 32 characters of it.
    if (made->method.empty() || !std::ranges::all_of(made->method, [](unsigned char c) { return std::isalpha(c); }))
        return std::unexpected(fmt::format("invalid method `{}`", made->method.substr(0, 32)));
    if (auto headers = request.find("headers"); headers != request.end() && !headers->is_null()) {
        if (!headers->is_array()) return std::unexpected(std::string("headers must be pairs of strings"));
        for (const auto& pair : *headers) {
            if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
                return std::unexpected(std::string("headers must be pairs of strings"));
            std::string name = pair[0], value = pair[1];
            // The pair becomes one "name: value" line, so a value of "1\r\nB: 2" would add a
            // second header. A colon is refused in the name only; values such as addresses need
            // theirs.
            if (name.find_first_of(":\r\n") != std::string::npos || value.find_first_of("\r\n") != std::string::npos)
                return std::unexpected(std::string("a header may not hold a line break or a colon in its name"));
            made->headers.emplace_back(std::move(name), std::move(value));
        }
    }
    // Null, absent or non-string means no body; an empty string is a body of zero bytes.
    if (auto body = request.find("body"); body != request.end() && body->is_string()) made->body = body->get<std::string>();
    std::lock_guard lock(mutex_);
    // Requests and bodies draw ids from this one counter, so an id is never in both maps: a first
    // fetch gets 1 and, if sent next, its body gets 2. cancel relies on this.
    auto id = next_id_++;
    requests_[id] = std::move(made);
    return id;
}

// Marks the request as sent but leaves it in requests_, where cancel can still find it. load_jar
// comes back true for the first caller only and is not touched when nothing is taken.
std::shared_ptr<HttpClient::Request> HttpClient::take_for_sending(std::int64_t rid, bool& load_jar) {
    // With mutex_ held.
    auto found = requests_.find(rid);
    if (found == requests_.end() || found->second->sent) return nullptr;
    auto request = found->second;
    request->sent = true;
    // The time starts here, not when a worker picks the request up: with a 30 s deadline, 20 s in
    // the queue leave 10 s for the transfer.
    request->deadline = std::chrono::steady_clock::now() + options_.deadline;
    load_jar = !jar_loaded_;
    jar_loaded_ = true;
    return request;
}

std::expected<nlohmann::json, std::string> HttpClient::send(std::int64_t rid, const Scope& scope) {
    std::shared_ptr<Request> request;
    bool load_jar = false;
    {
        std::lock_guard lock(mutex_);
        request = take_for_sending(rid, load_jar);
    }
    if (!request) return std::unexpected(std::string("invalid request id"));
    // Run without mutex_, which perform takes itself and which cancel needs while the transfer is
    // under way.
    auto outcome = perform(rid, request, scope, load_jar);
    // The separate clock sentence is dropped here, but the text already contains it as its reason.
    if (!outcome) return std::unexpected(std::move(outcome.error().text));
    return std::move(*outcome);
}

std::expected<void, std::string> HttpClient::send_later(std::int64_t rid, const Scope& scope,
                                                        std::function<void(Outcome)> done) {
    {
        std::lock_guard lock(mutex_);
        auto found = requests_.find(rid);
        // Tested before the queue's length, so that an unknown id gets its own error and `found`
        // may be read below.
        if (found == requests_.end() || found->second->sent) return std::unexpected(std::string("invalid request id"));
        if (waiting_.size() >= options_.queue_limit) {
            // Copied because the erase below destroys the request while the error text still needs
            // its address. The id is unknown from then on, so a retry starts with a new fetch.
            auto url = found->second->url;
            runtime::logger("shell::plugins")
                ->warn("{} {} refused: {} requests wait for the service already", found->second->method,
                       loggable(url), waiting_.size());
            requests_.erase(found);
            return std::unexpected(
                fmt::format("error sending request for url ({}): {} requests wait for the service already; "
                            "this one was not sent",
                            url, options_.queue_limit));
        }
        bool load_jar = false;
        auto request = take_for_sending(rid, load_jar);
        // The scope is copied into the task because the caller's may be gone when a worker runs
        // it. A bare `this` is enough: the destructor joins the workers before any member is
        // destroyed.
        waiting_.push_back([this, rid, request, scope, load_jar, done = std::move(done)] {
            done(perform(rid, request, scope, load_jar));
        });
        // Workers start as the requests come, up to their number.
        if (idle_workers_ < waiting_.size() && workers_.size() < options_.workers)
            workers_.emplace_back([this] { work(); });
    }
    // One new task needs one worker, and notifying after the unlock spares that worker a wait for
    // mutex_.
    wake_.notify_one();
    return {};
}

HttpClient::Outcome HttpClient::perform(std::int64_t rid, const std::shared_ptr<Request>& request,
                                        const Scope& scope, bool load_jar) {
    // Each return below goes through this once. It locks mutex_, which is not recursive, so it
    // must not be called with that lock held.
    auto finish = [&] {
        std::lock_guard lock(mutex_);
        requests_.erase(rid);
    };
    auto failed = [](std::string text, std::string wrong_clock = {}) {
        return std::unexpected(SendFailure{std::move(text), std::move(wrong_clock)});
    };

    // One per hop, so a redirect's headers and body never mix with the final answer's. It carries
    // the limit too, because the callbacks are plain functions that see only this pointer.
    struct Received {
        long status = 0;
        std::string status_text = {};
        std::vector<std::pair<std::string, std::string>> headers = {};
        std::string body = {};
        std::size_t limit = 0;
        bool too_large = false;
    };
    std::string url = request->url, method = request->method;
    std::optional<std::string> body = request->body;
    auto deadline_text = [&] {
        return fmt::format("no complete answer within {} ms", options_.deadline.count());
    };
    for (int hop = 0;; ++hop) {
        Received got{.limit = options_.body_limit};
        using namespace std::chrono;
        // Rounded down to whole milliseconds, so a remainder of 0.4 ms counts as none. This
        // matters because libcurl reads a timeout of 0 as no limit at all.
        auto left = duration_cast<milliseconds>(request->deadline - steady_clock::now());
        // A request that waited for a worker until it was cancelled or out of time never starts;
        // the cookie jar is then read by the next one that does.
        if (request->cancelled || left <= milliseconds::zero()) {
            // Only the first hop can still hold this duty, as the flag is cleared once a transfer
            // has been given the file.
            if (load_jar) {
                std::lock_guard lock(mutex_);
                jar_loaded_ = false;
            }
            finish();
            auto reason = request->cancelled ? std::string("the request was cancelled") : deadline_text();
            runtime::logger("shell::plugins")->warn("{} {} failed: {}", method, loggable(url), reason);
            return failed(fmt::format("error sending request for url ({}): {}", url, reason));
        }
        // A new handle for each hop, so nothing set for a POST clings to the GET a redirect may
        // turn it into.
        CURL* curl = curl_easy_init();
        if (!curl) {
            finish();
            return failed("cannot start a transfer");
        }
        // Each hop gets only what is left: if the first took 12 s of 30 s, the second has 18 s.
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);  // each hop's origin is checked here
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!options_.ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, options_.ca_file.c_str());
        // Keeps libcurl from using signals for its timeouts, which would disturb a process with
        // several threads.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(options_.connect_timeout.count()));
        // Together with the next option: less than 1 byte per second throughout the stall time
        // aborts the transfer.
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options_.stall_timeout.count()));
        curl_easy_setopt(curl, CURLOPT_SHARE, share_);
        if (!options_.cookie_jar.empty()) {
            if (load_jar) curl_easy_setopt(curl, CURLOPT_COOKIEFILE, options_.cookie_jar.c_str());
            else curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
            // Set on every handle, so each finished hop saves the shared store to disk.
            curl_easy_setopt(curl, CURLOPT_COOKIEJAR, options_.cookie_jar.c_str());
        }
        load_jar = false;
        // HEAD needs this option and not just its name as a custom method: libcurl would otherwise
        // wait for a body that never comes.
        if (method == "HEAD")
            curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        else if (method != "GET")
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
        if (body) {
            // The explicit size lets bodies with zero bytes go out whole. libcurl keeps only the
            // pointer, so `body` must not change until the transfer has ended.
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->data());
        }
        curl_slist* header_list = nullptr;
        for (const auto& [name, value] : request->headers)
            header_list = curl_slist_append(header_list, (name + ": " + value).c_str());
        if (!body) header_list = curl_slist_append(header_list, "Expect:");
        // Not copied by libcurl: the list has to live until the handle is cleaned up and is freed
        // after it.
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, header_list);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, &got);
        // Called once per header line; a return value other than n would abort the transfer. The
        // blank line that ends the headers is empty after trimming and matches neither branch.
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, +[](char* data, size_t, size_t n, void* user) -> size_t {
            auto* into = static_cast<Received*>(user);
            std::string_view line(data, n);
            while (line.ends_with('\n') || line.ends_with('\r')) line.remove_suffix(1);
            if (line.starts_with("HTTP/")) {
                // A new status line (after an interim answer) starts the headers afresh.
                into->headers.clear();
                // In "HTTP/1.1 404 Not Found" the spaces are at 8 and 12, so the text is "Not
                // Found"; "HTTP/2 200" has no second space and gives an empty text.
                auto first = line.find(' ');
                auto second = first == std::string_view::npos ? first : line.find(' ', first + 1);
                into->status_text = second == std::string_view::npos ? "" : std::string(line.substr(second + 1));
            } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
                // "Set-Cookie: a=1" is kept as "set-cookie" and "a=1". A repeated header stays as
                // separate pairs in the order received.
                auto value = line.substr(colon + 1);
                while (value.starts_with(' ')) value.remove_prefix(1);
                into->headers.emplace_back(lower(std::string(line.substr(0, colon))), std::string(value));
            }
            return n;
        });
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &got);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t, size_t n, void* user) -> size_t {
            auto* into = static_cast<Received*>(user);
            // With a limit of 100 and 90 bytes held, 10 more fit and 11 do not. Taking fewer bytes
            // than offered makes libcurl abort, and the flag lets the failure name the true cause.
            if (into->body.size() + n > into->limit) {
                into->too_large = true;
                return 0;
            }
            into->body.append(data, n);
            return n;
        });
        // Progress is off by default, and the callback below is then not called, which would leave
        // cancel without effect on a running transfer.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, request.get());
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION,
                         +[](void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) -> int {
                             // A non-zero value aborts the transfer. libcurl also calls this while
                             // no data arrives, so a silent service does not hold up a cancel.
                             return static_cast<Request*>(user)->cancelled ? 1 : 0;
                         });
        CURLcode result = curl_easy_perform(curl);
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &got.status);
        long verify_result = X509_V_OK;
        curl_easy_getinfo(curl, CURLINFO_SSL_VERIFYRESULT, &verify_result);
        char* location = nullptr;
        curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
        // Copied now because the string belongs to the handle and goes with it at cleanup. libcurl
        // fills it with the absolute address it would have followed.
        std::string next = location ? location : "";
        curl_easy_cleanup(curl);  // writes the cookie jar
        curl_slist_free_all(header_list);
        if (!options_.cookie_jar.empty()) {
            std::error_code ec;
            // Repeated after each write of the jar, so that the file stays readable by its owner
            // alone.
            fs::permissions(options_.cookie_jar, fs::perms::owner_read | fs::perms::owner_write, ec);
        }

        // Concerns the transfer only: a 404 or 500 is a complete answer and goes to the page with
        // its status.
        if (result != CURLE_OK) {
            finish();
            // libcurl reports connect, stall and overall timeouts with the same code, so the clock
            // tells them apart. With the deadline at 30000 ms, a timeout at 29960 counts as the
            // deadline (30010 with the margin); one at 20000 keeps libcurl's text.
            bool out_of_time =
                result == CURLE_OPERATION_TIMEDOUT &&
                std::chrono::steady_clock::now() + std::chrono::milliseconds(50) >= request->deadline;
            std::string wrong_clock =
                request->cancelled ? std::string() : wrong_clock_sentence(result, verify_result);
            // The order matters: a cancel or an oversized body shows up in libcurl as a generic
            // abort or write error, so our own flags are asked before its text.
            std::string reason = request->cancelled ? "the request was cancelled"
                                 : got.too_large
                                     ? fmt::format("the answer is larger than {} bytes", options_.body_limit)
                                 : out_of_time          ? deadline_text()
                                 : !wrong_clock.empty() ? wrong_clock
                                                        : curl_easy_strerror(result);
            // The user's sentence hides the technical cause, so the log gets libcurl's text and
            // the verification code beside it.
            if (wrong_clock.empty())
                runtime::logger("shell::plugins")->warn("{} {} failed: {}", method, loggable(url), reason);
            else
                runtime::logger("shell::plugins")
                    ->warn("{} {} failed: {} ({}, certificate check {})", method, loggable(url), reason,
                           curl_easy_strerror(result), verify_result);
            return failed(fmt::format("error sending request for url ({}): {}", url, reason),
                          std::move(wrong_clock));
        }
        runtime::logger("shell::plugins")->info("{} {} {}", method, loggable(url), got.status);
        // A 3xx without a target, such as 304, is an ordinary answer.
        bool redirect = got.status >= 300 && got.status < 400 && !next.empty();
        if (redirect && hop < MAX_REDIRECTS) {
            if (!in_scope(scope, next)) {
                finish();
                return failed(url_not_allowed(next));
            }
            // A POST answered with 302 continues as a GET without body; a PUT answered with 301,
            // or a POST with 307, is repeated unchanged.
            if (got.status == 303 || ((got.status == 301 || got.status == 302) && method == "POST")) {
                method = "GET";
                body.reset();
            }
            url = next;
            continue;
        }
        // An array from the start, so an answer without headers gives [] and not null.
        nlohmann::json headers = nlohmann::json::array();
        for (auto& [name, value] : got.headers) headers.push_back({name, value});
        // Has to come before the lock below, since it takes the same mutex.
        finish();
        std::lock_guard lock(mutex_);
        // The body waits under its own id until read_body or cancel removes it; the page gets that
        // id as "rid", and "url" is the address of the last hop.
        auto body_id = next_id_++;
        bodies_[body_id] = std::move(got.body);
        return nlohmann::json{{"status", got.status},
                              {"statusText", got.status_text},
                              {"url", url},
                              {"headers", std::move(headers)},
                              {"rid", body_id}};
    }
}

std::expected<nlohmann::json, std::string> HttpClient::read_body(std::int64_t rid) {
    std::lock_guard lock(mutex_);
    auto found = bodies_.find(rid);
    if (found == bodies_.end()) return std::unexpected(std::string("invalid response id"));
    // Encoded because a body may hold any bytes, while JSON strings must be valid UTF-8. The entry
    // is erased right after, so a second read gets the error above.
    auto data = base64_encode(found->second);
    bodies_.erase(found);
    return nlohmann::json{{"data", std::move(data)}};
}

// Serves both kinds of id: a request is only flagged and ends in perform, an unread body is
// dropped at once. An unknown id does nothing, so a cancel arriving after the end is harmless.
void HttpClient::cancel(std::int64_t rid) {
    std::lock_guard lock(mutex_);
    if (auto found = requests_.find(rid); found != requests_.end()) found->second->cancelled = true;
    bodies_.erase(rid);
}

// Memory is emptied before the file: in the reverse order a transfer ending in between would write
// the old cookies back.
std::expected<void, std::string> HttpClient::forget_cookies() {
    CURL* curl = curl_easy_init();
    if (!curl) return std::unexpected(std::string("cannot start a transfer"));
    // The handle shares the transfers' cookie store; "ALL" empties that store under the share's lock.
    curl_easy_setopt(curl, CURLOPT_SHARE, share_);
    curl_easy_setopt(curl, CURLOPT_COOKIELIST, "ALL");
    curl_easy_cleanup(curl);
    {
        // The file holds nothing to load any more: a first request after this reads none of it.
        std::lock_guard lock(mutex_);
        jar_loaded_ = true;
    }
    if (options_.cookie_jar.empty()) return {};
    // Emptied in place, mode 0600 kept; a transfer ending later writes the (empty) store over it.
    int fd = ::open(options_.cookie_jar.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::unexpected(fmt::format("the cookie jar {} cannot be emptied: {}",
                                           options_.cookie_jar.string(),
                                           std::error_code(errno, std::generic_category()).message()));
    ::close(fd);
    runtime::logger("shell::plugins")->info("the service's cookies are forgotten");
    return {};
}

void add_http_commands(PluginRouter& router, std::shared_ptr<HttpClient> client) {
    // Accepts whole numbers only: 3.0 or "3" is refused like a missing id.
    auto rid_of = [](const nlohmann::json& args) -> std::expected<std::int64_t, std::string> {
        auto rid = args.find("rid");
        if (rid == args.end() || !rid->is_number_integer()) return std::unexpected(std::string("missing argument `rid`"));
        return rid->get<std::int64_t>();
    };
    router.add("http", "fetch", [client](PluginCall& call) -> PluginResult {
        auto request = call.args.find("request");
        if (request == call.args.end()) return std::unexpected(std::string("missing argument `request`"));
        auto rid = client->fetch(*request, call.scope);
        if (!rid) return std::unexpected(rid.error());
        return *rid;
    });
    // Answers at once with the id; the outcome follows as a window event to the calling window.
    router.add("http", "fetch_send", [client, rid_of](PluginCall& call) -> PluginResult {
        auto rid = rid_of(call.args);
        if (!rid) return std::unexpected(rid.error());
        // Weak, so a slow request does not keep a closed window alive. The client is passed as a
        // bare pointer because an owning one in the queued task could make the worker drop the
        // last reference, and the destructor would then join its own thread.
        std::weak_ptr<Window> caller = call.window;
        // Run on the client's own worker, so the client outlives it.
        auto started = client->send_later(
            *rid, call.scope, [caller, rid = *rid, client = client.get()](HttpClient::Outcome outcome) {
                // The strong reference lasts until emit has returned.
                auto window = caller.lock();
                if (!window) {
                    // Closed meanwhile: nobody reads the body.
                    if (outcome) client->cancel((*outcome)["rid"].get<std::int64_t>());
                    return;
                }
                // This is the request's id, by which the page matches the event to its call; the
                // body's id is inside "answer".
                nlohmann::json event{{"rid", rid}};
                if (outcome) {
                    event["answer"] = std::move(*outcome);
                } else {
                    event["error"] = std::move(outcome.error().text);
                    if (!outcome.error().wrong_clock.empty())
                        event["wrongClock"] = std::move(outcome.error().wrong_clock);
                }
                window->emit(std::string(HTTP_ANSWER_EVENT), dump_json(event));
            });
        // When the send is refused the callback never runs, so the page learns of it from this
        // call and no event follows.
        if (!started) return std::unexpected(started.error());
        return *rid;
    });
    router.add("http", "fetch_read_body", [client, rid_of](PluginCall& call) -> PluginResult {
        auto rid = rid_of(call.args);
        if (!rid) return std::unexpected(rid.error());
        return client->read_body(*rid);
    });
    router.add("http", "fetch_cancel", [client, rid_of](PluginCall& call) -> PluginResult {
        auto rid = rid_of(call.args);
        if (!rid) return std::unexpected(rid.error());
        client->cancel(*rid);
        return nullptr;
    });
    router.add("http", "forget_cookies", [client](PluginCall&) -> PluginResult {
        if (auto forgotten = client->forget_cookies(); !forgotten) return std::unexpected(forgotten.error());
        return nullptr;
    });
}

}  // namespace quorvanel::shell

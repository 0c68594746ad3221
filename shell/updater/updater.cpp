/*
 * Finds a newer release in a feed, downloads it and puts it in place of the installed program.
 * Updater::check asks the endpoints in turn and keeps the accepted release in pending_ under
 * mutex_; download_and_install copies it and hands it to install_release. There the order matters:
 * the signature's own parts are checked before the download, the file's bytes before unpacking,
 * and the unpacked program is started once before put_in_place renames anything. Work happens in a
 * Staging folder that removes itself, and add_updater_commands offers the two steps to pages.
 */
#include "shell/updater/updater.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "runtime/log.hpp"
#include "shell/core/paths.hpp"
#include "shell/updater/minisign.hpp"

namespace quorvanel::shell {

namespace fs = std::filesystem;

namespace {

constexpr long MAX_REDIRECTS = 5;
// Progress goes to the page at most this often, with the bytes of every piece since the last one.
constexpr auto PROGRESS_INTERVAL = std::chrono::milliseconds(50);

// Empty text does not count as digits, so callers need no test of their own for it.
[[nodiscard]] bool all_digits(std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

[[nodiscard]] std::optional<std::uint64_t> number(std::string_view text) {
    // No leading zeros: "01" is no version number.
    if (!all_digits(text) || (text.size() > 1 && text[0] == '0')) return std::nullopt;
    // from_chars reports a value above the 64-bit range as an error, so a huge number is refused
    // and does not wrap round.
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Empty parts are kept, which lets parse_semver refuse "1..2" as "1", "" and "2". Empty text gives
// one empty part, and the views point into `text`.
[[nodiscard]] std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    while (true) {
        auto at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

// Refusing the empty identifier is what rejects "1.0.0-" and "1.0.0-rc..1".
[[nodiscard]] bool identifier_ok(std::string_view id) {
    return !id.empty() && std::ranges::all_of(id, [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
}

// The search goes on behind the inserted value, so a value that contains `name` itself cannot make
// the loop endless.
[[nodiscard]] std::string fill(std::string address, std::string_view name, std::string_view value) {
    for (auto at = address.find(name); at != std::string::npos; at = address.find(name, at + value.size()))
        address.replace(at, name.size(), value);
    return address;
}

// Cuts the query and the fragment from an address before it is logged: "host/feed?x=1" becomes
// "host/feed". Without either mark the whole address stays.
[[nodiscard]] std::string loggable(std::string_view url) {
    return std::string(url.substr(0, url.find_first_of("?#")));
}

// Held as a static inside each transfer function, so it runs on the first call of each. libcurl
// allows the repeated initialisation.
struct CurlInit {
    CurlInit() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

// Owns one easy handle. Copying is deleted because two owners would clean the same handle up
// twice.
struct Curl {
    CURL* handle;
    Curl() : handle(curl_easy_init()) {}
    ~Curl() { curl_easy_cleanup(handle); }
    Curl(const Curl&) = delete;
    Curl& operator=(const Curl&) = delete;
};

// Sets what the feed request and the download share. `error` must hold CURL_ERROR_SIZE bytes and
// outlive the transfer, since libcurl keeps the pointer; the address is copied by libcurl.
void common_options(CURL* curl, const UpdaterConfig& config, const std::string& url, char* error) {
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects get their own protocol list, so an answer cannot lead the transfer on to a file:
    // address or another scheme.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, MAX_REDIRECTS);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // Keeps libcurl from using signals for its timeouts, which would disturb a program with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Answers of 400 and above become an error code, so a server's error page is never written out
    // as if it were the update.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(config.connect_timeout.count()));
    // Together with the next option this ends a transfer that stays below one byte a second for
    // the stall time. A slow but steady one goes on until its overall deadline.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(config.stall_timeout.count()));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    // libcurl fills the buffer only when it has something to say, and transfer_error takes an
    // empty one as a sign to use the general text for the code.
    error[0] = '\0';
}

[[nodiscard]] std::string transfer_error(CURLcode code, const char* buffer) {
    return buffer[0] != '\0' ? std::string(buffer) : std::string(curl_easy_strerror(code));
}

// The feed's answer: the description, or nothing for "204 No Content" (no update).
[[nodiscard]] std::expected<std::optional<nlohmann::json>, std::string> ask_feed(const UpdaterConfig& config,
                                                                                 const std::string& url) {
    static CurlInit init;
    Curl curl;
    char error[CURL_ERROR_SIZE];
    common_options(curl.handle, config, url, error);
    // The count is passed on unconverted, so this deadline has to be in milliseconds, while the
    // connect and stall times above are handed to options that take seconds.
    curl_easy_setopt(curl.handle, CURLOPT_TIMEOUT_MS, static_cast<long>(config.feed_deadline.count()));
    struct Body {
        std::string text;
        std::size_t limit;
        bool too_long = false;
    } body{{}, config.feed_limit, false};
    // libcurl does not copy the list, so it is freed only after the transfer has ended.
    curl_slist* headers = curl_slist_append(nullptr, "Accept: application/json");
    curl_easy_setopt(curl.handle, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl.handle, CURLOPT_WRITEDATA, &body);
    // The plus sign turns the lambda into a plain function pointer, which a variadic C call needs.
    // Returning fewer bytes than were offered makes libcurl stop the transfer.
    curl_easy_setopt(
        curl.handle, CURLOPT_WRITEFUNCTION, +[](char* data, size_t, size_t n, void* user) -> size_t {
            auto* b = static_cast<Body*>(user);
            // Tested before appending, so the text held in memory never grows beyond the limit.
            if (b->text.size() + n > b->limit) {
                b->too_long = true;
                return 0;
            }
            b->text.append(data, n);
            return n;
        });
    CURLcode code = curl_easy_perform(curl.handle);
    curl_slist_free_all(headers);
    // Asked before the transfer's code, because stopping from the callback shows up there only as
    // a general write error.
    if (body.too_long)
        return std::unexpected(fmt::format("the release description is longer than {} bytes", body.limit));
    if (code != CURLE_OK) return std::unexpected(transfer_error(code, error));
    long status = 0;
    curl_easy_getinfo(curl.handle, CURLINFO_RESPONSE_CODE, &status);
    if (status == 204) return std::nullopt;
    // Answers of 400 and above have already failed in the transfer, so this catches the rest, such
    // as a 206 or a redirect without a target.
    if (status != 200) return std::unexpected(fmt::format("the release feed answered {}", status));
    // The last argument turns exceptions off, so malformed text comes back as a discarded value.
    auto parsed = nlohmann::json::parse(body.text, nullptr, false);
    if (parsed.is_discarded()) return std::unexpected(std::string("the release description is not JSON"));
    return parsed;
}

// Streams a download into `fd`, telling `listener` as it goes.
[[nodiscard]] std::expected<void, std::string> download_to(const UpdaterConfig& config,
                                                           const std::string& url, int fd,
                                                           const DownloadListener& listener) {
    static CurlInit init;
    Curl curl;
    char error[CURL_ERROR_SIZE];
    common_options(curl.handle, config, url, error);
    curl_easy_setopt(curl.handle, CURLOPT_TIMEOUT_MS, static_cast<long>(config.download_deadline.count()));
    using Clock = std::chrono::steady_clock;
    // State shared by the write and progress callbacks. Both run inside curl_easy_perform on the
    // calling thread, so it needs no lock. `unreported` is the part of `received` that the
    // listener has not yet been told of.
    struct Stream {
        CURL* curl;
        int fd;
        const DownloadListener& listener;
        std::size_t limit;
        bool started = false;
        std::size_t received = 0;
        std::size_t unreported = 0;
        Clock::time_point reported = Clock::now();
        std::string failure;

        // Runs at the first piece of the body, when the headers are in and the length can be asked
        // for. An unknown length stays -1 and is left out of the event.
        void start() {
            if (started) return;
            started = true;
            curl_off_t length = -1;
            curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
            nlohmann::json data = nlohmann::json::object();
            if (length >= 0) data["contentLength"] = length;
            listener({{"event", "Started"}, {"data", data}});
        }
        // Collects small pieces into one event. With pieces arriving 10, 30 and 60 ms after the
        // last report, the first two wait and the third sends the sum of the three. `now` skips
        // the wait but still sends nothing when there is nothing new.
        void report(bool now) {
            if (unreported == 0 || (!now && Clock::now() - reported < PROGRESS_INTERVAL)) return;
            listener({{"event", "Progress"}, {"data", {{"chunkLength", unreported}}}});
            unreported = 0;
            reported = Clock::now();
        }
    } stream{curl.handle, fd, listener, config.artifact_limit, false, 0, 0, Clock::now(), {}};
    // A larger announced size is refused once the answer's head is in, before a byte of the body.
    curl_easy_setopt(curl.handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(config.artifact_limit));
    curl_easy_setopt(curl.handle, CURLOPT_WRITEDATA, &stream);
    curl_easy_setopt(
        curl.handle, CURLOPT_WRITEFUNCTION, +[](char* data, size_t, size_t n, void* user) -> size_t {
            auto* s = static_cast<Stream*>(user);
            s->start();
            // The announced size may be missing, so the limit is applied again to the bytes that
            // really arrive, before they are written.
            if (s->received + n > s->limit) {
                s->failure = fmt::format("the update is larger than {} bytes", s->limit);
                return 0;
            }
            // write may take only part of the piece, so the loop goes on from `done`. An
            // interrupted call is repeated; another failure stops the transfer and leaves its
            // reason in `failure`.
            for (std::size_t done = 0; done < n;) {
                ssize_t wrote = ::write(s->fd, data + done, n - done);
                if (wrote < 0 && errno == EINTR) continue;
                if (wrote <= 0) {
                    s->failure = fmt::format("cannot write the update: {}", std::strerror(errno));
                    return 0;
                }
                done += static_cast<std::size_t>(wrote);
            }
            s->received += n;
            s->unreported += n;
            s->report(false);
            return n;
        });
    // libcurl calls the progress function only when this option is off.
    curl_easy_setopt(curl.handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl.handle, CURLOPT_XFERINFODATA, &stream);
    // Called while the transfer waits too, so the bytes of a piece that came just before a pause
    // reach the page.
    curl_easy_setopt(
        curl.handle, CURLOPT_XFERINFOFUNCTION,
        +[](void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) -> int {
            static_cast<Stream*>(user)->report(false);
            return 0;
        });
    CURLcode code = curl_easy_perform(curl.handle);
    // The callback's own reason is preferred, since the code would only say that writing failed.
    if (!stream.failure.empty()) return std::unexpected(stream.failure);
    if (code == CURLE_FILESIZE_EXCEEDED)
        return std::unexpected(fmt::format("the update is larger than {} bytes", config.artifact_limit));
    if (code != CURLE_OK) return std::unexpected(transfer_error(code, error));
    stream.start();  // an empty body has no piece
    // Sends what came in after the last timed report, so that the chunk lengths add up to the
    // whole body before the closing event.
    stream.report(true);
    listener({{"event", "Finished"}});
    return {};
}

// The folder an update is unpacked and checked in, beside the executable so that putting its parts
// in place are renames on one file system; removed with whatever is left in it (the parts it
// replaced among them) however the update ends.
class Staging {
  public:
    // mkdtemp writes the chosen letters over the X's in `pattern`, which then holds the real path.
    // For /opt/app the folder looks like /opt/.app.update-a1B2c3.
    [[nodiscard]] static std::expected<Staging, std::string> create(const fs::path& executable) {
        auto folder = executable.parent_path();
        std::string pattern = (folder / ("." + executable.filename().string() + ".update-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr)  // mode 0700
            return std::unexpected(
                fmt::format("cannot write in {}: {}", folder.string(), std::strerror(errno)));
        return Staging(pattern);
    }
    // Empties the other path, so that the moved-from object's destructor does not delete the
    // folder that now belongs to this one.
    Staging(Staging&& other) noexcept : path_(std::exchange(other.path_, {})) {}
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;
    Staging& operator=(Staging&&) = delete;
    // Errors go into a code that is not read, because a destructor must not throw.
    ~Staging() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    [[nodiscard]] const fs::path& path() const { return path_; }

  private:
    explicit Staging(fs::path path) : path_(std::move(path)) {}
    fs::path path_;
};

[[nodiscard]] std::string errno_text(int code) {
    return std::strerror(code);
}

// How a program run by run_program ended.
struct Ended {
    int status = 0;   // as waitpid gives it
    std::string out;  // the first bytes of its standard output
};

// Runs `argv` with `input` as its standard input (none when -1), in a process group of its own, and
// gives its standard output (with its standard error when `with_errors`) once it has ended; a run
// past `limit` is killed with its group and answers "timeout".
[[nodiscard]] std::expected<Ended, std::string> run_program(const std::vector<std::string>& argv,
                                                            std::chrono::milliseconds limit, bool with_errors,
                                                            int input = -1) {
    // Output beyond this many bytes is still read but dropped. If reading stopped instead, a
    // talkative program would block on a full pipe until the time limit.
    constexpr std::size_t KEPT = 4096;
    int pipe_ends[2];
    // Close-on-exec keeps both pipe ends out of the child, apart from the copies made onto its
    // descriptors 1 and 2. A stray write end in the child could delay the end of output seen
    // below.
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return std::unexpected(errno_text(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input >= 0) posix_spawn_file_actions_adddup2(&actions, input, 0);
    else posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
    if (with_errors)
        posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Group 0 means a new group numbered like the child, which is what lets the kill at the end
    // reach the child's own children through -pid.
    posix_spawnattr_setpgroup(&attributes, 0);
    // The child would otherwise inherit the calling thread's blocked signals; it starts with none
    // blocked.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
    // The pointers refer to the strings of `argv`, which stay alive through the spawn. The list
    // has to end with a null pointer.
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pipe_ends[1]);
    // posix_spawn returns its error and does not promise to set errno. No child exists at this
    // point, so only the pipe is left to close.
    if (spawned != 0) {
        ::close(pipe_ends[0]);
        return std::unexpected(errno_text(spawned));
    }
    Ended ended;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool timed_out = false;
    // Read until the pipe closes (every writer in the group has gone) or the time is up.
    while (true) {
        // Worked out anew on each round, so neither interruptions nor a steady trickle of output
        // can stretch the limit.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timed_out = true;
            break;
        }
        pollfd readable{pipe_ends[0], POLLIN, 0};
        const int ready = ::poll(&readable, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        // Zero means the time ran out. Another poll error only ends the reading, and the program's
        // end is still awaited below.
        if (ready <= 0) {
            timed_out = ready == 0;
            break;
        }
        char chunk[1024];
        const ssize_t got = ::read(pipe_ends[0], chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        if (ended.out.size() < KEPT)
            ended.out.append(chunk,
                             std::min<std::size_t>(static_cast<std::size_t>(got), KEPT - ended.out.size()));
    }
    ::close(pipe_ends[0]);
    // A program may close its output and run on: it has until the same deadline to end.
    while (!timed_out) {
        // Asked without blocking every 10 ms, because a blocking wait would have no time limit.
        const pid_t got = ::waitpid(pid, &ended.status, WNOHANG);
        if (got == pid) return ended;
        if (got < 0 && errno != EINTR) return std::unexpected(errno_text(errno));
        timed_out = std::chrono::steady_clock::now() >= deadline;
        if (!timed_out) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(-pid, SIGKILL);
    // SIGKILL cannot be ignored, so this wait collects the child and leaves no zombie behind.
    while (::waitpid(pid, &ended.status, 0) < 0 && errno == EINTR) {
    }
    return std::unexpected(std::string("timeout"));
}

// Where the archive starts in a release file: after its header's last line, or at the start of a
// bare gzip tar archive.
[[nodiscard]] std::expected<off_t, std::string> archive_start(int fd) {
    constexpr std::string_view MARKER = "\n__QUORVANEL_RELEASE_ARCHIVE__\n";
    std::string head(64 * 1024, '\0');
    const ssize_t got = ::pread(fd, head.data(), head.size(), 0);
    if (got < 0) return std::unexpected(fmt::format("cannot read the update: {}", std::strerror(errno)));
    head.resize(static_cast<std::size_t>(got));
    // These two bytes open every gzip file, so an archive without a header starts at 0.
    if (head.starts_with("\x1f\x8b")) return 0;
    const auto at = head.find(MARKER);
    if (at == std::string::npos) return std::unexpected(std::string("the update is no release: it holds no archive"));
    // The marker is 31 bytes long with its two newlines: found at 100, the archive starts at 131.
    // The newlines demand a line of its own, so the same word inside another line of the header
    // does not match.
    return static_cast<off_t>(at + MARKER.size());
}

// Unpacks the release file's archive into `tree`, refusing one without its program or its own files.
[[nodiscard]] std::expected<void, std::string> unpack_release(int release, const fs::path& tree) {
    auto start = archive_start(release);
    if (!start) return std::unexpected(start.error());
    // The child's standard input is a duplicate of this descriptor and shares its position, so tar
    // starts reading at the archive and never sees the header.
    if (::lseek(release, *start, SEEK_SET) < 0)
        return std::unexpected(fmt::format("cannot read the update: {}", std::strerror(errno)));
    std::error_code ec;
    // False also when the folder exists already, so the release is never unpacked over older
    // content.
    if (!fs::create_directory(tree, ec)) return std::unexpected(fmt::format("cannot unpack the update: {}", ec.message()));
    // The owners recorded in the archive are ignored, so the files belong to the user running the
    // update, even when that is root. tar's errors are captured too, for the message below.
    auto unpacked = run_program({"/usr/bin/tar", "--extract", "--gzip", "--no-same-owner", "--file", "-", "--directory",
                                 tree.string()},
                                std::chrono::minutes(5), true, release);
    if (!unpacked) return std::unexpected(fmt::format("cannot unpack the update: {}", unpacked.error()));
    // The exit code has a meaning only after a normal exit, hence the order of the two tests.
    if (!WIFEXITED(unpacked->status) || WEXITSTATUS(unpacked->status) != 0) {
        std::string said = unpacked->out.substr(0, unpacked->out.find('\n'));
        return std::unexpected(fmt::format("the update's archive cannot be unpacked: {}", said));
    }
    // symlink_status does not follow links, so a link standing in for the program or the folder is
    // refused, and so is a missing entry.
    for (const auto& [part, folder] : {std::pair{RELEASE_PROGRAM, false}, std::pair{RELEASE_FILES, true}}) {
        auto status = fs::symlink_status(tree / part, ec);
        if (folder ? !fs::is_directory(status) : !fs::is_regular_file(status))
            return std::unexpected(fmt::format("the release has no {}", part));
    }
    return {};
}

// Starts the release's program as `<program> --version` and accepts it only when it answers
// "quorvanel <version>" and exits 0 within `limit`: a release that is signed and cannot start (an
// empty file, a build for another machine, another version) is never put in place.
[[nodiscard]] std::expected<void, std::string> check_release_starts(const fs::path& program,
                                                                    std::string_view version,
                                                                    std::chrono::milliseconds limit) {
    // A release named "v1.2.3" has to answer "quorvanel 1.2.3". Apart from trailing line ends the
    // answer must match exactly.
    if (version.starts_with('v')) version.remove_prefix(1);
    const std::string expected = fmt::format("quorvanel {}", version);
    auto ran = run_program({program.string(), "--version"}, limit, false);
    // This word is the one run_program returns after killing the program; the two places must
    // agree.
    if (!ran && ran.error() == "timeout")
        return std::unexpected(
            fmt::format("the new version does not start: no answer to --version within {} s",
                        std::chrono::duration_cast<std::chrono::seconds>(limit).count()));
    if (!ran) return std::unexpected(fmt::format("the new version does not start: {}", ran.error()));
    // Signals are handled first, because the exit code tested next means nothing for a program
    // that was killed.
    if (WIFSIGNALED(ran->status))
        return std::unexpected(fmt::format("the new version does not start: ended by signal {} ({})",
                                           WTERMSIG(ran->status), ::strsignal(WTERMSIG(ran->status))));
    if (WEXITSTATUS(ran->status) != 0)
        return std::unexpected(
            fmt::format("the new version does not start: exit {}", WEXITSTATUS(ran->status)));
    std::string answer = ran->out;
    while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r')) answer.pop_back();
    if (answer != expected)
        return std::unexpected(fmt::format("the new version does not start as {}: it answers \"{}\"", version,
                                           answer.substr(0, 80)));
    return {};
}

// A rename survives a power cut only once its folder has been flushed. This is a best effort: a
// folder that cannot be opened is passed over, since the files are already in place.
void sync_folder(const fs::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Puts the checked release in place: each entry of its own files over the installed one, then the
// program over the executable. Every step is a rename kept in a journal; when one fails the ones done
// are undone in reverse, so the installation is the old one whole or the new one whole.
[[nodiscard]] std::expected<void, std::string> put_in_place(const fs::path& tree, const fs::path& executable,
                                                            const fs::path& aside, mode_t mode) {
    struct Step {
        fs::path target, from, old;  // old: empty when nothing stood at target
    };
    std::vector<Step> done;
    // Each step first moves the new entry back to where it came from, which frees the target, and
    // then returns the old one. Going backwards restores the states in the opposite order to the
    // one in which they were left.
    auto undo = [&done] {
        for (auto step = done.rbegin(); step != done.rend(); ++step) {
            std::error_code ignored;
            fs::rename(step->target, step->from, ignored);
            if (!step->old.empty()) fs::rename(step->old, step->target, ignored);
        }
    };
    // Does one step and enters it in the journal only when it has fully succeeded. A failing step
    // puts its own target back, so undo has only finished steps to handle.
    auto replace = [&](const fs::path& from, const fs::path& target) -> std::expected<void, std::string> {
        std::error_code ec;
        Step step{target, from, {}};
        if (fs::exists(fs::symlink_status(target, ec))) {
            // The number of finished steps serves as the name, so old entries cannot collide in
            // `aside`, whatever they were called: the first two become "0" and "1".
            step.old = aside / fmt::format("{}", done.size());
            // The executable keeps running from its file: a hard link keeps the old one at hand
            // while the rename takes its name in one step, so its path never stands empty.
            if (target == executable ? ::link(target.c_str(), step.old.c_str()) != 0
                                     : ::rename(target.c_str(), step.old.c_str()) != 0)
                return std::unexpected(
                    fmt::format("cannot replace {}: {}", target.string(), errno_text(errno)));
        }
        if (::rename(from.c_str(), target.c_str()) != 0) {
            // Saved at once, because the rename that restores the old entry may overwrite errno.
            const int failed = errno;
            // The executable needs no restoring: it was only linked, so its name still leads to
            // the old file.
            if (!step.old.empty() && target != executable) ::rename(step.old.c_str(), target.c_str());
            return std::unexpected(fmt::format("cannot replace {}: {}", target.string(), errno_text(failed)));
        }
        done.push_back(std::move(step));
        return {};
    };
    std::error_code ec;
    fs::create_directory(aside, ec);
    const fs::path files = program_files_folder(executable);
    fs::create_directories(files, ec);
    if (ec) return std::unexpected(fmt::format("cannot make {}: {}", files.string(), ec.message()));
    // The names are gathered before the first move, because the renames take entries out of the
    // very folder being listed.
    std::vector<fs::path> entries;
    for (const auto& entry : fs::directory_iterator(tree / RELEASE_FILES, ec))
        entries.push_back(entry.path());
    // The order in which a folder lists its entries is not fixed; sorting makes the steps the same
    // on each run.
    std::ranges::sort(entries);
    const fs::path program = tree / RELEASE_PROGRAM;
    // Done while the program is still in the staging folder, so it has its final mode from the
    // moment it appears under the installed name. A failure here has nothing to undo.
    if (::chmod(program.c_str(), mode) != 0)
        return std::unexpected(fmt::format("cannot finish the update's program: {}", errno_text(errno)));
    for (const auto& entry : entries) {
        if (auto replaced = replace(entry, files / entry.filename()); !replaced) {
            undo();
            return replaced;
        }
    }
    // The program goes last: when one of its files cannot be replaced, the executable has not been
    // touched yet.
    if (auto replaced = replace(program, executable); !replaced) {
        undo();
        return replaced;
    }
    sync_folder(files);
    sync_folder(executable.parent_path());
    return {};
}

}  // namespace

// Accepts "v1.2.3-rc.1+build" as 1, 2, 3 with the pre-release parts "rc" and "1". Nothing is
// returned for text with fewer or more than three numbers.
std::optional<SemVer> parse_semver(std::string_view text) {
    if (text.starts_with('v')) text.remove_prefix(1);
    text = text.substr(0, text.find('+'));  // build metadata plays no part in the order
    SemVer version;
    // Build metadata is already gone here, so a dash inside it, as in "1.0.0+a-b", does not start
    // a pre-release.
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        for (auto id : split(text.substr(dash + 1), '.')) {
            // A part made of digits must also pass number(). compare_semver depends on it when it
            // takes such a part's value without a test.
            if (!identifier_ok(id) || (all_digits(id) && !number(id))) return std::nullopt;
            version.pre_release.emplace_back(id);
        }
        text = text.substr(0, dash);
    }
    auto parts = split(text, '.');
    if (parts.size() != 3) return std::nullopt;
    auto major = number(parts[0]), minor = number(parts[1]), patch = number(parts[2]);
    if (!major || !minor || !patch) return std::nullopt;
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    return version;
}

// Orders 1.0.0-alpha < 1.0.0-alpha.1 < 1.0.0-beta < 1.0.0. Both versions should come from
// parse_semver, which makes sure that digit-only parts convert.
std::strong_ordering compare_semver(const SemVer& a, const SemVer& b) {
    if (auto c = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch); c != 0)
        return c;
    // A release ranks above its pre-releases.
    if (a.pre_release.empty() || b.pre_release.empty())
        return a.pre_release.empty() <=> b.pre_release.empty();
    for (std::size_t i = 0; i < std::min(a.pre_release.size(), b.pre_release.size()); ++i) {
        const auto &x = a.pre_release[i], &y = b.pre_release[i];
        bool x_number = all_digits(x), y_number = all_digits(y);
        // Two numbers compare by value, so "2" is below "10"; a number ranks below a word; two
        // words compare character by character.
        std::strong_ordering c = std::strong_ordering::equal;
        if (x_number && y_number)
            c = *number(x) <=> *number(y);
        else if (x_number != y_number)
            c = x_number ? std::strong_ordering::less : std::strong_ordering::greater;
        else
            c = x.compare(y) <=> 0;
        if (c != 0) return c;
    }
    // Reached when the shared parts are equal; the longer list ranks higher, as "rc.1" does above
    // "rc".
    return a.pre_release.size() <=> b.pre_release.size();
}

// The architecture is fixed when the program is built, so a 32-bit x86 build answers "linux-i686"
// on a 64-bit machine as well.
std::string updater_target() {
#if defined(__x86_64__)
    constexpr std::string_view arch = "x86_64";
#elif defined(__aarch64__)
    constexpr std::string_view arch = "aarch64";
#elif defined(__i386__)
    constexpr std::string_view arch = "i686";
#elif defined(__arm__)
    constexpr std::string_view arch = "armv7";
#else
    constexpr std::string_view arch = "unknown";
#endif
    return fmt::format("linux-{}", arch);
}

// The kernel keeps this link for each process, so the answer does not depend on the working
// directory or on the name the program was started by.
std::expected<fs::path, std::string> running_executable() {
    std::error_code ec;
    auto path = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return std::unexpected(fmt::format("cannot find the running executable: {}", ec.message()));
    return path;
}

// Has three outcomes: an error for an unusable description, an empty value when nothing newer is
// offered, and a release that is newer and has a build for `target`.
std::expected<std::optional<Release>, std::string> read_release(const nlohmann::json& description,
                                                                std::string_view target,
                                                                std::string_view current) {
    // A missing field and one that is not a string are treated alike, so the conversion never
    // meets a wrong type.
    auto text = [&](const nlohmann::json& object, const char* key) -> std::optional<std::string> {
        auto it = object.find(key);
        if (it == object.end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    if (!description.is_object())
        return std::unexpected(std::string("the release description is not an object"));
    auto version = text(description, "version");
    if (!version) return std::unexpected(std::string("the release description has no version"));
    auto offered = parse_semver(*version);
    if (!offered)
        return std::unexpected(
            fmt::format("the release version `{}` is not a semantic version", version->substr(0, 64)));
    auto running = parse_semver(current);
    if (!running)
        return std::unexpected(fmt::format("the running version `{}` is not a semantic version", current));
    // Decided before the platforms are looked at, so a feed offering the current version answers
    // "no update" even when it lists no build for this target.
    if (compare_semver(*offered, *running) != std::strong_ordering::greater) return std::nullopt;
    auto platforms = description.find("platforms");
    if (platforms == description.end() || !platforms->is_object())
        return std::unexpected(std::string("the release description has no platforms"));
    auto platform = platforms->find(std::string(target));
    if (platform == platforms->end() || !platform->is_object())
        return std::unexpected(fmt::format("the release has no build for {}", target));
    auto url = text(*platform, "url");
    auto signature = text(*platform, "signature");
    if (!url || !signature)
        return std::unexpected(fmt::format("the release's {} build lacks its url or signature", target));
    // Notes and date may be missing and become empty text. The version is kept as the feed wrote
    // it, with a leading "v" if it had one.
    return Release{*version, text(description, "notes").value_or(""), text(description, "date").value_or(""),
                   *url, *signature};
}

std::expected<void, std::string> install_release(const UpdaterConfig& config, const Release& release,
                                                 const fs::path& executable,
                                                 const DownloadListener& listener) {
    // Key and signature are read first: an update that cannot verify is not downloaded.
    auto key = parse_minisign_key(config.pubkey);
    if (!key) return std::unexpected(fmt::format("the built-in public key is unusable: {}", key.error()));
    auto signature = parse_minisign_signature(release.signature);
    if (!signature) return std::unexpected(signature.error());
    // Another key's signature, or a trusted comment that does not verify, is known from the feed
    // alone: nothing is downloaded for it.
    if (auto usable = check_minisign_signature(*key, *signature); !usable)
        return std::unexpected(fmt::format("the signature does not verify: {}", usable.error()));
    // Read now because the old file's mode is given to the new program further down.
    struct stat current {};
    if (::stat(executable.c_str(), &current) != 0)
        return std::unexpected(fmt::format("cannot find {}: {}", executable.string(), std::strerror(errno)));
    // From here on, each return removes the folder with the download, the unpacked tree and the
    // replaced files in it.
    auto staging = Staging::create(executable);
    if (!staging) return std::unexpected(staging.error());
    const fs::path archive = staging->path() / "release.run";
    // O_EXCL insists on creating the file. It is opened for reading too, since the same descriptor
    // later feeds the unpacking.
    int fd = ::open(archive.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return std::unexpected(fmt::format("cannot write the update: {}", std::strerror(errno)));
    // Declared after `staging` and so destroyed before it: the descriptor is closed before the
    // folder is removed.
    struct Closed {
        int fd;
        ~Closed() { ::close(fd); }
    } closed{fd};
    runtime::logger("shell::updater")->info("downloading {} from {}", release.version, loggable(release.url));
    if (auto got = download_to(config, release.url, fd, listener); !got) return got;
    if (::fsync(fd) != 0)
        return std::unexpected(fmt::format("cannot write the update: {}", std::strerror(errno)));
    // The bytes checked are the bytes on disk, the ones unpacked.
    if (auto verified = verify_minisign_file(*key, *signature, archive); !verified)
        return std::unexpected(fmt::format("the signature does not verify: {}", verified.error()));
    const fs::path tree = staging->path() / "release";
    if (auto unpacked = unpack_release(fd, tree); !unpacked) return unpacked;
    // Its program is started where it was unpacked, before anything of the installation is touched.
    if (auto starts = check_release_starts(tree / RELEASE_PROGRAM, release.version, config.start_limit);
        !starts)
        return starts;
    // Keeps the old file's permission bits and makes sure that the owner can run the program: 0755
    // stays as it is, 0644 becomes 0744.
    mode_t mode = (current.st_mode & 07777) | S_IXUSR;
    if (auto placed = put_in_place(tree, executable, staging->path() / "replaced", mode); !placed)
        return placed;
    runtime::logger("shell::updater")->info("installed {} at {}", release.version, executable.string());
    return {};
}

Updater::Updater(UpdaterConfig config) : config_(std::move(config)) {}

std::expected<std::optional<Release>, std::string> Updater::check() {
    // Each check starts afresh: a release an earlier check found is not installed after this one
    // failed or found none.
    {
        std::lock_guard lock(mutex_);
        pending_.reset();
    }
    // This text is returned unchanged when the endpoint list is empty; otherwise the latest
    // failure replaces it.
    std::string last_failure = "no update address is configured";
    for (const auto& endpoint : config_.endpoints) {
        auto url = fill(fill(endpoint, "{{target}}", config_.target), "{{current_version}}",
                        config_.current_version);
        auto answer = ask_feed(config_, url);
        // Only an endpoint that gives no usable answer leads on to the next one. "No update" is an
        // answer and ends the search.
        if (!answer) {
            last_failure = fmt::format("{}: {}", loggable(url), answer.error());
            runtime::logger("shell::updater")->warn("update check failed: {}", last_failure);
            continue;
        }
        // Starts as "no update", which is what remains when the feed sent no description.
        std::expected<std::optional<Release>, std::string> release = std::optional<Release>();
        if (*answer) release = read_release(**answer, config_.target, config_.current_version);
        // A description that arrived but cannot be used ends the check with its error; later
        // endpoints are not asked.
        if (!release) return std::unexpected(release.error());
        // Taken only for the assignment, so the lock is not held while a feed is being waited for.
        std::lock_guard lock(mutex_);
        pending_ = *release;
        return release;
    }
    return std::unexpected(last_failure);
}

std::expected<void, std::string> Updater::download_and_install(const DownloadListener& listener) {
    // exchange sets the flag and tells its old value in one step, so of two calls at once only one
    // goes on. The loser returns before `done` exists and so does not clear the winner's flag.
    if (installing_.exchange(true))
        return std::unexpected(std::string("an update is being installed already"));
    struct Done {
        std::atomic<bool>& flag;
        ~Done() { flag = false; }
    } done{installing_};
    // A copy, so a check that runs during the installation can replace pending_ without changing
    // the release being installed.
    std::optional<Release> release;
    {
        std::lock_guard lock(mutex_);
        release = pending_;
    }
    if (!release) return std::unexpected(std::string("no update was found by a check"));
    // The check found it newer; asking again here keeps an older build from ever being installed.
    auto offered = parse_semver(release->version);
    auto running = parse_semver(config_.current_version);
    if (!offered || !running || compare_semver(*offered, *running) != std::strong_ordering::greater)
        return std::unexpected(
            fmt::format("version {} is not newer than {}", release->version, config_.current_version));
    fs::path executable = config_.executable;
    // An empty path in the configuration means the program that is running now.
    if (executable.empty()) {
        auto running_path = running_executable();
        if (!running_path) return std::unexpected(running_path.error());
        executable = *running_path;
    }
    auto installed = install_release(config_, *release, executable, listener);
    if (!installed)
        runtime::logger("shell::updater")
            ->error("update to {} failed: {}", release->version, installed.error());
    return installed;
}

// The handlers of both working commands hold their own share of the updater, so it lives as long
// as they do.
void add_updater_commands(PluginRouter& router, std::shared_ptr<Updater> updater) {
    router.add("updater", "check", [updater](PluginCall&) -> PluginResult {
        auto release = updater->check();
        if (!release) return std::unexpected(release.error());
        // The page receives null when there is no update, and an object otherwise.
        if (!*release) return nullptr;
        const auto& r = **release;
        return nlohmann::json{{"currentVersion", updater->current_version()},
                              {"version", r.version},
                              {"date", r.date},
                              {"body", r.notes}};
    });
    router.add("updater", "download_and_install", [updater](PluginCall& call) -> PluginResult {
        auto window = call.window;
        std::string label = window->label();
        App& app = call.app;
        // Capturing by reference works because the listener is called only while
        // download_and_install runs, and the label and the application outlive that call. Events
        // go to the window that asked, not to the others.
        auto done = updater->download_and_install([&app, &label](const nlohmann::json& event) {
            app.emit_to(label, std::string(UPDATER_EVENT), event);
        });
        if (!done) return std::unexpected(done.error());
        return nullptr;
    });
    // The two halves are not offered apart: a verified download waiting for a later install would
    // be a second copy of the program lying beside the first.
    for (auto command : {"download", "install"})
        router.add("updater", command, [](PluginCall&) -> PluginResult {
            return std::unexpected(
                std::string("download and install run as one step: use download_and_install"));
        });
}

}  // namespace quorvanel::shell

/*
 * Registers the file and opener commands and the asset routes, which share one pattern: take a
 * path from the call, resolve it against the Documents folder, and work on the resolved path only.
 * The fs commands use the scope of their own call, reveal_item_in_dir borrows the fs scope, and
 * the asset route checks against the folder directly. Asset loads depend on an earlier POST that
 * sets a session cookie. Programs are started by spawn_detached, which does not wait for them to
 * finish.
 */
#include "shell/plugins/file_plugins.hpp"

#include <fmt/format.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "runtime/log.hpp"
#include "shell/bridge/app_protocol.hpp"
#include "shell/bridge/routes.hpp"
#include "shell/plugins/base64.hpp"
#include "shell/plugins/documents_scope.hpp"

extern char** environ;

namespace quorvanel::shell {

namespace fs = std::filesystem;

namespace {

std::string forbidden(std::string_view path) {
    return fmt::format("forbidden path: {}", path.substr(0, 1000));
}

// The real path of a call's "path" inside the fs scope, or the failure text.
[[nodiscard]] std::expected<fs::path, std::string> scoped_path(PluginCall& call, bool may_be_missing = false) {
    // Fails in order: a bad argument, no Documents folder, then the scope. The "exists" command
    // recognises a missing item by the opening words "No such file", so that text and its test
    // must change together.
    auto path = string_arg(call.args, "path");
    if (!path) return std::unexpected(path.error());
    auto documents = call.app.documents_dir();
    if (!documents) return std::unexpected(documents.error());
    auto real = in_documents_scope(call.scope, *documents, *path, may_be_missing);
    if (!real) {
        if (real.error() == ScopeRefusal::Missing)
            return std::unexpected(fmt::format("No such file or directory: {}", path->substr(0, 1000)));
        return std::unexpected(forbidden(*path));
    }
    return *real;
}

[[nodiscard]] std::expected<std::string, std::string> read_whole(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::unexpected(fmt::format("not a file: {}", path.string()));
    // On failure file_size gives the largest possible value, so a file whose size cannot be read
    // is refused here too.
    if (fs::file_size(path, ec) > FILE_ANSWER_LIMIT)
        return std::unexpected(fmt::format("the file is larger than {} bytes: {}", FILE_ANSWER_LIMIT, path.string()));
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // Looks at the input stream, not at bytes: an empty file sets the fail bit on the output side
    // alone and is rightly returned as an empty string, while a file that did not open fails here.
    if (!in && !in.eof()) return std::unexpected(fmt::format("cannot read {}", path.string()));
    return bytes.str();
}

// The address's scheme ("mailto", "https"), in lower case, or nothing when it has none.
std::optional<std::string> scheme_of(std::string_view url) {
    auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    std::string scheme;
    for (std::size_t i = 0; i < colon; ++i) {
        char c = url[i];
        // A scheme starts with a letter, and digits, "+", "-" and "." may follow. Thus "/a:b" has
        // no scheme, nor has an address starting with a colon.
        bool ok = std::isalpha(static_cast<unsigned char>(c)) ||
                  (i > 0 && (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'));
        if (!ok) return std::nullopt;
        scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return scheme;
}

// The opener's scope: entries such as "mailto:*" and "https://*" admit every address that begins
// with the part before the "*", the scheme compared without regard to case.
bool url_in_scope(const Scope& scope, std::string_view url) {
    auto scheme = scheme_of(url);
    if (!scheme) return false;
    std::string normalised = *scheme + std::string(url.substr(scheme->size()));
    auto matches = [&](const nlohmann::json& entry) {
        auto pattern = entry.value("url", "");
        if (!pattern.ends_with('*')) return pattern == normalised;
        return normalised.starts_with(std::string_view(pattern).substr(0, pattern.size() - 1));
    };
    // A deny match wins over any allow match, and an empty allow list admits nothing.
    return std::ranges::any_of(scope.allow, matches) && std::ranges::none_of(scope.deny, matches);
}

// One range of "bytes=<first>-<last>", "bytes=<first>-" or "bytes=-<suffix length>" as the first and
// last byte offsets within `size`; several ranges are answered with the first.
std::optional<std::pair<std::size_t, std::size_t>> byte_range(std::string_view header, std::size_t size) {
    if (!header.starts_with("bytes=") || size == 0) return std::nullopt;
    header.remove_prefix(6);
    header = header.substr(0, header.find(','));
    auto dash = header.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    auto number = [](std::string_view text) -> std::optional<std::size_t> {
        // Eighteen digits fit in 64 bits, so stoull cannot overflow and throw on a long header.
        if (text.empty() || text.size() > 18 || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        return std::stoull(std::string(text));
    };
    auto first = number(header.substr(0, dash));
    auto last = number(header.substr(dash + 1));
    if (!first) {
        if (!last || *last == 0) return std::nullopt;
        // A suffix counts from the end: "bytes=-200" of 1000 bytes gives 800 to 999, and a suffix
        // longer than the file gives all of it.
        return std::pair{size - std::min(*last, size), size - 1};
    }
    if (*first >= size) return std::nullopt;
    // The last offset is inclusive and is cut to the file: "bytes=0-4999" of 1000 bytes gives 0 to
    // 999. A first offset of 1000 was already refused above.
    std::size_t end = last ? std::min(*last, size - 1) : size - 1;
    if (end < *first) return std::nullopt;
    return std::pair{*first, end};
}

}  // namespace

std::expected<void, std::string> spawn_detached(const std::string& program, const std::string& argument) {
    // posix_spawnp wants non-const pointers, and both strings outlive the call. The argument is
    // one argv entry with no shell between, so spaces, quotes or ";" in it reach the program
    // unchanged.
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(argument.c_str()), nullptr};
    pid_t pid = 0;
    int failed = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    // posix_spawnp returns the error number instead of setting errno. Success means the program
    // started; its exit status is not reported to the caller.
    if (failed != 0) return std::unexpected(fmt::format("cannot run {}: {}", program, std::strerror(failed)));
    // The child must be waited for or it stays a zombie until the shell ends. The thread holds its
    // own copy of the pid, and a wait broken by a signal is tried again.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return {};
}

void add_fs_commands(PluginRouter& router) {
    router.add("fs", "exists", [](PluginCall& call) -> PluginResult {
        auto real = scoped_path(call);
        if (real) return true;
        // Missing is reported only for paths inside the folder; for one outside, the page gets the
        // forbidden error whether or not anything is there.
        if (real.error().starts_with("No such file")) return false;
        return std::unexpected(real.error());
    });
    router.add("fs", "read_text_file", [](PluginCall& call) -> PluginResult {
        auto real = scoped_path(call);
        if (!real) return std::unexpected(real.error());
        auto bytes = read_whole(*real);
        if (!bytes) return std::unexpected(bytes.error());
        return *bytes;
    });
    router.add("fs", "read_file", [](PluginCall& call) -> PluginResult {
        auto real = scoped_path(call);
        if (!real) return std::unexpected(real.error());
        auto bytes = read_whole(*real);
        if (!bytes) return std::unexpected(bytes.error());
        // A JSON string cannot carry arbitrary bytes, so they go as base64, about a third larger
        // than the file.
        return nlohmann::json{{"data", base64_encode(*bytes)}};
    });
    router.add("fs", "mkdir", [](PluginCall& call) -> PluginResult {
        // The folder to make may be absent, so this asks for the planned path. A folder that
        // already exists is no error in either mode, but without "recursive" a missing parent is.
        auto planned = scoped_path(call, true);
        if (!planned) return std::unexpected(planned.error());
        bool recursive = call.args.value("recursive", false);
        std::error_code ec;
        if (recursive)
            fs::create_directories(*planned, ec);
        else
            fs::create_directory(*planned, ec);
        if (ec) return std::unexpected(fmt::format("cannot make {}: {}", planned->string(), ec.message()));
        return nullptr;
    });
}

void add_opener_commands(PluginRouter& router, std::string program) {
    router.add("opener", "open_url", [program](PluginCall& call) -> PluginResult {
        auto url = string_arg(call.args, "url");
        if (!url) return std::unexpected(url.error());
        // The opener reads a leading "-" as an option of its own, whatever follows.
        if (url->starts_with('-') || !url_in_scope(call.scope, *url))
            return std::unexpected(fmt::format("Not allowed to open url {}", url->substr(0, 1000)));
        auto run = spawn_detached(program, *url);
        if (!run) return std::unexpected(run.error());
        return nullptr;
    });
    // An item is revealed only inside the file calls' scope (the Documents folder): a page cannot
    // make the desktop show what lies elsewhere.
    auto found = router.permissions().plugin_scopes.find("fs");
    // Copied when the command is registered, so later changes to the permissions do not reach this
    // handler. Without an "fs" entry the scope is empty and each reveal is refused.
    Scope files = found == router.permissions().plugin_scopes.end() ? Scope{} : found->second;
    router.add("opener", "reveal_item_in_dir", [program, files](PluginCall& call) -> PluginResult {
        auto path = string_arg(call.args, "path");
        if (!path) return std::unexpected(path.error());
        auto documents = call.app.documents_dir();
        if (!documents) return std::unexpected(documents.error());
        auto item = in_documents_scope(files, *documents, *path);
        if (!item) {
            if (item.error() == ScopeRefusal::Missing)
                return std::unexpected(fmt::format("No such file or directory: {}", path->substr(0, 1000)));
            return std::unexpected(forbidden(*path));
        }
        // The desktop's opener shows a folder; the item's own folder is the nearest it can reveal.
        std::error_code ec;
        auto folder = fs::is_directory(*item, ec) ? *item : item->parent_path();
        auto run = spawn_detached(program, folder.string());
        if (!run) return std::unexpected(run.error());
        return nullptr;
    });
}

void add_asset_protocol_routes(Bridge& bridge, App& app, std::function<std::string()> origin) {
    // One token is drawn per registration and shared by both handlers, so the cookie stops
    // matching once the routes are set up anew. The handlers hold app by reference, so it must
    // outlive the routes.
    auto session = std::make_shared<const std::string>(random_token());
    bridge.add_route(http::Route{
        .methods = {"POST"},
        .path = "/__bridge/asset-session",
        .handler = [&app, session](http::Request& req) {
            http::Response res;
            if (!calling_window(app, req)) {
                send_unauthorized(res);
                return res;
            }
            res.status = 204;
            res.headers.set("Set-Cookie",
                            fmt::format("{}={}; HttpOnly; SameSite=Strict; Path=/__asset/", ASSET_COOKIE, *session));
            return res;
        }});
    http::Route files{
        .methods = {"GET"}, .path = "/__asset/*", .handler = [&app, session, origin](http::Request& req) {
            http::Response res;
            // Image loads carry no token header; the cookie that only a window's page could obtain stands in.
            auto cookies = req.header("Cookie");
            auto wanted = fmt::format("{}={}", ASSET_COOKIE, *session);
            bool authorised = false;
            // Splits the header at ";" and compares whole name=value pairs. For "a=1; b=2" the
            // parts are "a=1" and, once the space is dropped, "b=2". An empty header gives one
            // empty part and ends in 401.
            for (std::size_t at = 0; at <= cookies.size();) {
                auto end = cookies.find(';', at);
                auto part = std::string_view(cookies).substr(at, end == std::string::npos ? std::string::npos : end - at);
                while (part.starts_with(' ')) part.remove_prefix(1);
                authorised = authorised || part == wanted;
                if (end == std::string::npos) break;
                at = end + 1;
            }
            if (!authorised) {
                res.status = 401;
                return res;
            }
            std::string_view raw = req.target;
            // The query is cut before decoding, so a "?" encoded as %3F in a file name survives.
            // Decoding in turn comes before the scope check, which must see the same path that is
            // opened.
            raw = raw.substr(0, raw.find('?'));
            raw.remove_prefix(std::string_view("/__asset/").size());
            std::string path = percent_decode(raw);
            auto documents = app.documents_dir();
            // The folder itself is not accepted here, only what lies below it. Outside gives 403
            // and a log line; Missing goes on to the 404 below.
            auto real = documents ? real_path_under(path, *documents) : std::unexpected(ScopeRefusal::Outside);
            if (!real && real.error() == ScopeRefusal::Outside) {
                runtime::logger("shell::plugins")
                    ->error("asset protocol not configured to allow the path: {}", path.substr(0, 1000));
                res.status = 403;
                return res;
            }
            // The whole file is read even when a range is asked for, so FILE_ANSWER_LIMIT holds
            // for ranges too, and a larger file is answered with 404.
            auto bytes = real ? read_whole(*real) : std::unexpected(std::string("missing"));
            if (!bytes) {
                res.status = 404;
                return res;
            }
            // Must come before the body is set, since the unranged answer moves the bytes away.
            res.headers.set("Content-Type", media_type(real->filename().string(), *bytes));
            res.headers.set("Access-Control-Allow-Origin", origin());
            res.headers.set("Cache-Control", "no-cache");
            res.headers.set("Accept-Ranges", "bytes");
            auto range = req.header("Range");
            if (range.empty()) {
                res.body = std::move(*bytes);
                return res;
            }
            auto span = byte_range(range, bytes->size());
            if (!span) {
                res.status = 416;
                res.headers.set("Content-Range", fmt::format("bytes */{}", bytes->size()));
                return res;
            }
            auto [first, last] = *span;
            res.status = 206;
            res.headers.set("Content-Range", fmt::format("bytes {}-{}/{}", first, last, bytes->size()));
            // Both offsets are inclusive, hence the + 1: 800 to 999 of 1000 bytes sends 200 bytes
            // under "bytes 800-999/1000".
            res.body = bytes->substr(first, last - first + 1);
            return res;
        }};
    // The file is read from disk.
    files.blocking = true;
    bridge.add_route(std::move(files));
}

}  // namespace quorvanel::shell

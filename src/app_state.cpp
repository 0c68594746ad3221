#include "src/app_state.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <memory>
#include <sstream>
#include <utility>

#include "runtime/log.hpp"
#include "shell/core/app.hpp"
#include "shell/plugins/web_storage.hpp"

namespace quorvanel::app {

namespace {

constexpr auto JURY_KEY_FILE = "jury-key";

// A key as made here: 128 bits in lower-case hex.
bool is_jury_key(std::string_view text) {
    return text.size() == 32 && std::all_of(text.begin(), text.end(), [](unsigned char c) {
               return std::isdigit(c) || (c >= 'a' && c <= 'f');
           });
}

}  // namespace

AppState make_app_state(models::Connection db, const Feeds& feeds, runtime::WorkerPool& pool,
                        std::string jury_key, std::shared_ptr<FollowedStore> followed_store) {
    return AppState{
        std::make_shared<DbLock>(std::move(db), pool),
        feeds.jury_out,
        feeds.jury_panels,
        feeds.panel_out,
        followed_store ? std::move(followed_store) : std::make_shared<FollowedStore>(),
        jury_key.empty() ? shell::random_token() : std::move(jury_key),
    };
}

std::string kept_jury_key(const std::filesystem::path& folder) {
    auto log = runtime::logger("src");
    if (folder.empty()) {
        log->warn("no data folder: the jury links last for this run only");
        return shell::random_token();
    }
    const auto file = folder / JURY_KEY_FILE;
    if (std::ifstream in(file); in) {
        std::stringstream text;
        text << in.rdbuf();
        std::string key = text.str();
        while (!key.empty() && std::isspace(static_cast<unsigned char>(key.back()))) key.pop_back();
        if (is_jury_key(key)) return key;
        log->warn("{} holds no jury key; a new one replaces it", file.string());
    }
    auto key = shell::random_token();
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (auto written = shell::write_file_atomically(file, key + "\n", 0600); !written)
        log->warn("the jury key could not be kept in {}: {}; the jury links last for this run only",
                  file.string(), written.error());
    return key;
}

}  // namespace quorvanel::app

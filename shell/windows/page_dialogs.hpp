#pragma once
// Dialogs shown by the calling window's page, for the headless backend: the shell sends the page
// "dialog://open" {"id", "kind", "title", "message", "okLabel", "cancelLabel"}, the page shows it and
// answers POST /__bridge/dialog/answer {"id", "answer": "accepted" | "declined" | "dismissed"}. A
// question whose window goes before it answers counts as dismissed.

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "shell/bridge/bridge.hpp"
#include "shell/core/app.hpp"
#include "shell/plugins/plugins.hpp"

namespace quorvanel::shell {

inline constexpr std::string_view DIALOG_OPEN_EVENT = "dialog://open";

struct DialogRequest {
    std::string kind;  // "info", "warning", "error"
    MessageDialog text;
};

class PageDialogs {
  public:
    explicit PageDialogs(App& app);

    // Asks `label`'s page and waits for its answer.
    [[nodiscard]] DialogAnswer ask(const std::string& label, const DialogRequest& request);
    // The page's answer to question `id`; false when it is no open question of that window.
    bool answer(const Window& from, const std::string& id, DialogAnswer answer);
    // Ends every open question as dismissed (the bridge stops).
    void dismiss_all();

  private:
    struct Question {
        std::string label;
        std::optional<DialogAnswer> answer;
    };
    App& app_;
    std::mutex mutex_;
    std::condition_variable answered_;
    std::map<std::string, Question> open_;
    bool closing_ = false;
};

// The native dialogs of the start window (the close confirmation) shown by its page.
class StartWindowDialogs : public Dialogs {
  public:
    explicit StartWindowDialogs(std::shared_ptr<PageDialogs> pages) : pages_(std::move(pages)) {}
    DialogAnswer show_message(const MessageDialog& dialog) override {
        return pages_->ask("main", DialogRequest{"warning", dialog});
    }

  private:
    std::shared_ptr<PageDialogs> pages_;
};

void add_dialog_commands(PluginRouter& router, PageDialogs& dialogs);
void add_dialog_routes(Bridge& bridge, PageDialogs& dialogs);

}  // namespace quorvanel::shell

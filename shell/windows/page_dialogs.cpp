/*
 * Turns a blocking question into an exchange with a page. The asking thread records the question
 * under a random id, emits it to the window and sleeps; the answer route stores the page's answer
 * from another thread and wakes it. One mutex guards the open questions and the closing flag,
 * which is not reset once set, so later questions are dismissed at once.
 */
#include "shell/windows/page_dialogs.hpp"

#include <chrono>

#include "shell/bridge/routes.hpp"

namespace quorvanel::shell {

namespace {

using namespace std::chrono_literals;

}  // namespace

PageDialogs::PageDialogs(App& app) : app_(app) {}

DialogAnswer PageDialogs::ask(const std::string& label, const DialogRequest& request) {
    auto id = random_token();
    {
        std::lock_guard lock(mutex_);
        if (closing_) return DialogAnswer::Dismissed;
        // Recorded before the event goes out, so even an immediate answer finds its question.
        open_[id] = Question{label, std::nullopt};
    }
    nlohmann::json payload = {{"id", id},
                              {"kind", request.kind},
                              {"title", request.text.title},
                              {"message", request.text.message},
                              {"okLabel", request.text.ok_label},
                              {"cancelLabel", request.text.cancel_label}};
    bool sent = app_.emit_to(label, std::string(DIALOG_OPEN_EVENT), payload);
    std::unique_lock lock(mutex_);
    // A map reference stays valid while other questions are added or erased, and only this call
    // erases this one, so it can be held across the waits.
    auto& question = open_[id];
    // A person may take long to answer; only the window going (or the bridge stopping) ends the wait.
    while (sent && !question.answer && !closing_) {
        // The 250 ms is no deadline for the answer: nothing here signals that a window has gone,
        // so the loop wakes to look for it.
        answered_.wait_for(lock, 250ms);
        if (!question.answer && !app_.window(label)) break;
    }
    auto result = question.answer.value_or(DialogAnswer::Dismissed);
    open_.erase(id);
    return result;
}

bool PageDialogs::answer(const Window& from, const std::string& id, DialogAnswer answer) {
    std::lock_guard lock(mutex_);
    auto found = open_.find(id);
    // The first answer wins; a second one, or one from another window, is refused.
    if (found == open_.end() || found->second.label != from.label() || found->second.answer) return false;
    found->second.answer = answer;
    answered_.notify_all();
    return true;
}

void PageDialogs::dismiss_all() {
    std::lock_guard lock(mutex_);
    // No answers are written here: the waiting calls see the flag and fall back to Dismissed,
    // while an answer already stored still counts.
    closing_ = true;
    answered_.notify_all();
}

void add_dialog_commands(PluginRouter& router, PageDialogs& dialogs) {
    auto request_of = [](const nlohmann::json& args, const char* ok, const char* cancel) {
        auto text = [&](const char* key, const char* fallback) {
            auto found = args.find(key);
            return found != args.end() && found->is_string() ? found->get<std::string>() : std::string(fallback);
        };
        return DialogRequest{text("kind", "info"),
                             MessageDialog{text("title", ""), text("message", ""), text("okLabel", ok), text("cancelLabel", cancel)}};
    };
    for (auto [command, ok, cancel] : {std::tuple{"ask", "Yes", "No"}, std::tuple{"confirm", "Ok", "Cancel"}})
        router.add("dialog", command, [&dialogs, request_of, ok, cancel](PluginCall& call) -> PluginResult {
            // Declined and dismissed both come back to the page as false.
            return dialogs.ask(call.window->label(), request_of(call.args, ok, cancel)) == DialogAnswer::Accepted;
        });
    router.add("dialog", "message", [&dialogs, request_of](PluginCall& call) -> PluginResult {
        (void)dialogs.ask(call.window->label(), request_of(call.args, "Ok", ""));
        return nullptr;
    });
}

void add_dialog_routes(Bridge& bridge, PageDialogs& dialogs) {
    bridge.post_object("/__bridge/dialog/answer", [&dialogs](const std::shared_ptr<Window>& window,
                                                             const nlohmann::json& args, http::Response& res) {
        auto id = string_arg(args, "id");
        auto answer = string_arg(args, "answer");
        if (!id) return send_json(res, 400, id.error());
        if (!answer) return send_json(res, 400, answer.error());
        DialogAnswer value;
        if (*answer == "accepted") value = DialogAnswer::Accepted;
        else if (*answer == "declined") value = DialogAnswer::Declined;
        else if (*answer == "dismissed") value = DialogAnswer::Dismissed;
        else return send_json(res, 400, "the answer must be \"accepted\", \"declined\" or \"dismissed\"");
        // Also reached when the question has ended meanwhile, since its entry is then erased.
        if (!dialogs.answer(*window, *id, value)) return send_json(res, 400, "no such question for this window");
        send_json(res, 200, nullptr);
    });
}

}  // namespace quorvanel::shell

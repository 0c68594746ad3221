#include "src/close_confirmation.hpp"

#include "src/configuration.hpp"

namespace quorvanel::app {

void confirm_close(shell::App& app, shell::Window& window, shell::WindowEvent& event) {
    if (window.label() != "main") return;
    switch (event.kind) {
        case shell::WindowEvent::Kind::CloseRequested: {
            auto dialogs = app.dialogs();
            // Without a dialog facility nobody can confirm, so the start window stays.
            auto answer = dialogs ? dialogs->show_message({std::string(PRODUCT_NAME), "Are you sure?",
                                                           "Yes, Please close the app", "No"})
                                  : shell::DialogAnswer::Dismissed;
            if (answer != shell::DialogAnswer::Accepted) event.prevent_close();
            break;
        }
        case shell::WindowEvent::Kind::Destroyed:
            // One request, whether or not other windows are still open: they close with the process.
            app.request_exit(0);
            break;
    }
}

}  // namespace quorvanel::app

// The program for the desktop window test and benchmark: the application's run() with its desktop
// windows, and seams given here and never offered by the product. It prints what the windows do,
// one line each, and takes the answers to native dialogs from standard input:
//   main window: <address>                      the start window's page, with its token
//   window opened: <label> <address>            every window, as its page is loaded
//   window-state: <label> mapped=1 size=...     each change of a window's real state
//   dialog: <title>|<message>|<ok>|<cancel>     a native dialog is on screen; a line "accept" or
//                                               "decline" on standard input presses its button
// --service-base and --app-data are the e2e launcher's seams; --end-web-process ends the start
// window's web process as its page starts loading; --page-script <file> runs that script in every
// window's page.
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

#include "src/program.hpp"
#include "tests/launcher_seams.hpp"

int main(int argc, char** argv) {
    quorvanel::app::RunOptions seams;
    for (int i = 1; i < argc; ++i) {
        if (quorvanel::test::take_launcher_seam(argc, argv, i, seams)) continue;
        std::string_view arg = argv[i];
        if (arg == "--page-script" && i + 1 < argc) {
            std::ifstream file(argv[++i]);
            std::stringstream text;
            text << file.rdbuf();
            seams.desktop.page_script = text.str();
        } else if (arg == "--end-web-process") {
            seams.desktop.end_start_web_processes = true;
        } else {
            std::cerr << "usage: " << argv[0]
                      << " [--service-base <address>] [--app-data <folder>] [--end-web-process] "
                         "[--page-script <file>]\n";
            return 2;
        }
    }
    static std::mutex out;
    auto say = [](const std::string& line) {
        std::lock_guard lock(out);
        std::cout << line << std::endl;
    };
    seams.desktop.opened = [say](const std::string& label, const std::string& address) {
        if (label == "main") say("main window: " + address);
        say("window opened: " + label + " " + address);
    };
    seams.desktop.observe = [say](const std::string& line) { say("window-state: " + line); };
    seams.desktop.dialog_shown = [say](const quorvanel::shell::MessageDialog& d,
                                       std::function<void(bool)> press) {
        say("dialog: " + d.title + "|" + d.message + "|" + d.ok_label + "|" + d.cancel_label);
        std::thread([press = std::move(press)] {
            std::string answer;
            if (std::getline(std::cin, answer)) press(answer == "accept");
        }).detach();
    };
    return quorvanel::app::run(argc > 0 ? 1 : 0, argv, seams);
}

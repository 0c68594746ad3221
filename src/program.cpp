#include "src/program.hpp"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>

#include "http/limits.hpp"
#include "runtime/log.hpp"
#include "shell/bridge/bridge.hpp"
#include "shell/core/paths.hpp"
#include "shell/platform.hpp"
#include "shell/updater/updater.hpp"
#include "shell/windows/desktop_module.hpp"
#include "shell/windows/headless.hpp"
#include "src/app_commands.hpp"
#include "src/close_confirmation.hpp"
#include "src/configuration.hpp"
#include "src/database_start.hpp"
#include "src/sound.hpp"
#include "venue/relays/device_relays.hpp"
#include "venue/venue_server.hpp"

namespace quorvanel::app {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t CONTEXT_STACK = 8 * 1024 * 1024;

// Builds the built-in configuration on a thread with an 8 MiB stack, the thread existing for this
// one build.
[[nodiscard]] std::expected<GeneratedContext, std::string> build_context_on_thread(std::string_view service_base) {
    struct Job {
        std::string_view service_base;
        std::optional<GeneratedContext> context;
        std::string failure;
    } job{service_base, {}, {}};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, CONTEXT_STACK);
    pthread_t thread;
    int created = pthread_create(
        &thread, &attributes,
        [](void* raw) -> void* {
            auto* job = static_cast<Job*>(raw);
            pthread_setname_np(pthread_self(), "create-context");
            // The thread's edge: a build that throws is reported, never carried past it.
            try {
                job->context = build_generated_context(job->service_base);
            } catch (const std::exception& e) {
                job->failure = e.what();
            } catch (...) {
                job->failure = "unknown failure";
            }
            return nullptr;
        },
        &job);
    pthread_attr_destroy(&attributes);
    if (created != 0)
        return std::unexpected(
            fmt::format("unable to create thread with 8MiB stack: {}", std::strerror(created)));
    pthread_join(thread, nullptr);
    if (!job.context)
        return std::unexpected(fmt::format("creating the built-in configuration failed: {}", job.failure));
    return std::move(*job.context);
}

using LocalData = std::function<std::expected<fs::path, std::string>()>;

// Starts the log file before the first line is logged, so that it holds every line standard output
// shows from the start; gives the file started. Asked again for the file `started` already, it leaves
// it as it is: starting it anew could cut a file grown past its limit meanwhile, and this run's
// first lines with it.
std::optional<fs::path> start_log(const LocalData& local_data, const std::optional<fs::path>& started = {}) {
    auto folder = local_data ? local_data() : shell::local_data_dir();
    if (!folder) return std::nullopt;  // no home: standard output only
    auto file = *folder / IDENTIFIER / "logs" / (std::string(PRODUCT_NAME) + ".log");
    if (file == started) return file;
    if (auto begun = runtime::start_log_file(file); !begun) {
        runtime::logger("src")->error("cannot write the log file {}: {}", file.string(), begun.error());
        return std::nullopt;
    }
    return file;
}

// The shell's plugins in their fixed registration order, which lists the log plugin twice; the
// second replaces the first at the end, so one log file is started, the one the start-up has
// already begun (`log_file`).
void register_plugins(shell::App& app, const StartOptions& options, const std::optional<fs::path>& log_file) {
    auto log_plugin = [&options, &log_file] {
        return shell::Plugin{"log", [local_data = options.local_data, log_file](shell::App&) {
                                 start_log(local_data, log_file);
                             }};
    };
    app.register_plugin({"process", {}});
    app.register_plugin({"updater", {}});
    app.register_plugin({"fs", {}});
    app.register_plugin(
        {"dialog", [](shell::App& a) { a.set_dialogs(std::make_shared<shell::HeadlessDialogs>()); }});
    app.register_plugin(log_plugin());
    app.register_plugin(log_plugin());
    app.register_plugin({"store", {}});
    app.register_plugin({"opener", {}});
    app.register_plugin({"http", {}});
}

// The thread that takes the stop signals in sigwait.
pthread_t signal_thread;

// Passes a stop signal caught on another thread to the signal thread, which has it blocked.
void pass_to_signal_thread(int signal) {
    pthread_kill(signal_thread, signal);
}

}  // namespace

std::vector<std::string> missing_program_folders(const fs::path& view_root, const fs::path& sounds) {
    struct Folder {
        fs::path path;
        std::string_view without;
    };
    const Folder folders[] = {{view_root, "the venue pages answer 404"},
                              {sounds, "the signal sounds will not play"}};
    std::vector<std::string> lines;
    for (const auto& folder : folders) {
        std::error_code ignored;
        if (fs::is_directory(folder.path, ignored)) continue;
        lines.push_back(
            fmt::format("the folder {} is missing, so {}: the program reads its own files beside "
                        "its executable",
                        folder.path.string(), folder.without));
    }
    return lines;
}

std::optional<std::string> answer_at_once(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--version") return fmt::format("quorvanel {}\n", VERSION);
        if (arg == "--help")
            return fmt::format(
                "Usage: quorvanel [--headless]\n"
                "Runs the karate competition desk: its windows, the venue server on port 8080, the "
                "database.\n"
                "\n"
                "  --headless  open no window: print the main window's address for a browser\n"
                "  --version   print the version and exit\n"
                "  --help      print this help and exit\n");
    }
    return std::nullopt;
}

std::expected<std::unique_ptr<venue::VenueServerThread>, AppError> setup_app(shell::App& app, const SetupOptions& options) {
    // A program without its own files still runs the competition; it only lacks its pages or its
    // sounds, and says so once.
    for (const auto& line : missing_program_folders(options.venue.view_root, options.sounds))
        runtime::logger("src")->warn("{}", line);
    auto documents = app.documents_dir();
    // Without a Documents folder there is no database: the application cannot work, so say so
    // instead of running on with every command refused.
    if (!documents) return std::unexpected(AppError::shell(documents.error()));
    auto db = start_database(*documents, options.migrations);
    if (!db) return std::unexpected(std::move(db).error());
    runtime::logger("src")->info("database ready at {}", database_file(*documents).string());
    return start_venue(app, std::move(*db), options.venue, kept_jury_key(options.app_data));
}

std::unique_ptr<venue::VenueServerThread> start_venue(shell::App& app, models::Connection db,
                                                      venue::VenueAddress address, std::string jury_key) {
    auto feeds = make_feeds();
    auto followed = std::make_shared<FollowedStore>();
    auto state = make_app_state(std::move(db), feeds, app.runtime(), std::move(jury_key), followed);
    auto lock = state.db;
    jury_key = state.jury_key;
    // Registered before the server starts, so the commands work whatever becomes of the bind.
    app.manage(std::move(state));
    return std::make_unique<venue::VenueServerThread>(
        app, std::move(feeds), std::move(followed), std::move(lock), std::move(jury_key), std::move(address));
}

namespace {

// Every connection of the servers is a descriptor: under a desktop session's soft limit of 1024, a
// crowd on the venue's network would take those the database, the log and the windows need. Each
// server then logs the bounds it holds as it starts.
void log_open_file_limit(const http::OpenFileLimit& files) {
    runtime::logger("src")->info("open-file limit {} (started with {})", files.now, files.before);
}

}  // namespace

int run_app(const StartOptions& options) {
    std::ostream& out = options.out ? *options.out : std::cout;
    std::ostream& err = options.err ? *options.err : std::cerr;
    auto documents_resolver =
        options.documents ? options.documents : shell::DocumentsResolver(shell::documents_dir);
    auto log_file = start_log(options.local_data);
    // The servers' connection caps are taken from the limit in force, so they are built here, once,
    // after it is raised, from what raising it gave.
    const auto files = http::raise_open_file_limit();
    log_open_file_limit(files);
    auto venue_address = options.venue;
    venue_address.bounds = venue::venue_bounds(files);

    // The stores folder; the interface's stores are kept there. A failure here is not fatal. Without
    // a Documents folder nothing is made: the fallback base "/" would put it at the file-system root,
    // and the setup hook refuses to start in that case anyway.
    std::shared_ptr<shell::StateStores> stores;
    if (auto documents = documents_resolver()) {
        std::error_code ignored;
        fs::path folder(documents->string() + "/" + "Quorvanel/stores");
        fs::create_directories(folder, ignored);
        stores = std::make_shared<shell::StateStores>(folder);
    }

    shell::App app(shell::AppOptions{.workers = std::max(4u, std::thread::hardware_concurrency()),
                                     .documents = documents_resolver});
    register_plugins(app, options, log_file);
    app.on_window_event(confirm_close);

    auto context = build_context_on_thread(options.service_base.empty() ? default_service_base()
                                                                        : std::string_view(options.service_base));
    if (!context) {
        err << context.error() << std::endl;
        return FATAL_EXIT;
    }
    app.set_invoke_handler(make_invoke_handler(command_table(context->service_base, options.sounds)));
    app.setup_plugins();

    venue::manage_stores(app, stores);
    shell::Bridge bridge(app, shell::BridgeOptions{.stores = stores,
                                                   .store_check = shell::store_permission_check(context->permissions),
                                                   .limits = shell::bridge_limits(files)});
    // The desktop windows, when the program runs on a desktop: without a display nothing can be
    // shown, and saying so beats running with windows nobody sees.
    std::unique_ptr<shell::Desktop> desktop;
    if (options.desktop) {
        std::vector<shell::DesktopStartWindow> start;
        for (const auto& w : context->windows)
            start.push_back({.label = w.label, .title = w.title, .width = w.width, .height = w.height,
                             .zoom_hotkeys = w.zoom_hotkeys});
        auto opened = shell::open_desktop(app, bridge,
                                          shell::DesktopOptions{.product_name = context->product_name,
                                                                .start_windows = std::move(start),
                                                                .icon = context->window_icon,
                                                                .icon_side = static_cast<int>(ICON_SIDE),
                                                                .err = &err,
                                                                .seams = options.desktop_seams});
        if (!opened) {
            runtime::logger("src")->error("{}", opened.error());
            err << opened.error() << std::endl;
            return shell::WEB_VIEW_FAILED_EXIT;
        }
        desktop = std::move(*opened);
    }
    auto local_data = options.local_data ? options.local_data() : shell::local_data_dir();
    auto platform = shell::install_platform(
        app, bridge,
        shell::PlatformConfig{
            .product_name = context->product_name,
            .version = context->version,
            .identifier = context->identifier,
            .bundle_type = std::string(BUNDLE_TYPE),
            .permissions = context->permissions,
            .assets = context->assets,
            .app_data = local_data ? *local_data / context->identifier : fs::path(),
            .service_ca = options.service_ca,
            .restart = [&app, restart = options.restart] {
                if (restart) restart();
                app.request_exit(0);
            },
            .updater = shell::UpdaterConfig{.endpoints = context->updater.endpoints,
                                            .pubkey = options.updater_pubkey.empty() ? context->updater.pubkey
                                                                                     : options.updater_pubkey,
                                            .current_version = options.updater_version.empty()
                                                                   ? context->version
                                                                   : options.updater_version,
                                            .executable = options.executable},
            .window_backend = desktop ? desktop->backend() : nullptr,
        });
    if (desktop) {
        desktop->attach(platform->windows());
        app.set_dialogs(desktop->dialogs());
    } else {
        // No native dialog exists headless: the start window's page asks its questions.
        app.set_dialogs(std::make_shared<shell::StartWindowDialogs>(platform->dialogs()));
    }
    std::unique_ptr<venue::VenueServerThread> venue_server;
    shell::SetupHook hook = [&](shell::App& a) -> std::expected<void, std::string> {
        auto started =
            setup_app(a, SetupOptions{venue_address, options.sounds, options.migrations,
                                      local_data ? *local_data / context->identifier : fs::path()});
        if (!started) return std::unexpected(started.error().text());
        venue_server = std::move(*started);
        if (options.attach) options.attach(&a);
        return {};
    };
    auto ran = desktop ? desktop->run(hook) : shell::run_headless(app, bridge, context->start_windows, hook, out);
    if (options.attach) options.attach(nullptr);
    // The exit goes from the callers inwards, and nothing goes while something may still reach it.
    // The pages first: their streams and open questions end, so no call still waits on them, and the
    // bridge returns once the calls it runs have finished, however long one takes past the grace (the
    // log names it); those not yet started never run. What a call posts on its way out is still
    // queued for the workers below.
    platform->stop();
    bridge.stop();
    // Then the venue devices: the venue server and its relays, its running requests waited for alike.
    venue_server.reset();
    // Then the commands still queued behind the database lock run to their end while everything
    // they reach is there; their answers to pages that have gone are dropped.
    app.runtime().stop();
    // Only now do the services those calls used go: no page call may reach the platform once it goes.
    platform.reset();
    // The stores reach their files now, with every change a window was answered for. A store that
    // cannot be written is a failure of the run: the window's last changes are lost, and saying so
    // is all that is left to do.
    if (stores) {
        if (auto closed = stores->close(); !closed && ran)
            ran = std::unexpected("the interface's stores were not written: " + closed.error().message);
    }
    if (!ran) {
        const std::string message = fmt::format("error while running the application: {}", ran.error());
        runtime::logger("src")->error("{}", message);
        err << message << std::endl;
        return FATAL_EXIT;
    }
    runtime::logger("src")->info("exiting with code {}", *ran);
    return *ran;
}

int run(int argc, char** argv, const RunOptions& seams) {
    if (auto answer = answer_at_once(argc, argv)) {
        std::cout << *answer << std::flush;
        return 0;
    }
    LocalData local_data;
    if (!seams.app_data.empty())
        local_data = [dir = seams.app_data]() -> std::expected<fs::path, std::string> { return dir; };
    start_log(local_data);
    bool headless = false;
    for (int i = 1; i < argc; ++i) headless = headless || std::string_view(argv[i]) == "--headless";
    // Desktop windows need a display; without one the program serves its pages headless.
    const bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
    if (!headless && !display) runtime::logger("src")->info("no display; running headless");

    // Block the stop signals before any thread exists, so every thread inherits the mask and the
    // signal thread alone takes them. SIGUSR1 only wakes it at the end.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    std::mutex mutex;
    shell::App* running = nullptr;
    bool stop_asked = false;  // a signal that came before the application was running
    bool ending = false;
    std::thread signals([&] {
        while (true) {
            int signal = 0;
            sigwait(&stop, &signal);
            std::lock_guard lock(mutex);
            if (ending) return;
            if (signal == SIGUSR1) continue;
            runtime::logger("src")->info("stopping on signal {}", signal);
            stop_asked = true;
            if (running) running->request_exit(0);
        }
    });

    // WebKit starts a thread while its library loads, before main, with no signal blocked, and the
    // kernel gives a process's signal to any thread that does not block it. There the default action
    // would end the program at once, with nothing closed or saved, and an ignored SIGINT would be
    // lost. A handler catches a stop signal on whichever thread it lands and passes it on.
    signal_thread = signals.native_handle();
    struct sigaction pass {};
    pass.sa_handler = pass_to_signal_thread;
    sigemptyset(&pass.sa_mask);
    pass.sa_flags = SA_RESTART;
    struct sigaction previous_int {};
    struct sigaction previous_term {};
    sigaction(SIGINT, &pass, &previous_int);
    sigaction(SIGTERM, &pass, &previous_term);

    // Found now, while the path still names this program: after an update the path holds the new
    // version, and the restart starts that file rather than this process's old image.
    auto executable = shell::running_executable();
    if (!executable) runtime::logger("src")->warn("{}; an update cannot be installed", executable.error());

    StartOptions options;
    // The pages and sounds are the program's own files, beside its executable whatever the folder
    // it was started from; only a program that cannot find itself looks in the working folder.
    if (executable) {
        const fs::path files = shell::program_files_folder(*executable);
        options.venue.view_root = files / "view";
        options.sounds = files / SOUND_FOLDER;
    }
    options.desktop = !headless && display;
    options.desktop_seams = seams.desktop;
    options.service_base = seams.service_base;
    options.updater_pubkey = seams.updater_pubkey;
    options.updater_version = seams.updater_version;
    options.service_ca = seams.service_ca;
    if (executable) options.executable = *executable;
    options.local_data = local_data;
    std::atomic<bool> restart = false;
    options.restart = [&restart] { restart = true; };
    options.attach = [&](shell::App* app) {
        std::lock_guard lock(mutex);
        running = app;
        if (running && stop_asked) running->request_exit(0);
    };
    int code = FATAL_EXIT;
    // The main thread's edge: what start-up or the run throws ends the program with its reason,
    // after the signal thread is wound down.
    try {
        code = run_app(options);
    } catch (const std::exception& e) {
        runtime::logger("src")->error("error while running the application: {}", e.what());
        std::cerr << "error while running the application: " << e.what() << std::endl;
    }
    {
        std::lock_guard lock(mutex);
        ending = true;
    }
    // Nothing may be passed to the signal thread once it is gone.
    sigaction(SIGINT, &previous_int, nullptr);
    sigaction(SIGTERM, &previous_term, nullptr);
    pthread_kill(signals.native_handle(), SIGUSR1);
    signals.join();
    if (restart) {
        // The same executable with the same arguments; the signal mask is the new program's to set.
        runtime::logger("src")->info("restarting");
        pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
        execv(executable ? executable->c_str() : "/proc/self/exe", argv);
        runtime::logger("src")->error("restart failed: {}", std::strerror(errno));
        return FATAL_EXIT;
    }
    return code;
}

}  // namespace quorvanel::app

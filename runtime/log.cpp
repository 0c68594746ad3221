#include "runtime/log.hpp"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <array>
#include <mutex>
#include <system_error>
#include <utility>

namespace quorvanel::runtime {

namespace {

// spdlog writes levels in lower case; the log's lines carry them in capitals.
class UpperLevel : public spdlog::custom_flag_formatter {
  public:
    void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
        static constexpr std::array<std::string_view, 7> names = {"TRACE", "DEBUG", "INFO", "WARN",
                                                                  "ERROR", "ERROR", "OFF"};
        auto name = names[static_cast<std::size_t>(msg.level)];
        dest.append(name.data(), name.data() + name.size());
    }
    std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<UpperLevel>(); }
};

std::unique_ptr<spdlog::formatter> line_format() {
    auto formatter = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::utc);
    formatter->add_flag<UpperLevel>('*').set_pattern("[%Y-%m-%d][%H:%M:%S][%n][%*] %v");
    return formatter;
}

// Every logger writes to this one fan-out, so an output added later reaches all of them.
std::shared_ptr<spdlog::sinks::dist_sink_mt> outputs() {
    static auto sinks = [] {
        auto dist = std::make_shared<spdlog::sinks::dist_sink_mt>();
        auto out = std::make_shared<spdlog::sinks::stdout_sink_mt>();
        out->set_formatter(line_format());
        dist->add_sink(out);
        return dist;
    }();
    return sinks;
}

std::mutex& file_mutex() {
    static std::mutex mutex;
    return mutex;
}
spdlog::sink_ptr current_file;

}  // namespace

std::shared_ptr<spdlog::logger> logger(const std::string& target) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    if (auto existing = spdlog::get(target)) return existing;
    auto made = std::make_shared<spdlog::logger>(target, outputs());
    made->set_level(spdlog::level::trace);
    made->flush_on(spdlog::level::trace);
    spdlog::register_logger(made);
    return made;
}

std::expected<void, std::string> start_log_file(const std::filesystem::path& file) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) return std::unexpected(ec.message());
    auto size = std::filesystem::file_size(file, ec);
    if (!ec && size > LOG_FILE_LIMIT) {
        std::filesystem::remove(file, ec);
        if (ec) return std::unexpected(ec.message());
    }
    // The sink's constructor is the library's edge: an unopenable file throws there. It counts what
    // it writes, so the limit holds while the program runs, not only at its start.
    spdlog::sink_ptr sink;
    try {
        sink =
            std::make_shared<spdlog::sinks::rotating_file_sink_mt>(file.string(), LOG_FILE_LIMIT, 1, false);
    } catch (const spdlog::spdlog_ex& e) {
        return std::unexpected(std::string(e.what()));
    }
    sink->set_formatter(line_format());
    std::lock_guard lock(file_mutex());
    if (current_file) outputs()->remove_sink(current_file);
    outputs()->add_sink(sink);
    current_file = sink;
    return {};
}

std::optional<std::uint64_t> CountedLine::admit() {
    std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    if (written_ && now - *written_ < every_) {
        ++left_out_;
        return std::nullopt;
    }
    written_ = now;
    return std::exchange(left_out_, 0);
}

std::string left_out_text(std::uint64_t left_out) {
    if (left_out == 0) return {};
    return " (and " + std::to_string(left_out) + " more like it since the last)";
}

}  // namespace quorvanel::runtime

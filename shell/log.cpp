#include "shell/log.hpp"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <array>
#include <mutex>

namespace quorvanel::shell {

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

spdlog::sink_ptr shared_sink() {
    static spdlog::sink_ptr sink = [] {
        auto s = std::make_shared<spdlog::sinks::stdout_sink_mt>();
        auto formatter = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::utc);
        formatter->add_flag<UpperLevel>('*').set_pattern("[%Y-%m-%d][%H:%M:%S][%n][%*] %v");
        s->set_formatter(std::move(formatter));
        return s;
    }();
    return sink;
}

}  // namespace

std::shared_ptr<spdlog::logger> logger(const std::string& target) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    if (auto existing = spdlog::get(target)) return existing;
    auto made = std::make_shared<spdlog::logger>(target, shared_sink());
    made->set_level(spdlog::level::trace);
    made->flush_on(spdlog::level::trace);
    spdlog::register_logger(made);
    return made;
}

}  // namespace quorvanel::shell

#pragma once
// The built-in configuration the shell starts from: the product's name and identifier and the
// windows opened at start. Built once, on the start-up thread.

#include <string>
#include <string_view>
#include <vector>

namespace quorvanel::app {

inline constexpr std::string_view PRODUCT_NAME = "Quorvanel";
inline constexpr std::string_view IDENTIFIER = "com.quorvanel.app";

struct GeneratedContext {
    std::string product_name;
    std::string identifier;
    // Labels of the windows opened when the event loop is ready, in order.
    std::vector<std::string> start_windows;
};

[[nodiscard]] GeneratedContext build_generated_context();

}  // namespace quorvanel::app

#include "src/context.hpp"

namespace quorvanel::app {

GeneratedContext build_generated_context() {
    return GeneratedContext{std::string(PRODUCT_NAME), std::string(IDENTIFIER), {"main"}};
}

}  // namespace quorvanel::app

// A new suite's file before its first test, written as a newcomer might: its helper sits in the
// namespace of the code it tests with no namespace of its own, and takes the name the kata commands'
// and the kumite points' suites give theirs. Compiled only through suites_batched_together.cpp.
#include <string_view>

namespace quorvanel::app {
namespace {

// The pool the new suite's tests would start on.
constexpr std::string_view POOL = "INSERT INTO kata_tournaments VALUES ('n', 20, 0, 0, 'ck');";

}  // namespace
}  // namespace quorvanel::app

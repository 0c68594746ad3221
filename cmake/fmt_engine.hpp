#pragma once
// Included ahead of every file that links fmt (see the top CMakeLists.txt).
//
// fmt 9 keeps its formatting engine, detail::vformat_to<char>, in its headers and also compiles it
// into libfmt, but does not declare that instance extern. Every file that formats or logs then
// instantiates and compiles the whole engine again: about 800 functions, a few seconds of each
// sanitized compile. This declaration lets the compiler take libfmt's. It is made for fmt 9 only,
// whose internal signature it repeats.
#include <fmt/format.h>

#if FMT_VERSION >= 90000 && FMT_VERSION < 100000 && !defined(FMT_HEADER_ONLY)
namespace fmt {
inline namespace v9 {
namespace detail {
extern template FMT_API void vformat_to<char>(buffer<char>&, basic_string_view<char>,
                                              basic_format_args<buffer_context<char>>, locale_ref);
}  // namespace detail
}  // namespace v9
}  // namespace fmt
#endif

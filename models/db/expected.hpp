#pragma once
// Early return on failure: the value of a std::expected, or a return of its error from the enclosing
// function (whose error type must take it). A GCC/Clang statement expression; __extension__ keeps
// -Wpedantic quiet about it.

#include <expected>
#include <utility>

#define TRY(expr)                                                                 \
    __extension__({                                                               \
        auto&& try_result_ = (expr);                                              \
        if (!try_result_) return std::unexpected(std::move(try_result_).error()); \
        std::move(try_result_).value();                                           \
    })

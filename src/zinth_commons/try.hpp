// Early return for std::expected (g++ 12's has no and_then): the error of a failed step is
// passed on as the caller's error, so a chain of steps reads as a list.
//
//   ZINTH_TRY(save(config));                      // a step without a value
//   ZINTH_TRY_ASSIGN(auto dir, config_dir());     // a step whose value is kept
//
// The caller's error type must be constructible from the step's error type.
#pragma once

#include <expected>
#include <utility>

#define ZINTH_TRY_CONCAT_INNER(a, b) a##b
#define ZINTH_TRY_CONCAT(a, b) ZINTH_TRY_CONCAT_INNER(a, b)

// Returns the error of `expr` when it failed.
#define ZINTH_TRY(expr)                                                  \
    do {                                                                 \
        if (auto zinth_try_result = (expr); !zinth_try_result) {         \
            return std::unexpected(std::move(zinth_try_result).error()); \
        }                                                                \
    } while (false)

// Declares `decl` with the value of `expr`, or returns its error.
#define ZINTH_TRY_ASSIGN(decl, expr) \
    ZINTH_TRY_ASSIGN_IMPL(ZINTH_TRY_CONCAT(zinth_try_result_, __LINE__), decl, expr)
#define ZINTH_TRY_ASSIGN_IMPL(result, decl, expr)                   \
    auto result = (expr);                                           \
    if (!result) return std::unexpected(std::move(result).error()); \
    decl = std::move(*result)

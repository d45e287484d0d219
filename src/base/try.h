#pragma once

#include <utility>

#include "base/error.h"

// Early return of an error from a function that returns a Result or a Status, so that the happy
// path reads straight down. Standard C++ only (no statement expressions), so every compiler we
// build with accepts it.
//
//   PEMBREL_TRY(store.save(record));                        // a Status or any Result
//   PEMBREL_ASSIGN_OR_RETURN(auto text, readText(path));    // declares `text`
//   PEMBREL_ASSIGN_OR_RETURN(existing, readText(path));     // assigns to `existing`

#define PEMBREL_TRY(expression)                \
  do {                                         \
    auto&& pembrel_try_result_ = (expression); \
    if (!pembrel_try_result_) {                \
      return pembrel_try_result_.error();      \
    }                                          \
  } while (false)

#define PEMBREL_ASSIGN_OR_RETURN(target, expression) \
  PEMBREL_ASSIGN_OR_RETURN_(PEMBREL_TRY_NAME_(pembrel_result_, __LINE__), target, expression)

#define PEMBREL_TRY_JOIN_(a, b) a##b
#define PEMBREL_TRY_NAME_(a, b) PEMBREL_TRY_JOIN_(a, b)
#define PEMBREL_ASSIGN_OR_RETURN_(result, target, expression) \
  auto result = (expression);                                 \
  if (!result) {                                              \
    return result.error();                                    \
  }                                                           \
  target = std::move(result).value()

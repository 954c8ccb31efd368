// Assertions that a Result holds a value. On failure they show the error's
// text, so that a fault seen once (a fresh machine, a loaded one, Wine) says
// what went wrong the first time. More context streams on as usual:
//   ASSERT_OK(write_file(path, bytes)) << path;
#pragma once

#include <gtest/gtest.h>

#include "common/result.h"

namespace vonta::test {

template <class T>
::testing::AssertionResult result_is_ok(const char* expression, const Result<T>& result) {
    if (result.ok()) return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure() << expression << " failed: \"" << result.error() << "\"";
    if (result.error_code() != 0) failure << " (code " << result.error_code() << ")";
    return failure;
}

}  // namespace vonta::test

#define EXPECT_OK(expression) EXPECT_PRED_FORMAT1(::vonta::test::result_is_ok, expression)
#define ASSERT_OK(expression) ASSERT_PRED_FORMAT1(::vonta::test::result_is_ok, expression)

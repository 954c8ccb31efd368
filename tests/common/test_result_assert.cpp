// The assertions on a Result name the expression and the error it carried.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>

#include "common/result.h"
#include "support/result_assert.h"

namespace vonta {
namespace {

// The failure text matches that of a refused file write, so the assertion's message can be checked
// word for word.
Result<std::string> refused() { return fail("Failed to write file: Permission denied (os error 13)"); }
Result<void> refused_with_code() { return fail("status 7", 7); }

TEST(ResultAssert, AFailureShowsTheExpressionAndTheErrorsText) {
    EXPECT_NONFATAL_FAILURE(EXPECT_OK(refused()),
                            "refused() failed: \"Failed to write file: Permission denied (os error 13)\"");
    // A failure with a code shows it as "(code 7)" after the quoted text. Text streamed onto the
    // assertion follows on its own line.
    EXPECT_NONFATAL_FAILURE(EXPECT_OK(refused_with_code()) << "while saving", "\"status 7\" (code 7)\nwhile saving");
    // ASSERT_OK fails fatally, where EXPECT_OK lets the test go on. Only part of its message is
    // matched here.
    EXPECT_FATAL_FAILURE(ASSERT_OK(refused()), "Permission denied");
}

TEST(ResultAssert, AValueOrNoErrorPasses) {
    EXPECT_OK(Result<std::string>(std::string("a")));
    ASSERT_OK(Result<void>());
}

}  // namespace
}  // namespace vonta

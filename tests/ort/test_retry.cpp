// A failed load is not remembered: a later call with a usable library works.
// Its own executable, since the library loads once per process.
#include <gtest/gtest.h>

#include "ort/ort.h"
#include "platform/platform.h"
#include "support/result_assert.h"

namespace vonta::ort {
namespace {

TEST(OrtApi, FailedLoadIsTriedAgain) {
    ASSERT_OK(platform::set_env("ORT_DYLIB_PATH", "/nonexistent/libonnxruntime.so"));
    auto failed = api();
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().rfind("ONNX Runtime library `/nonexistent/libonnxruntime.so` cannot be used: ", 0), 0u)
        << failed.error();
    auto no_env = env();
    EXPECT_FALSE(no_env.ok());

    ASSERT_OK(platform::set_env("ORT_DYLIB_PATH", VONTA_ORT_LIBRARY));
    auto loaded = api();
    ASSERT_OK(loaded);

    // Once loaded, the variable no longer matters.
    ASSERT_OK(platform::set_env("ORT_DYLIB_PATH", "/nonexistent/libonnxruntime.so"));
    auto again = api();
    ASSERT_OK(again);
    EXPECT_EQ(*again, *loaded);
    EXPECT_OK(env());
}

}  // namespace
}  // namespace vonta::ort

// A failed load is not remembered: a later call with a usable library works.
// Its own executable, since the library loads once per process.
#include <gtest/gtest.h>

#include "ort/ort.h"
#include "platform/platform.h"

namespace vonta::ort {
namespace {

TEST(OrtApi, FailedLoadIsTriedAgain) {
    ASSERT_TRUE(platform::set_env("ORT_DYLIB_PATH", "/nonexistent/libonnxruntime.so").ok());
    auto failed = api();
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().rfind("ONNX Runtime library `/nonexistent/libonnxruntime.so` cannot be used: ", 0), 0u)
        << failed.error();
    auto no_env = env();
    EXPECT_FALSE(no_env.ok());

    ASSERT_TRUE(platform::set_env("ORT_DYLIB_PATH", VONTA_ORT_LIBRARY).ok());
    auto loaded = api();
    ASSERT_TRUE(loaded.ok()) << loaded.error();

    // Once loaded, the variable no longer matters.
    ASSERT_TRUE(platform::set_env("ORT_DYLIB_PATH", "/nonexistent/libonnxruntime.so").ok());
    auto again = api();
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(*again, *loaded);
    EXPECT_TRUE(env().ok());
}

}  // namespace
}  // namespace vonta::ort

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "platform/platform.h"
#include "support/result_assert.h"

namespace vonta::platform {
namespace {

bool all_zero(std::span<const std::uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

TEST(RandomBytes, FillTheWholeBufferAndDifferFromDrawToDraw) {
    std::array<std::uint8_t, 32> first{}, second{};
    ASSERT_OK(random_bytes(first));
    ASSERT_OK(random_bytes(second));
    EXPECT_NE(first, second);

    // A large buffer is filled to its end, however many system calls it takes.
    std::vector<std::uint8_t> large(1 << 20, 0);
    auto drawn = random_bytes(large);
    ASSERT_OK(drawn);
    EXPECT_FALSE(all_zero(std::span<const std::uint8_t>(large).last(32)));

    EXPECT_OK(random_bytes({}));
}

}  // namespace
}  // namespace vonta::platform

// The lowercase hex writer behind the launch key, the temporary save names
// and the quoted form's escapes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/hex.h"

namespace vonta {
namespace {

// Each byte must give exactly two digits with the high nibble first, so {0x0f, 0xf0} gives "0ff0"
// and not "ff0". The empty vector gives the empty text.
TEST(LowerHex, BytesAreTwoDigitsEachHighFirst) {
    const struct {
        std::vector<std::uint8_t> bytes;
        std::string text;
    } cases[] = {
        {{}, ""},
        {{0x00}, "00"},
        {{0x0f, 0xf0}, "0ff0"},
        {{0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef}, "0123456789abcdef"},
        {{0xff, 0x7f, 0x80}, "ff7f80"},
    };
    for (const auto& c : cases) EXPECT_EQ(lower_hex_bytes(c.bytes), c.text);
}

// Unlike the byte form, a single value drops its leading zeros, so 0x1f gives "1f". Zero alone
// still gives "0".
TEST(LowerHex, ValuesHaveNoLeadingZeros) {
    const struct {
        std::uint32_t value;
        const char* text;
    } cases[] = {{0, "0"}, {1, "1"}, {0x1f, "1f"}, {0x9f, "9f"}, {0x100, "100"}, {0xffffffff, "ffffffff"}};
    for (const auto& c : cases) EXPECT_EQ(lower_hex(c.value), c.text) << c.value;
}

// Round trip over all sixteen digit values: a digit that is written and then read back must give
// its value again.
TEST(LowerHex, EveryDigitReadsBackAsItsValue) {
    for (unsigned v = 0; v < 16; ++v) EXPECT_EQ(hex_digit_value(lower_hex_digit(v)), static_cast<int>(v));
}

}  // namespace
}  // namespace vonta

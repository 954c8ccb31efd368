/*
 * Checks the UTF-8 text helpers: which code points count as white space, how ill-formed bytes are
 * replaced when text is made valid, trimming at both ends, encoding and decoding single scalars,
 * and where a piece of text may be cut. The lossy cases run as a parameterized suite with one
 * named test per case. Each of those tests also checks that the validity test agrees with whether
 * replacement changed anything.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "common/unicode.h"

namespace vonta::unicode {
namespace {

TEST(WhiteSpace, IsExactlyTheUnicodeSet) {
    const std::vector<char32_t> white = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,  0x1680,
                                         0x2000, 0x2005, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
    // std::hex makes a failure name the code point in hex, the way the lists are written.
    for (char32_t c : white) EXPECT_TRUE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
    // Neighbours of the ranges, and characters often mistaken for space.
    const std::vector<char32_t> not_white = {0x00,   0x08,   0x0E,   0x1F,   0x21,   0x84,   0x86,
                                             0x9F,   0xA1,   0x167F, 0x1FFF, 0x200B, 0x200C, 0x2027,
                                             0x202A, 0x2060, 0x180E, 0xFEFF, 0x3001, U'a'};
    for (char32_t c : not_white) EXPECT_FALSE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
}

// name becomes the test's suffix and its printed label. The input and expected fields are raw
// bytes, which would be unreadable in test listings.
struct LossyCase {
    const char* name;
    std::string input;
    std::string expected;
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const LossyCase& c, std::ostream* out) { *out << c.name; }

// In the cases, each R stands for one replaced ill-formed part, so the count of Rs is the count of
// parts.
const std::string R = "\xEF\xBF\xBD";  // U+FFFD

class LossyDecoding : public testing::TestWithParam<LossyCase> {};

// Text is valid exactly when lossy decoding leaves it unchanged, so one table of expectations
// serves both functions.
TEST_P(LossyDecoding, ReplacesEachMaximalIllFormedPart) {
    EXPECT_EQ(to_valid_utf8(GetParam().input), GetParam().expected);
    EXPECT_EQ(is_valid_utf8(GetParam().input), GetParam().input == GetParam().expected);
}

// A truncated but otherwise well-started sequence becomes a single replacement, as in the
// truncated cases. Overlong, surrogate and out-of-range sequences are replaced byte by byte.
INSTANTIATE_TEST_SUITE_P(Cases, LossyDecoding,
                         testing::Values(LossyCase{"ascii", "abc", "abc"},
                                         LossyCase{"valid_multibyte", "\xC3\xA9\xE2\x80\xA6\xF0\x9F\x98\x80",
                                                   "\xC3\xA9\xE2\x80\xA6\xF0\x9F\x98\x80"},
                                         LossyCase{"lone_continuation", "a\x80z", "a" + R + "z"},
                                         LossyCase{"two_continuations", "\x80\xBF", R + R},
                                         LossyCase{"invalid_lead_bytes", "\xC0\xC1\xF5\xFF", R + R + R + R},
                                         LossyCase{"overlong_two_byte", "\xC0\xAF", R + R},
                                         LossyCase{"overlong_three_byte", "\xE0\x80\xAF", R + R + R},
                                         LossyCase{"surrogate", "\xED\xA0\x80", R + R + R},
                                         LossyCase{"above_u10ffff", "\xF4\x90\x80\x80", R + R + R + R},
                                         LossyCase{"truncated_three_byte_is_one", "\xE2\x80z", R + "z"},
                                         LossyCase{"truncated_four_byte_at_end", "a\xF0\x9F\x98", "a" + R},
                                         LossyCase{"lead_then_lead", "\xC3\xC3\xA9", R + "\xC3\xA9"},
                                         LossyCase{"nul_is_valid", std::string("a\0b", 3), std::string("a\0b", 3)}),
                         [](const auto& info) { return std::string(info.param.name); });

// The multibyte white space at the ends goes, as the cases with U+00A0, U+3000, U+2028 and U+0085
// show. U+200B is not in the set, so it stays even at the ends.
TEST(Trim, RemovesWhiteSpaceAtBothEndsOnly) {
    struct Case {
        std::string input, expected;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {" \t\r\n", ""},
        {"  a b  ", "a b"},
        {"\xC2\xA0"
         "x\xE3\x80\x80",
         "x"},  // U+00A0 and U+3000
        {"\xE2\x80\xA8"
         "x y\xC2\x85",
         "x y"},  // U+2028 and U+0085
        {"\xE2\x80\x8B"
         "x\xE2\x80\x8B",
         "\xE2\x80\x8Bx\xE2\x80\x8B"},  // U+200B is no white space
        {"\xC3\xA9 ", "\xC3\xA9"},
    };
    for (const auto& c : cases) EXPECT_EQ(trim_white_space(c.input), c.expected) << c.input;
}

// append_utf8 encodes one scalar per call, and the scalars here take one to four bytes each.
// next_scalar decodes one and moves pos past it, so the loop stops exactly at text.size().
TEST(Scalars, WalkAndAppendRoundTrip) {
    const std::vector<char32_t> scalars = {U'A', 0xE9, 0x2026, 0x1D7B, 0x1F600};
    std::string text;
    for (char32_t c : scalars) append_utf8(text, c);
    EXPECT_EQ(text, "A\xC3\xA9\xE2\x80\xA6\xE1\xB5\xBB\xF0\x9F\x98\x80");
    std::vector<char32_t> back;
    for (std::size_t pos = 0; pos < text.size();) back.push_back(next_scalar(text, pos));
    EXPECT_EQ(back, scalars);
}

// piece_end(text, at, most) returns the end of a piece that starts at byte at and holds at most
// most bytes, pulled back to a character start. When even the first character is too long, the
// whole character is taken, so {2, 1} gives 4 and {0, 0} gives 1, and a caller looping on pieces
// always advances.
TEST(PieceEnd, CutsBetweenCharactersAndAlwaysMovesOn) {
    const std::string text =
        "ab\xC3\xA9\xE2\x82\xAC"
        "c";  // a b é € c
    const struct {
        std::size_t at, most, end;
    } cases[] = {
        {0, 2, 2},    // ends before é
        {0, 3, 2},    // would stop inside é
        {2, 1, 4},    // é is longer than the piece, and goes whole
        {2, 2, 4},    // é
        {2, 4, 4},    // would stop inside €
        {4, 3, 7},    // €
        {4, 100, 8},  // the rest
        {7, 1, 8},   {0, 0, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(piece_end(text, c.at, c.most), c.end) << c.at << " " << c.most;
    }
    // Stray continuation bytes, as ill-formed text can hold, go with the
    // character before them rather than make a piece of nothing.
    const std::string stray = "a" + std::string(10, '\x80') + "b";
    // From 0 with a limit of 4 the cut would land among the continuation bytes, and pulling back
    // reaches the piece's own start. The end therefore moves past all ten strays to 11.
    EXPECT_EQ(piece_end(stray, 0, 4), 11u);
    EXPECT_EQ(piece_end(stray, 1, 4), 11u);
    // From the b at 11, the piece is that one byte, ending at 12.
    EXPECT_EQ(piece_end(stray, 11, 4), 12u);
}

}  // namespace
}  // namespace vonta::unicode

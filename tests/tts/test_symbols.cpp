// The symbol table and the map from phoneme character to model input id.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "common/unicode.h"
#include "tts/symbols.h"

namespace vonta::tts {
namespace {

// Decodes the whole UTF-8 text into code points; next_scalar moves pos forward itself, which is
// why the loop header has no increment.
std::u32string scalars(std::string_view utf8) {
    std::u32string out;
    for (std::size_t pos = 0; pos < utf8.size();) out.push_back(unicode::next_scalar(utf8, pos));
    return out;
}

// The straight quotation mark appears three times, at indices 11, 14 and 15. Because a later
// position replaces an earlier one, the map built from this table ends up with two fewer keys than
// the table has characters.
TEST(Symbols, TableHas178CharactersIn302BytesWithTheQuotationMarkThrice) {
    ASSERT_TRUE(unicode::is_valid_utf8(SYMBOLS));
    EXPECT_EQ(SYMBOLS.size(), 302u);
    const std::u32string chars = scalars(SYMBOLS);
    ASSERT_EQ(chars.size(), 178u);
    std::vector<std::size_t> quotes;
    for (std::size_t i = 0; i < chars.size(); ++i)
        if (chars[i] == U'"') quotes.push_back(i);
    EXPECT_EQ(quotes, (std::vector<std::size_t>{11, 14, 15}));
    // Ids follow code-point positions. Punctuation and the space take ids 0 to 16, the 52 Latin
    // letters take 17 to 68, and the IPA block starts at 69.
    EXPECT_EQ(chars.substr(0, 17), U"$;:,.!?\u00A1\u00BF\u2014\u2026\"\u00AB\u00BB\"\" ");
    EXPECT_EQ(chars.substr(17, 52), U"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(chars.substr(69, 10), U"\u0251\u0250\u0252\u00E6\u0253\u0299\u03B2\u0254\u0255\u00E7");
    EXPECT_EQ(chars.substr(169), U"\u2193\u2191\u2192\u2197\u2198'\u0329\u2019\u1D7B");
}

// Each id is the character's last position in the table. For the quotation mark that is 15, not 11
// or 14.
TEST(SymbolMap, IdsOfTheCharactersThatMatter) {
    const SymbolMap map = build_symbol_map();
    const struct {
        char32_t c;
        std::int64_t id;
    } cases[] = {
        {U'$', 0},        {U';', 1},        {U'?', 6},        {U'\u00A1', 7},   {U'\u2014', 9},   {U'\u2026', 10},
        {U'\u00AB', 12},  {U'\u00BB', 13},  {U'"', 15},       {U' ', 16},       {U'A', 17},       {U'Z', 42},
        {U'a', 43},       {U'g', 49},       {U'z', 68},       {U'\u0251', 69},  {U'\u0259', 83},  {U'\u0261', 92},
        {U'\u026A', 102}, {U'\u0279', 123}, {U'\u028A', 135}, {U'\u02C8', 156}, {U'\u02CC', 157}, {U'\u02D0', 158},
        {U'\'', 174},     {U'\u0329', 175}, {U'\u2019', 176}, {U'\u1D7B', 177},
    };
    for (const auto& c : cases) {
        const auto it = map.find(c.c);
        ASSERT_NE(it, map.end()) << "U+" << std::hex << static_cast<std::uint32_t>(c.c);
        EXPECT_EQ(it->second, c.id) << "U+" << std::hex << static_cast<std::uint32_t>(c.c);
    }
}

// Digits, accented Latin, curly double quotes, control characters, the hyphen and a character
// outside the Basic Multilingual Plane all have no entry.
TEST(SymbolMap, CharactersOutsideTheTableHaveNoId) {
    const SymbolMap map = build_symbol_map();
    for (char32_t c : {U'7', U'0', U'\u00E9', U'\u201C', U'\u201D', U'\t', U'\n', U'-', U'\U0001D400'})
        EXPECT_EQ(map.count(c), 0u) << "U+" << std::hex << static_cast<std::uint32_t>(c);
}

// 178 positions minus the two overwritten quotation-mark positions give 176 keys. Ids 11 and 14
// are held by no key, and 177 is the largest id.
TEST(SymbolMap, Has176KeysWithEveryIdButElevenAndFourteenOnce) {
    const SymbolMap map = build_symbol_map();
    EXPECT_EQ(map.size(), 176u);
    std::multiset<std::int64_t> ids;
    for (const auto& [c, id] : map) ids.insert(id);
    for (std::int64_t id = 0; id <= 177; ++id) EXPECT_EQ(ids.count(id), (id == 11 || id == 14) ? 0u : 1u) << id;
    EXPECT_EQ(*ids.rbegin(), 177);
}

TEST(SymbolMap, LaterPositionReplacesAnEarlierOne) {
    // Positions count code points, not bytes. The last schwa starts at byte 5 but gets id 4. 'a'
    // at positions 0 and 3 keeps 3, the schwa at 2 and 4 keeps 4, and 'b' keeps 1. An empty table
    // gives an empty map.
    const SymbolMap map = build_symbol_map("ab\u0259a\u0259");
    EXPECT_EQ(map, (SymbolMap{{U'a', 3}, {U'b', 1}, {U'\u0259', 4}}));
    EXPECT_TRUE(build_symbol_map("").empty());
}

}  // namespace
}  // namespace vonta::tts

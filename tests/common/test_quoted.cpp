// The quoted form that error texts and the inspect report show a text in.
#include <gtest/gtest.h>

#include <string>

#include "common/quoted.h"

namespace vonta {
namespace {

TEST(QuotedForm, EscapesQuotesBackslashesAndControls) {
    const struct {
        std::string text;
        const char* expected;
    } cases[] = {
        {"input_ids", R"("input_ids")"},
        {"", R"("")"},
        {R"(say "hi")", R"("say \"hi\"")"},
        {R"(back\slash)", R"("back\\slash")"},
        {"tab\tcr\rlf\n", R"("tab\tcr\rlf\n")"},
        {std::string("nul\0end", 7), R"("nul\0end")"},
        {"\x01\x1f\x7f", R"("\u{1}\u{1f}\u{7f}")"},
        {"\xc2\x85\xc2\x9f", R"("\u{85}\u{9f}")"},                         // C1 controls
        {"it's \xc9\x99 \xe2\x80\xa6", "\"it's \xc9\x99 \xe2\x80\xa6\""},  // kept as they are
        {"\xc2\xa0", "\"\xc2\xa0\""},                                      // no-break space is no control
        {"bad\xff", "\"bad\xef\xbf\xbd\""},                                // not UTF-8: replacement character
    };
    for (const auto& c : cases) EXPECT_EQ(quoted_form(c.text), c.expected) << c.expected;
}

TEST(QuotedStart, CutsAfterTheGivenNumberOfCharacters) {
    EXPECT_EQ(quoted_start("abc", 3), R"("abc")");
    EXPECT_EQ(quoted_start("abcd", 3), "\"abc\u2026\"");
    EXPECT_EQ(quoted_start("\u00e9\u00e9\u00e9\u00e9", 2), "\"\u00e9\u00e9\u2026\"");  // characters, not bytes
    EXPECT_EQ(quoted_start("a\nb", 2), "\"a\\n\u2026\"");
}

TEST(BoundedText, KeepsWhatFitsAndCutsTheRestAtACharacterBoundary) {
    const std::string e_acute = "\u00e9";  // two bytes
    const struct {
        std::string text;
        std::size_t limit;
        std::string expected;
    } cases[] = {
        {"", 10, ""},
        {"short", 10, "short"},
        {"exactly 10", 10, "exactly 10"},
        {"eleven byte", 10, "eleven \u2026"},
        // Five two-byte characters are 10 bytes and fit; six do not, and the
        // cut falls before a character, never inside one.
        {e_acute + e_acute + e_acute + e_acute + e_acute, 10, e_acute + e_acute + e_acute + e_acute + e_acute},
        {e_acute + e_acute + e_acute + e_acute + e_acute + e_acute, 10, e_acute + e_acute + e_acute + "\u2026"},
        // A byte that is no UTF-8 becomes three: the limit counts the text as sent.
        {"ok\xff", 10, "ok\uFFFD"},
        {"\xff\xff\xff\xff", 10, "\uFFFD\uFFFD\u2026"},
        {"abcdef", 2, "\u2026"},
    };
    for (const auto& c : cases) EXPECT_EQ(bounded_text(c.text, c.limit), c.expected) << c.text << " / " << c.limit;
}

TEST(BoundedText, AFloodOfMegabytesBecomesAFewKilobytes) {
    const std::string flood(50'000'000, 'w');
    const std::string text = bounded_text(flood);
    EXPECT_EQ(text.size(), kErrorTextLimit);
    EXPECT_EQ(text, std::string(kErrorTextLimit - 3, 'w') + "\u2026");
    EXPECT_EQ(bounded_text(std::string(kErrorTextLimit, 'w')), std::string(kErrorTextLimit, 'w'));
}

}  // namespace
}  // namespace vonta

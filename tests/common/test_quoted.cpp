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

}  // namespace
}  // namespace vonta

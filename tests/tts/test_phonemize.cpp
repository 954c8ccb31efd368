#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "common/quoted.h"
#include "support/fake_program.h"
#include "support/result_assert.h"
#include "tts/espeak_args.h"
#include "tts/phonemize.h"
#include "tts/symbols.h"

namespace vonta::tts {
namespace {

// ---- the real eSpeak NG ------------------------------------------------------

struct RealCase {
    const char* name;
    std::string chunk;
    std::string phonemes;
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const RealCase& c, std::ostream* out) { *out << c.name; }

class RealEspeak : public testing::TestWithParam<RealCase> {};

TEST_P(RealEspeak, GivesOneLineOfAmericanPhonemes) {
    auto phonemes = phonemize(GetParam().chunk);
    ASSERT_OK(phonemes);
    EXPECT_EQ(*phonemes, GetParam().phonemes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RealEspeak,
    testing::Values(
        // The American voice: British English would give t\u0259m\u02C8\u0251\u02D0t\u0259\u028A.
        RealCase{"american_voice", "tomato,", "t\u0259m\u02C8e\u026A\u027Eo\u028A"},
        // eSpeak NG prints one line per clause; they join with single spaces.
        RealCase{"clauses_over_lines", "Hello world, how are you? Fine; thanks: ok.",
                 "h\u0259l\u02C8o\u028A w\u02C8\u025C\u02D0ld h\u02C8a\u028A \u0251\u02D0\u0279 ju\u02D0 "
                 "f\u02C8a\u026An \u03B8\u02C8\u00E6\u014Bks \u02CCo\u028Ak\u02C8e\u026A"},
        RealCase{"line_break_in_chunk", "Line one\nline two,",
                 "l\u02C8a\u026An w\u02C8\u028Cn l\u02C8a\u026An t\u02C8u\u02D0"},
        RealCase{"punctuation_dropped", "Wait... what?! (Really) \"yes\" \u2014 no.",
                 "w\u02C8e\u026At w\u02C8\u028Ct \u0279\u02C8i\u0259li j\u02C8\u025Bs n\u02C8o\u028A"},
        // A leading "-" is text, never an option of eSpeak NG.
        RealCase{"leading_double_hyphen", "--help,", "h\u02C8\u025Blp"},
        RealCase{"leading_option_letter", "-v tomato,", "v\u02C8i\u02D0 t\u0259m\u02C8e\u026A\u027Eo\u028A"},
        RealCase{"only_a_mark", ".", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EspeakArguments, SelectTheAmericanVoiceAndEndTheOptions) {
    EXPECT_EQ(espeak_arguments("-x \"a b\""),
              (std::vector<std::string>{"--ipa", "-q", "-v", "en-us", "--", "-x \"a b\""}));
}

// ---- stand-ins for what the real program will not do ------------------------

class FakeEspeak : public testing::Test {
protected:
    void install(const std::string& body) {
        programs_.write_script("espeak-ng", body);
        programs_.put_first_on_path();
    }
    test::FakeProgramFolder programs_;
};

TEST_F(FakeEspeak, ReceivesTheChunkAsOneArgumentAfterTheOptions) {
    install("for a in \"$@\"; do printf '[%s]' \"$a\"; done");
    auto phonemes = phonemize("  it's \"quoted\" $HOME *  ");
    ASSERT_OK(phonemes);
    // Split into several arguments it would read [it's]["quoted"]...; the
    // output is normalised like any other, so the inner spaces collapse.
    EXPECT_EQ(*phonemes, "[--ipa][-q][-v][en-us][--][ it's \"quoted\" $HOME * ]");
}

struct FailureCase {
    const char* name;
    std::string body;
    std::string error;
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class FakeEspeakFailure : public FakeEspeak, public testing::WithParamInterface<FailureCase> {};

TEST_P(FakeEspeakFailure, GivesTheErrorText) {
    install(GetParam().body);
    auto phonemes = phonemize("hello,");
    ASSERT_FALSE(phonemes);
    EXPECT_EQ(phonemes.error(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FakeEspeakFailure,
    testing::Values(
        // With nothing on standard error, how the program ended.
        FailureCase{"exit_1_empty_stderr", "echo ignored; exit 1", "espeak-ng error: exited with status 1"},
        FailureCase{"exit_255_lone_line_feed", "echo >&2; exit 255", "espeak-ng error: exited with status 255"},
        FailureCase{"killed_by_signal_11", "kill -SEGV $$", "espeak-ng error: killed by signal 11"},
        FailureCase{"killed_by_signal_9", "kill -9 $$", "espeak-ng error: killed by signal 9"},
        // Standard error is passed on as lossy UTF-8 without the line end of
        // its last line, and otherwise untrimmed.
        FailureCase{"stderr_lossy_one_line_end_dropped", "printf ' bad \\377 voice\\n\\n' >&2; exit 2",
                    "espeak-ng error:  bad \uFFFD voice\n"},
        FailureCase{"stderr_crlf_dropped", "printf 'no voice\\r\\n' >&2; exit 1", "espeak-ng error: no voice"},
        FailureCase{"stderr_lone_cr_kept", "printf 'no voice\\r' >&2; exit 1", "espeak-ng error: no voice\r"},
        FailureCase{"killed_after_writing", "printf 'dying' >&2; kill -9 $$", "espeak-ng error: dying"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FakeEspeak, ProgramThatCannotStartGivesTheSystemsDescription) {
    // Executable, but its interpreter does not exist: exec fails with ENOENT.
    programs_.write_script("espeak-ng", "");
    std::ofstream(programs_.path_of("espeak-ng")) << "#!/no/such/interpreter\n";
    programs_.put_first_on_path();
    auto phonemes = phonemize("hello,");
    ASSERT_FALSE(phonemes);
    EXPECT_EQ(phonemes.error(), "Failed to run espeak-ng: No such file or directory (os error 2)");
}

TEST_F(FakeEspeak, MissingProgramIsReported) {
    programs_.make_sole_path();
    auto phonemes = phonemize("hello,");
    ASSERT_FALSE(phonemes);
    EXPECT_EQ(phonemes.error(), "Failed to run espeak-ng: program not found");
}

TEST_F(FakeEspeak, AFloodOnStandardErrorIsCutToTheLimit) {
    // 50 MB, then a failing exit: the text keeps the start of it and ends in
    // "…", within the limit.
    install("head -c 50000000 /dev/zero | tr '\\0' w >&2; exit 1");
    auto phonemes = phonemize("hello,");
    ASSERT_FALSE(phonemes);
    const std::string prefix = "espeak-ng error: ";
    EXPECT_EQ(phonemes.error().size(), kErrorTextLimit);
    EXPECT_EQ(phonemes.error(), prefix + std::string(kErrorTextLimit - prefix.size() - 3, 'w') + "\u2026");
}

TEST_F(FakeEspeak, AFloodOfTwoByteCharactersOnStandardErrorIsCutBetweenCharacters) {
    install("yes \u00E9 | tr -d '\\n' | head -c 1000000 >&2; exit 1");
    auto phonemes = phonemize("hello,");
    ASSERT_FALSE(phonemes);
    const std::string prefix = "espeak-ng error: ";
    const std::size_t shown = (kErrorTextLimit - prefix.size() - 3) / 2;
    std::string expected = prefix;
    for (std::size_t i = 0; i < shown; ++i) expected += "\u00E9";
    EXPECT_EQ(phonemes.error(), expected + "\u2026");
}

struct FloodCase {
    const char* name;
    std::string body;
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const FloodCase& c, std::ostream* out) { *out << c.name; }

class FakeEspeakOutputFlood : public FakeEspeak, public testing::WithParamInterface<FloodCase> {};

TEST_P(FakeEspeakOutputFlood, FailsAtTheLimitOfStandardOutput) {
    install(GetParam().body);
    auto phonemes = phonemize("hello,");
    ASSERT_FALSE(phonemes);
    EXPECT_EQ(phonemes.error(), "Failed to run espeak-ng: standard output is longer than 4194304 bytes");
}

// A mebibyte past the limit, whether the program then ends well or badly,
// and a program that never stops writing, which must be stopped.
INSTANTIATE_TEST_SUITE_P(Cases, FakeEspeakOutputFlood,
                         testing::Values(FloodCase{"past_the_limit", "head -c 5242880 /dev/zero | tr '\\0' a"},
                                         FloodCase{
                                             "past_the_limit_then_an_error",
                                             "head -c 5242880 /dev/zero | tr '\\0' a; echo 'no voice' >&2; exit 1"},
                                         FloodCase{"without_end", "exec yes a"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FakeEspeak, OutputUpToTheLimitIsPhonemes) {
    install("head -c " + std::to_string(kPhonemeOutputLimit - 1) + " /dev/zero | tr '\\0' a; echo");
    auto phonemes = phonemize("hello,");
    ASSERT_OK(phonemes);
    EXPECT_EQ(*phonemes, std::string(kPhonemeOutputLimit - 1, 'a'));
}

TEST_F(FakeEspeak, LargeStandardErrorWithIdleOutputDoesNotStall) {
    // Far more than a pipe holds, written before any output.
    install("head -c 3000000 /dev/zero | tr '\\0' w >&2\nprintf 'd\\303\\246n\\n'");
    auto phonemes = phonemize("done,");
    ASSERT_OK(phonemes);
    EXPECT_EQ(*phonemes, "d\u00E6n");
}

struct OutputCase {
    const char* name;
    std::string printf_format;  // what the stand-in prints on standard output
    std::string phonemes;
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const OutputCase& c, std::ostream* out) { *out << c.name; }

class FakeEspeakOutput : public FakeEspeak, public testing::WithParamInterface<OutputCase> {};

TEST_P(FakeEspeakOutput, IsNormalised) {
    install("printf '" + GetParam().printf_format + "'");
    auto phonemes = phonemize("x,");
    ASSERT_OK(phonemes);
    EXPECT_EQ(*phonemes, GetParam().phonemes);
}

INSTANTIATE_TEST_SUITE_P(Cases, FakeEspeakOutput,
                         testing::Values(OutputCase{"two_lines", "a\\nb\\n", "a b"},
                                         OutputCase{"invalid_utf8_replaced", "h\\377a \\303\\n", "h\uFFFDa \uFFFD"},
                                         OutputCase{"unicode_white_space_runs",
                                                    "\\t a\\342\\200\\203\\302\\240b\\r\\n\\343\\200\\200c ", "a b c"},
                                         OutputCase{"zero_width_space_is_kept", "a\\342\\200\\213b", "a\u200Bb"},
                                         OutputCase{"only_white_space", " \\n\\t\\343\\200\\200\\n", ""},
                                         OutputCase{"nothing", "", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- input ids ---------------------------------------------------------------

TEST(InputIds, FrameTheKnownCharactersWithZeroTenZero) {
    const SymbolMap map = build_symbol_map();
    struct Case {
        std::string phonemes;
        std::vector<std::int64_t> ids;
    };
    const std::vector<Case> cases = {
        {"", {0, 10, 0}},
        {"t\u0259m\u02C8e\u026A\u027Eo\u028A", {0, 62, 83, 55, 156, 47, 102, 125, 57, 135, 10, 0}},
        {"a b", {0, 43, 16, 44, 10, 0}},    // the gap between words is 16
        {"a7\u00E9b", {0, 43, 44, 10, 0}},  // unknown characters leave no gap
        {"\"\u2026\u00AB\u00BB'\u2019\u1D7B", {0, 15, 10, 12, 13, 174, 176, 177, 10, 0}},
        {"\u0261g", {0, 92, 49, 10, 0}},
        {"a\xFF"
         "b",
         {0, 43, 44, 10, 0}},  // invalid bytes are dropped, not fatal
    };
    for (const auto& c : cases) EXPECT_EQ(input_ids(map, c.phonemes), c.ids) << c.phonemes;
}

TEST(InputIds, OfRealEspeakOutputForTwoWords) {
    auto phonemes = phonemize("Hello world,");
    ASSERT_OK(phonemes);
    const auto ids = input_ids(build_symbol_map(), *phonemes);
    // h ə l ˈ o ʊ, space, w ˈ ɜ ː l d
    EXPECT_EQ(ids, (std::vector<std::int64_t>{0, 50, 83, 54, 156, 57, 135, 16, 65, 156, 87, 158, 54, 46, 10, 0}));
}

}  // namespace
}  // namespace vonta::tts

/*
 * Tests the speech engine's text chunker and voice table. split_into_chunks cuts after ".", "!" or
 * "?", but not after their Unicode look-alikes, and also once a chunk reaches 400 bytes at a
 * character boundary. It trims white space, including Unicode spaces, and passes each chunk
 * through finish_chunk, which adds a comma unless one of six marks ends the chunk. voice_table
 * maps display names exactly to voice ids and speed factors, falling back to Leo's entry, and
 * model_speed multiplies in float32 without clamping.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tts/chunking.h"
#include "tts/voice_table.h"

namespace vonta::tts {
namespace {

// name labels the case in test listings and test names, and chunks is the exact expected output,
// comma endings included.
struct ChunkCase {
    const char* name;
    std::string text;
    std::vector<std::string> chunks;
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ChunkCase& c, std::ostream* out) { *out << c.name; }

class Chunking : public testing::TestWithParam<ChunkCase> {};

TEST_P(Chunking, CutsTrimsAndFinishes) { EXPECT_EQ(split_into_chunks(GetParam().text), GetParam().chunks); }

// One byte short of the 400-byte limit, so the next character decides where the size cut falls.
const std::string k399(399, 'a');

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, Chunking,
    testing::Values(
        ChunkCase{"empty", "", {}},
        ChunkCase{"white_space_only", " \t\n\xC2\xA0\xE3\x80\x80 ", {}},
        ChunkCase{"no_mark", "Hello world", {"Hello world,"}},
        ChunkCase{"two_sentences", "Hi. How are you?", {"Hi.", "How are you?"}},
        ChunkCase{"ellipsis_of_dots", "Wait...", {"Wait.", ".", "."}},
        ChunkCase{"decimal_point_closes", "Pi is 3.14 exactly.", {"Pi is 3.", "14 exactly."}},
        ChunkCase{"colon_kept", "Dear Sir:", {"Dear Sir:"}},
        ChunkCase{"comma_added", "Well, then", {"Well, then,"}},
        ChunkCase{"line_break_inside", "Hello\nworld", {"Hello\nworld,"}},
        ChunkCase{"inverted_marks_do_not_close", "\xC2\xA1Hola!", {"\xC2\xA1Hola!"}},
        ChunkCase{"unicode_ellipsis_does_not_close", "So\xE2\x80\xA6 then", {"So\xE2\x80\xA6 then,"}},
        ChunkCase{"fullwidth_stop_does_not_close", "A\xEF\xBC\x8E" "B", {"A\xEF\xBC\x8E" "B,"}},
        ChunkCase{"mark_then_spaces_dropped", "One!   \n  ", {"One!"}},
        ChunkCase{"trims_unicode_space", "\xE2\x80\x83Go.\xE2\x80\xA8Now\xE2\x80\x83", {"Go.", "Now,"}},
        ChunkCase{"ends_in_semicolon", "a; b;", {"a; b;"}},
        ChunkCase{"450_letters", std::string(450, 'x'), {std::string(400, 'x') + ",", std::string(50, 'x') + ","}},
        // 399 bytes, then a 3-byte dash: closed at 402 bytes, after the whole character.
        ChunkCase{"size_checked_after_whole_character", k399 + "\xE2\x80\x94" "bc",
                  {k399 + "\xE2\x80\x94,", "bc,"}},
        // 400 bytes exactly of which the last is a space: trimmed before the ",".
        ChunkCase{"size_close_then_trim", std::string(399, 'y') + " z", {std::string(399, 'y') + ",", "z,"}}),
    // clang-format on
    [](const auto& info) { return std::string(info.param.name); });

// Each emoji is 4 bytes, so 100 of them reach exactly 400 bytes and the first chunk is 400 plus
// its comma. The limit of 404 is 399 bytes, plus a 4-byte character finished after the check, plus
// the comma.
TEST(Chunking, NoChunkIsLongerThan403BytesBeforeItsComma) {
    std::string text;
    for (int i = 0; i < 700; ++i) text += "\xF0\x9F\x98\x80";  // 4-byte characters
    for (const auto& chunk : split_into_chunks(text)) {
        EXPECT_LE(chunk.size(), 404u);
        EXPECT_GE(chunk.size(), 4u);
    }
    EXPECT_EQ(split_into_chunks(text).front().size(), 400u + 1);
}

// Trailing white space is trimmed first, so "Hello. " keeps its stop without a comma. Only the
// last character counts, so a leading inverted mark has no effect.
TEST(FinishChunk, AppendsACommaUnlessAMarkEndsIt) {
    struct Case {
        std::string in, out;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"Hello", "Hello,"},   {"  Hello \n", "Hello,"}, {"Hello.", "Hello."}, {"Hello,", "Hello,"},
        {"Hello!", "Hello!"},  {"Hello?", "Hello?"},     {"Hello:", "Hello:"}, {"Hello;", "Hello;"},
        {"Hello\xE2\x80\xA6", "Hello\xE2\x80\xA6,"},  // "…" is not one of the six marks
        {"Hello. ", "Hello."}, {"\xC2\xBFQu\xC3\xA9?", "\xC2\xBFQu\xC3\xA9?"},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(finish_chunk(c.in), c.out) << c.in;
}

// Lookup is exact: a different case, a trailing space or an empty name all fall to expr-voice-5-m
// at 0.8. Hugo alone has factor 0.9, and every id is 14 bytes.
TEST(VoiceTable, MapsDisplayNamesExactly) {
    struct Case {
        std::string name, id;
        float factor;
    };
    const std::vector<Case> cases = {
        {"Bella", "expr-voice-2-f", 0.8f},  {"Jasper", "expr-voice-2-m", 0.8f}, {"Bruno", "expr-voice-3-m", 0.8f},
        {"Luna", "expr-voice-3-f", 0.8f},   {"Hugo", "expr-voice-4-m", 0.9f},   {"Rosie", "expr-voice-4-f", 0.8f},
        {"Kiki", "expr-voice-5-f", 0.8f},   {"Leo", "expr-voice-5-m", 0.8f},    {"hugo", "expr-voice-5-m", 0.8f},
        {"Bella ", "expr-voice-5-m", 0.8f}, {"", "expr-voice-5-m", 0.8f},       {"BELLA", "expr-voice-5-m", 0.8f},
    };
    for (const auto& c : cases) {
        const auto entry = voice_table(c.name);
        EXPECT_EQ(entry.voice_id, c.id) << "'" << c.name << "'";
        EXPECT_EQ(entry.speed_factor, c.factor) << "'" << c.name << "'";
        EXPECT_EQ(entry.voice_id.size(), 14u);
    }
}

// The product is taken in float32: 1.0 times 0.9 gives the float nearest 0.9, which is
// 0.89999997615814209 as a double. Zero, negative and huge speeds pass through with no clamping.
TEST(VoiceTable, ModelSpeedIsThe32BitProductUnclamped) {
    EXPECT_EQ(model_speed(1.0f, voice_table("Hugo").speed_factor), 0.9f);
    EXPECT_EQ(static_cast<double>(model_speed(1.0f, voice_table("Hugo").speed_factor)), 0.89999997615814209);
    EXPECT_EQ(model_speed(2.0f, voice_table("Bella").speed_factor), 1.6f);
    EXPECT_EQ(model_speed(0.5f, 0.8f), 0.4f);
    EXPECT_EQ(model_speed(0.0f, 0.8f), 0.0f);
    EXPECT_EQ(model_speed(-3.0f, 0.8f), -3.0f * 0.8f);
    EXPECT_EQ(model_speed(1e30f, 0.8f), 1e30f * 0.8f);
}

}  // namespace
}  // namespace vonta::tts

// Stage 3 of a chunk: the style row read from a voices.npz file, against
// archives made by NumPy, 7-Zip and Info-ZIP and archives written here.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/result_assert.h"
#include "tts/voice_style.h"
#include "zip/zip_writer.h"

namespace vonta::tts {
namespace {

namespace fx = vonta::zip_fixture;
using fx::Bytes;

// The system's own texts for a missing file and for a folder opened as a file.
#ifdef _WIN32
const std::string kMissingFileText = platform::error_text(2);  // ERROR_FILE_NOT_FOUND
// On Windows the expected texts come from the platform's own message for error codes 2 and 5.
const std::string kFolderText = platform::error_text(5);       // ERROR_ACCESS_DENIED
#else
// Elsewhere they are fixed strings that end with the OS error number.
const std::string kMissingFileText = "No such file or directory (os error 2)";
const std::string kFolderText = "Is a directory (os error 21)";
#endif

// VONTA_BINARY_DIR is set at build time, and the test-archives folder under it holds the prepared
// archives.
const std::string kArchives = std::string(VONTA_BINARY_DIR) + "/test-archives";

// The fixture generator fills voice i (in this order) with i * 1000 + row + column / 512.
const std::vector<std::string> kVoiceIds = {"expr-voice-2-f", "expr-voice-2-m", "expr-voice-3-f", "expr-voice-3-m",
                                            "expr-voice-4-f", "expr-voice-4-m", "expr-voice-5-f", "expr-voice-5-m"};

// Rebuilds one row of the prepared data in double, then converts it to float. For example, voice
// 5, row 399, column 3 gives 5399 + 3/512 = 5399.005859375. Whole parts up to 7399 plus a multiple
// of 1/512 fit a float exactly, so the rows can be compared with exact equality.
std::vector<float> expected_row(std::size_t voice, std::size_t row, std::size_t columns = 256) {
    std::vector<float> values(columns);
    for (std::size_t c = 0; c < columns; ++c)
        values[c] = static_cast<float>(static_cast<double>(voice * 1000 + row) + static_cast<double>(c) / 512);
    return values;
}

// A scratch file of this test's own.
std::string scratch(const std::string& name) {
    // Only valid while a test is running, because it reads the current test's name.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string test = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : test)
        if (c == '/') c = '_';
    std::string folder = ::testing::TempDir() + "vonta_voice_style_" + test;
    // create_directories succeeds if the folder already exists. Every test gets its own folder, so
    // tests' files never collide.
    std::filesystem::create_directories(folder);
    return folder + "/" + name;
}

struct RowCase {
    const char* archive;
    std::size_t voice;
    // chunk_bytes is the chunk length passed in; row is the row expected back.
    std::size_t chunk_bytes;
    std::size_t row;
};

class NumpyVoices : public ::testing::TestWithParam<RowCase> {};

TEST_P(NumpyVoices, RowOfTheChunkLength) {
    const RowCase& c = GetParam();
    auto row = read_style_row(kArchives + "/" + c.archive, kVoiceIds[c.voice], c.chunk_bytes);
    ASSERT_OK(row);
    EXPECT_EQ(*row, expected_row(c.voice, c.row));
}

// The row follows the chunk length and is capped at 399. Lengths 400 and 5000 both give row 399,
// and length 0 gives row 0. This holds for both stored and deflated archives.
INSTANTIATE_TEST_SUITE_P(
    SavezAndSavezCompressed, NumpyVoices,
    ::testing::Values(RowCase{"voices_stored.npz", 0, 17, 17}, RowCase{"voices_stored.npz", 7, 0, 0},
                      RowCase{"voices_stored.npz", 5, 399, 399}, RowCase{"voices_stored.npz", 3, 400, 399},
                      RowCase{"voices_deflated.npz", 0, 17, 17}, RowCase{"voices_deflated.npz", 6, 250, 250},
                      RowCase{"voices_deflated.npz", 7, 5000, 399}));

// Each step's failure, with the exact text the caller sees.
struct FailureCase {
    const char* label;
    // The path is built only when the test runs, so scratch files land in that test's own folder.
    std::string (*make)();  // the path to read
    const char* voice;
    std::string text;
};

std::string in_archives(const char* name) { return kArchives + "/" + name; }

std::string write_scratch(const Bytes& bytes) {
    // Each call overwrites the same voices.npz inside the current test's folder.
    std::string path = scratch("voices.npz");
    fx::write_file(path, bytes);
    return path;
}

// An archive of one member named expr-voice-2-f.npy holding `content`.
std::string one_voice(const Bytes& content) {
    fx::ZipWriter writer;
    // The member is stored uncompressed.
    writer.add(fx::stored_member("expr-voice-2-f.npy", content));
    return write_scratch(writer.finish());
}

class StageFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(StageFailures, GiveTheStepsText) {
    // Only the error text is checked; the chunk length of 10 plays no part in any of these
    // failures.
    auto row = read_style_row(GetParam().make(), GetParam().voice, 10);
    ASSERT_FALSE(row);
    EXPECT_EQ(row.error(), GetParam().text);
}

// Failures to open the file carry "Cannot open voices.npz". A missing end record gives "zip
// error". Encrypted members, an unaccepted method and a broken local header make the member count
// as absent, giving "not in voices.npz". A CRC or Deflate failure while reading the chosen member
// gives "Read error". Bad .npy content gives its own text with no prefix.
INSTANTIATE_TEST_SUITE_P(
    Steps, StageFailures,
    ::testing::Values(
        FailureCase{"missing_file", [] { return in_archives("no-such-voices.npz"); }, "expr-voice-2-f",
                    "Cannot open voices.npz: " + kMissingFileText},
        FailureCase{"folder", [] { return kArchives; }, "expr-voice-2-f", "Cannot open voices.npz: " + kFolderText},
        FailureCase{"not_an_archive", [] { return in_archives("payload.bin"); }, "expr-voice-2-f",
                    "zip error: not a zip archive (no end of central directory record)"},
        FailureCase{"truncated_archive",
                    [] {
                        Bytes b = fx::read_file(in_archives("voices_deflated.npz"));
                        // Cutting the last 100 bytes removes the end of central directory record,
                        // which a zip archive keeps at its very end.
                        b.resize(b.size() - 100);
                        return write_scratch(b);
                    },
                    "expr-voice-2-f", "zip error: not a zip archive (no end of central directory record)"},
        FailureCase{"unknown_voice", [] { return in_archives("voices_stored.npz"); }, "expr-voice-9-x",
                    "Voice 'expr-voice-9-x' not in voices.npz"},
        FailureCase{"voice_id_case_differs", [] { return in_archives("voices_stored.npz"); }, "Expr-voice-2-f",
                    "Voice 'Expr-voice-2-f' not in voices.npz"},
        FailureCase{"zipcrypto_by_zip", [] { return in_archives("encrypted_zip.npz"); }, "expr-voice-2-f",
                    "Voice 'expr-voice-2-f' not in voices.npz"},
        FailureCase{"zipcrypto_by_7z", [] { return in_archives("encrypted_7z.npz"); }, "expr-voice-2-f",
                    "Voice 'expr-voice-2-f' not in voices.npz"},
        FailureCase{"aes_by_7z", [] { return in_archives("encrypted_7z_aes.npz"); }, "expr-voice-2-f",
                    "Voice 'expr-voice-2-f' not in voices.npz"},
        FailureCase{"unknown_method",
                    [] {
                        fx::ZipWriter writer;
                        auto member = fx::stored_member("expr-voice-2-f.npy", fx::npy_bytes("(1, 1)", {1}));
                        // The member is written with a method number the reader does not accept,
                        // so it is treated as if it were not there.
                        member.method = 97;
                        writer.add(member);
                        return write_scratch(writer.finish());
                    },
                    "expr-voice-2-f", "Voice 'expr-voice-2-f' not in voices.npz"},
        FailureCase{"damaged_local_header",
                    [] {
                        Bytes b = fx::read_file(in_archives("voices_stored.npz"));
                        // This spoils the local header signature at offset 0 while leaving the
                        // central directory intact.
                        b[0] = 'X';  // the first member's local header comes first
                        return write_scratch(b);
                    },
                    "expr-voice-2-f", "Voice 'expr-voice-2-f' not in voices.npz"},
        FailureCase{"crc_mismatch",
                    [] {
                        Bytes b = fx::read_file(in_archives("voices_stored.npz"));
                        // Flipping one bit leaves every size and header intact, so only the CRC-32
                        // check can catch it.
                        b[2000] ^= 0x40;  // inside the first member's data
                        return write_scratch(b);
                    },
                    "expr-voice-2-f", "Read error: CRC-32 mismatch in member 'expr-voice-2-f.npy'"},
        FailureCase{"damaged_deflate_data",
                    [] {
                        Bytes b = fx::read_file(in_archives("voices_deflated.npz"));
                        // The first member's data follow its local header's name and extra field.
                        std::size_t data = 30 + (b[26] | (b[27] << 8)) + (b[28] | (b[29] << 8));
                        b[data] = 0x07;  // last block, block type 3
                        return write_scratch(b);
                    },
                    "expr-voice-2-f",
                    "Read error: member 'expr-voice-2-f.npy': Deflate data are damaged: invalid block type"},
        FailureCase{"not_npy", [] { return one_voice(fx::to_bytes("plain text, long enough")); }, "expr-voice-2-f",
                    "Not a valid .npy file"},
        FailureCase{"one_dimensional", [] { return one_voice(fx::npy_bytes("(510,)", std::vector<float>(510))); },
                    "expr-voice-2-f", "Expected 2D, got 1D"},
        FailureCase{"rows_past_data", [] { return one_voice(fx::npy_bytes("(400, 4)", std::vector<float>(40))); },
                    "expr-voice-2-f", "NPY data truncated"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(VoiceStyle, ZstandardMemberReads) {
    // The value at index i is 0.25 * i. With 4 columns, row 2 covers indices 8 to 11, which gives
    // 2.0 to 2.75.
    std::vector<float> values(6 * 4);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = 0.25f * static_cast<float>(i);
    Bytes content = fx::npy_bytes("(6, 4)", values);
    fx::ZipWriter writer;
    // The member carries a ready-made Zstandard stream of the same content, and reading it must
    // give that content back.
    writer.add(fx::zstd_member("expr-voice-3-m.npy", content, fx::zstd_stream(content)));
    std::string path = write_scratch(writer.finish());
    auto row = read_style_row(path, "expr-voice-3-m", 2);
    ASSERT_OK(row);
    EXPECT_EQ(*row, (std::vector<float>{2.0f, 2.25f, 2.5f, 2.75f}));
}

// Nothing is kept between chunks: the file is read anew every time.
TEST(VoiceStyle, ChangeOnDiskShowsAtTheNextRead) {
    std::string path = one_voice(fx::npy_bytes("(1, 2)", {1, 2}));
    auto first = read_style_row(path, "expr-voice-2-f", 0);
    ASSERT_OK(first);
    EXPECT_EQ(*first, (std::vector<float>{1, 2}));

    fx::ZipWriter writer;
    // The second archive replaces the first at the same path and uses Deflate instead of storing.
    writer.add(fx::deflated_member("expr-voice-2-f.npy", fx::npy_bytes("(1, 2)", {3, 4})));
    fx::write_file(path, writer.finish());
    auto second = read_style_row(path, "expr-voice-2-f", 0);
    ASSERT_OK(second);
    EXPECT_EQ(*second, (std::vector<float>{3, 4}));

    // Once the file is removed, the next read fails with the missing-file text, which shows that
    // no earlier result is reused.
    std::filesystem::remove(path);
    auto third = read_style_row(path, "expr-voice-2-f", 0);
    ASSERT_FALSE(third);
    EXPECT_EQ(third.error(), "Cannot open voices.npz: " + kMissingFileText);
}

}  // namespace
}  // namespace vonta::tts

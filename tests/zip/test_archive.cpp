// The archive reader against archives of real tools, and against archives
// written here and then damaged one field at a time.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <lzma.h>

#include <cstring>
#include <string>

#include "platform/platform.h"
#include "support/result_assert.h"
#include "zip/source.h"
#include "zip/zip.h"
#include "zip/zip_writer.h"

namespace vonta::zip {
namespace {

using ::testing::HasSubstr;
using vonta::zip_fixture::Bytes;

// Directory of the fixture archives, fixed at build time; every fixture path is formed as
// kArchives + "/" + file.
const std::string kArchives = VONTA_TEST_ARCHIVES_DIR;

// Read on the first call and kept for the whole run; each tool-written fixture member and most
// written archives must decode to exactly these bytes.
const Bytes& payload() {
    static const Bytes bytes = vonta::zip_fixture::read_file(kArchives + "/payload.bin");
    return bytes;
}

// Opens, locates and reads in one go; the failing step's text otherwise,
// prefixed by the step so that tests can tell the steps apart.
Result<Bytes> read_member(const Source& source, std::string_view name) {
    // Every failure carries "open: ", "locate: " or "read: " in front of the reader's text, so the
    // fault tests can assert which stage refused the archive.
    auto archive = Archive::open(source);
    if (!archive) return fail("open: " + archive.error());
    auto member = archive->locate(name);
    if (!member) return fail("locate: " + member.error());
    auto content = archive->read(*member);
    if (!content) return fail("read: " + content.error());
    return std::move(*content);
}

// The MemorySource lives only until this call returns, and the archive opened inside read_member
// does not outlive it.
Result<Bytes> read_member(const Bytes& archive, std::string_view name) {
    MemorySource source(archive);
    return read_member(source, name);
}

// A fixture that cannot be opened fails with "file: ", a prefix apart from the three archive
// stages.
Result<Bytes> read_file_member(const std::string& file, std::string_view name) {
    auto source = FileSource::open(kArchives + "/" + file);
    if (!source) return fail("file: " + source.error());
    return read_member(*source, name);
}

// One fixture member: the archive file, the member's name and the compression method number its
// directory entry must record.
struct ToolCase {
    const char* file;
    const char* member;
    std::uint16_t method;
};

class ToolArchives : public ::testing::TestWithParam<ToolCase> {};

TEST_P(ToolArchives, MemberReadsBackAsWritten) {
    const ToolCase& c = GetParam();
    auto source = FileSource::open(kArchives + "/" + c.file);
    ASSERT_OK(source);
    auto archive = Archive::open(*source);
    ASSERT_OK(archive);
    auto member = archive->locate(c.member);
    ASSERT_OK(member);
    // The recorded method is checked before decoding, so a fixture written with another method
    // than expected fails even if its content reads back.
    EXPECT_EQ(member->entry->method, c.method);
    auto content = archive->read(*member);
    ASSERT_OK(content);
    // Compared with == and reported by size only, so a mismatch does not print the whole payload.
    EXPECT_TRUE(*content == payload()) << "content differs, " << content->size() << " bytes";
}

// Nine cases cover stored, Deflate, bzip2, LZMA, Deflate64 and XZ members, plus one zip64 archive
// whose member is Deflate.
INSTANTIATE_TEST_SUITE_P(EveryMethod, ToolArchives,
                         ::testing::Values(ToolCase{"python_methods.zip", "stored.bin", kStored},
                                           ToolCase{"python_methods.zip", "deflate.bin", kDeflate},
                                           ToolCase{"python_methods.zip", "bzip2.bin", kBzip2},
                                           ToolCase{"python_methods.zip", "lzma.bin", kLzma},
                                           ToolCase{"7z_deflate64.zip", "payload.bin", kDeflate64},
                                           ToolCase{"7z_bzip2.zip", "payload.bin", kBzip2},
                                           ToolCase{"7z_lzma.zip", "payload.bin", kLzma},
                                           ToolCase{"7z_xz.zip", "payload.bin", kXz},
                                           ToolCase{"zip64_forced.zip", "payload.bin", kDeflate}));

// A member of zero length must read as an empty result, not as a failure.
TEST(ToolArchives, EmptyMemberReadsAsNothing) {
    auto content = read_file_member("python_methods.zip", "empty.bin");
    ASSERT_OK(content);
    EXPECT_TRUE(content->empty());
}

// Both fixtures must list eight entries in directory order, the first being expr-voice-2-f.npy,
// whether stored or deflated.
TEST(ToolArchives, NumpyArchivesListEveryVoiceByExactName) {
    for (const char* file : {"voices_stored.npz", "voices_deflated.npz"}) {
        auto source = FileSource::open(kArchives + "/" + file);
        ASSERT_OK(source);
        auto archive = Archive::open(*source);
        ASSERT_OK(archive);
        ASSERT_EQ(archive->entries().size(), 8u) << file;
        EXPECT_EQ(archive->entries()[0].name, "expr-voice-2-f.npy");
        EXPECT_OK(archive->locate("expr-voice-5-m.npy")) << file;
        // Names match exactly: no case folding, no suffix added.
        EXPECT_FALSE(archive->locate("EXPR-voice-5-m.npy")) << file;
        EXPECT_FALSE(archive->locate("expr-voice-5-m")) << file;
    }
}

// On Windows the expected text comes from platform::error_text(2), so the test holds whatever
// language the system reports in; elsewhere the text is fixed.
TEST(FileSource, MissingFileGivesTheSystemsText) {
    auto source = FileSource::open(kArchives + "/no-such.zip");
    ASSERT_FALSE(source);
#ifdef _WIN32
    EXPECT_EQ(source.error(), platform::error_text(2));  // ERROR_FILE_NOT_FOUND, in the system's words
#else
    EXPECT_EQ(source.error(), "No such file or directory (os error 2)");
#endif
}

// Zstandard members: no packaged tool writes them, so libzstd packs the data
// and the zip headers are written here.
struct ZstdCase {
    const char* label;
    // Turns the payload into the compressed bytes of the member; the declared sizes and CRC come
    // from the uncompressed content.
    Bytes (*pack)(const Bytes&);
};

class ZstandardMembers : public ::testing::TestWithParam<ZstdCase> {};

TEST_P(ZstandardMembers, DecodeToTheOriginal) {
    const Bytes& content = payload();
    vonta::zip_fixture::ZipWriter writer;
    writer.add(vonta::zip_fixture::zstd_member("z.bin", content, GetParam().pack(content)));
    auto read = read_member(writer.finish(), "z.bin");
    ASSERT_OK(read);
    EXPECT_TRUE(*read == content);
}

INSTANTIATE_TEST_SUITE_P(
    FrameKinds, ZstandardMembers,
    ::testing::Values(ZstdCase{"sized_frame", [](const Bytes& b) { return vonta::zip_fixture::zstd_frame(b, 19); }},
                      ZstdCase{"streamed_frame", [](const Bytes& b) { return vonta::zip_fixture::zstd_stream(b); }},
                      ZstdCase{"two_frames",
                               [](const Bytes& b) {
                                   // Splits at byte 1000, so the payload must be at least that
                                   // long; the reader has to go on past the end of the first frame
                                   // to produce the rest.
                                   Bytes first(b.begin(), b.begin() + 1000), second(b.begin() + 1000, b.end());
                                   Bytes packed = vonta::zip_fixture::zstd_frame(first);
                                   Bytes tail = vonta::zip_fixture::zstd_stream(second);
                                   packed.insert(packed.end(), tail.begin(), tail.end());
                                   return packed;
                               }}),
    [](const auto& info) { return std::string(info.param.label); });

// Deflate64 shares Deflate's stored and fixed-code blocks; zlib output that
// avoids the codes the two formats read differently decodes under either.
TEST(Deflate64, StoredAndFixedCodeBlocksOfZlibDecode) {
    // Words in a pseudo-random order: repeats stay far shorter than 258
    // bytes, the one length whose code the two formats read differently.
    static const char* const kWords[] = {"style ", "vector ", "row ", "voice ", "zip ", "member ", "of ", "the "};
    // The state advances by a fixed linear congruential step from a fixed seed, so the text is the
    // same on every run; bits 16 and up pick one of the eight words.
    std::string words;
    std::uint32_t state = 12345;
    for (int i = 0; i < 20000; ++i) {
        state = state * 1103515245u + 12345u;
        words += kWords[(state >> 16) % 8];
    }
    Bytes text = vonta::zip_fixture::to_bytes(words);
    // Strategy 0 uses level 0, where zlib writes only stored blocks; strategy 1 uses level 6 with
    // Z_FIXED, which writes only fixed-code blocks.
    for (int level_strategy : {0, 1}) {
        z_stream s{};
        // Negative window bits make zlib write raw Deflate without its own header and checksum, as
        // a zip member's data are stored.
        ASSERT_EQ(deflateInit2(&s, level_strategy == 0 ? 0 : 6, Z_DEFLATED, -MAX_WBITS, 8,
                               level_strategy == 0 ? Z_DEFAULT_STRATEGY : Z_FIXED),
                  Z_OK);
        // deflateBound sizes the buffer so that one Z_FINISH call can end the stream, which is why
        // anything but Z_STREAM_END is a failure.
        Bytes packed(deflateBound(&s, text.size()));
        s.next_in = text.data();
        s.avail_in = static_cast<uInt>(text.size());
        s.next_out = packed.data();
        s.avail_out = static_cast<uInt>(packed.size());
        ASSERT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
        packed.resize(s.total_out);
        deflateEnd(&s);
        vonta::zip_fixture::ZipWriter writer;
        // The zlib output is declared as a Deflate64 member, so the Deflate64 decoder is the one
        // that must read it back.
        writer.add({"d.bin", kDeflate64, packed, vonta::zip_fixture::crc_of(text), text.size(), 0});
        auto read = read_member(writer.finish(), "d.bin");
        ASSERT_OK(read) << "strategy " << level_strategy;
        EXPECT_TRUE(*read == text) << "strategy " << level_strategy;
    }
}

// Where the central directory record of the named member starts (0: none).
std::size_t central_record_of(const Bytes& archive, std::string_view name) {
    // Scans every offset for the central record signature followed by the name at offset 46, the
    // end of the record's fixed part; the bound keeps the name comparison inside the buffer, and 0
    // doubles as "not found", which callers assert against.
    for (std::size_t at = 0; at + 46 + name.size() <= archive.size(); ++at)
        if (archive[at] == 'P' && archive[at + 1] == 'K' && archive[at + 2] == 1 && archive[at + 3] == 2 &&
            std::string_view(reinterpret_cast<const char*>(&archive[at + 46]), name.size()) == name)
            return at;
    return 0;
}

// A member cut short at any point fails to read and never reads on.
TEST(Damage, TruncatedMemberDataFailAtEveryCut) {
    // Each fixture is damaged member by member, so every compression method in these archives
    // meets a cut.
    for (const char* file : {"7z_deflate64.zip", "python_methods.zip", "7z_bzip2.zip", "7z_lzma.zip", "7z_xz.zip"}) {
        Bytes original = vonta::zip_fixture::read_file(kArchives + "/" + file);
        MemorySource source(original);
        auto archive = Archive::open(source);
        ASSERT_OK(archive);
        for (const Entry& entry : archive->entries()) {
            // A member with no compressed bytes cannot be cut shorter.
            if (entry.compressed_size == 0) continue;
            auto member = archive->locate(entry.name);
            ASSERT_OK(member);
            for (std::uint64_t cut :
                 {entry.compressed_size / 7, entry.compressed_size / 2, entry.compressed_size - 1}) {
                // A fresh copy for each cut, so exactly one field differs from the fixture.
                Bytes damaged = original;
                // The compressed size shrinks; the bytes past it are no longer the member's.
                std::size_t central = central_record_of(damaged, entry.name);
                ASSERT_NE(central, 0u);
                // Offset 20 of the central record is the compressed size; the archive still opens
                // and locates, so the failure has to come from decoding too few bytes.
                vonta::zip_fixture::patch32(damaged, central + 20, static_cast<std::uint32_t>(cut));
                auto read = read_member(damaged, entry.name);
                ASSERT_FALSE(read) << file << " " << entry.name << " cut at " << cut;
                EXPECT_THAT(read.error(), HasSubstr("read: ")) << read.error();
            }
        }
    }
}

struct SizeLieCase {
    const char* file;
    const char* member;
    const char* text;
};

// The wording shared by the decoders that detect output beyond the declared size themselves.
constexpr const char* kExpands = "expands beyond its declared size of 1000 bytes";

class DeclaredSizeTooSmall : public ::testing::TestWithParam<SizeLieCase> {};

// A member that decodes to far more than it declares is refused by every
// decoder; the output stops at the declared size.
TEST_P(DeclaredSizeTooSmall, ReadFails) {
    Bytes archive = vonta::zip_fixture::read_file(kArchives + "/" + GetParam().file);
    std::size_t record = central_record_of(archive, GetParam().member);
    ASSERT_NE(record, 0u);
    // Offset 24 of the central record is the uncompressed size, lowered to 1000, below the
    // payload's length.
    vonta::zip_fixture::patch32(archive, record + 24, 1000);
    auto read = read_member(archive, GetParam().member);
    ASSERT_FALSE(read);
    EXPECT_THAT(read.error(), HasSubstr(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(EveryMethod, DeclaredSizeTooSmall,
                         ::testing::Values(SizeLieCase{"python_methods.zip", "deflate.bin", kExpands},
                                           SizeLieCase{"python_methods.zip", "bzip2.bin", kExpands},
                                           // The LZMA decoder stops at the declared size and
                                           // finds no end marker there.
                                           SizeLieCase{"python_methods.zip", "lzma.bin", "LZMA data are damaged"},
                                           SizeLieCase{"7z_lzma.zip", "payload.bin", "LZMA data are damaged"},
                                           SizeLieCase{"7z_deflate64.zip", "payload.bin", kExpands},
                                           SizeLieCase{"7z_xz.zip", "payload.bin", kExpands}));

// Only the member's declared size is lowered, so the limit must come from the reader comparing the
// output with that size.
TEST(Damage, ZstandardMemberLargerThanDeclaredFails) {
    const Bytes& content = payload();
    auto member = vonta::zip_fixture::zstd_member("z.bin", content, vonta::zip_fixture::zstd_stream(content));
    member.size = 1000;
    vonta::zip_fixture::ZipWriter writer;
    writer.add(member);
    auto read = read_member(writer.finish(), "z.bin");
    ASSERT_FALSE(read);
    EXPECT_THAT(read.error(), HasSubstr("expands beyond its declared size of 1000 bytes"));
}

// Failures of a member that the archive lists but whose bytes lie or are
// damaged: each is a read failure with its own description.
struct ReadFault {
    const char* label;
    void (*damage)(Bytes& archive, const vonta::zip_fixture::ZipWriter& writer);
    const char* text;
};

class ReadFaults : public ::testing::TestWithParam<ReadFault> {};

TEST_P(ReadFaults, GiveTheirDescription) {
    // 5000 bytes of 'x' plus "tail" make 5004 bytes, the count the deflate_declares_more case
    // expects in its text.
    Bytes content = vonta::zip_fixture::to_bytes(std::string(5000, 'x') + "tail");
    vonta::zip_fixture::ZipWriter writer;
    writer.add(vonta::zip_fixture::stored_member("s.bin", content));
    writer.add(vonta::zip_fixture::deflated_member("d.bin", content));
    Bytes archive = writer.finish();
    // The damage runs after finish(), using the offsets the writer recorded for each member.
    GetParam().damage(archive, writer);
    auto s = read_member(archive, "s.bin");
    auto d = read_member(archive, "d.bin");
    // A label starting with "stored" checks s.bin and any other checks d.bin; the other member is
    // read too, but its result is not checked.
    const Result<Bytes>& hit = std::string(GetParam().label).starts_with("stored") ? s : d;
    ASSERT_FALSE(hit);
    EXPECT_THAT(hit.error(), HasSubstr(GetParam().text));
    EXPECT_THAT(hit.error(), ::testing::StartsWith("read: "));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadFaults,
    ::testing::Values(
        ReadFault{"stored_crc_mismatch", [](Bytes& a, const auto& w) { a[w.positions(0).data + 17] ^= 1; },
                  "CRC-32 mismatch in member 's.bin'"},
        ReadFault{
            "deflate_crc_mismatch",
            [](Bytes& a, const auto& w) { vonta::zip_fixture::patch32(a, w.positions(1).central + 16, 0x12345678); },
            "CRC-32 mismatch in member 'd.bin'"},
        ReadFault{"stored_size_past_directory",
                  [](Bytes& a, const auto& w) {
                      // Both sizes get the same value, so the stored member passes the equal-sizes
                      // check and fails only because that many bytes do not fit before the central
                      // directory.
                      vonta::zip_fixture::patch32(a, w.positions(0).central + 20, 0x7FFFFFF0);
                      vonta::zip_fixture::patch32(a, w.positions(0).central + 24, 0x7FFFFFF0);
                  },
                  "more than lie before the central directory"},
        ReadFault{"stored_sizes_differ",
                  [](Bytes& a, const auto& w) { vonta::zip_fixture::patch32(a, w.positions(0).central + 24, 10); },
                  "gives different compressed and uncompressed sizes"},
        ReadFault{
            "deflate_declares_more",
            [](Bytes& a, const auto& w) { vonta::zip_fixture::patch32(a, w.positions(1).central + 24, 0xFFFFFFF0); },
            "holds 5004 bytes, not the 4294967280 it declares"},
        ReadFault{"deflate_damaged", [](Bytes& a, const auto& w) { a[w.positions(1).data] = 0xFF; },
                  "Deflate data are damaged"}),
    [](const auto& info) { return std::string(info.param.label); });

// Lookup failures: the archive opens, but the named member is not readable.
struct LookupFault {
    const char* label;
    void (*damage)(Bytes& archive, const vonta::zip_fixture::ZipWriter& writer);
    const char* name;
    const char* text;
};

class LookupFaults : public ::testing::TestWithParam<LookupFault> {};

TEST_P(LookupFaults, FailAtLocate) {
    // Both members hold the same bytes; each case damages or looks up the second one, or names one
    // that does not exist.
    Bytes content = vonta::zip_fixture::to_bytes("some voice data");
    vonta::zip_fixture::ZipWriter writer;
    writer.add(vonta::zip_fixture::stored_member("a.npy", content));
    writer.add(vonta::zip_fixture::stored_member("b.npy", content));
    Bytes archive = writer.finish();
    GetParam().damage(archive, writer);
    auto read = read_member(archive, GetParam().name);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), std::string("locate: ") + GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LookupFaults,
    ::testing::Values(
        LookupFault{"missing", [](Bytes&, const auto&) {}, "c.npy", "no member named 'c.npy'"},
        LookupFault{"case_differs", [](Bytes&, const auto&) {}, "A.npy", "no member named 'A.npy'"},
        LookupFault{"encrypted_flag",
                    [](Bytes& a, const auto& w) { vonta::zip_fixture::patch16(a, w.positions(1).central + 8, 1); },
                    "b.npy", "member 'b.npy' is encrypted"},
        LookupFault{"unknown_method",
                    [](Bytes& a, const auto& w) { vonta::zip_fixture::patch16(a, w.positions(1).central + 10, 98); },
                    "b.npy", "member 'b.npy' uses compression method 98, which this reader lacks"},
        LookupFault{"bad_local_signature", [](Bytes& a, const auto& w) { a[w.positions(1).local] = 'Q'; }, "b.npy",
                    "member 'b.npy' has a damaged local header"},
        LookupFault{"local_name_differs", [](Bytes& a, const auto& w) { a[w.positions(1).local + 30] = 'x'; }, "b.npy",
                    "member 'b.npy' has a damaged local header"},
        LookupFault{
            "local_offset_past_directory",
            [](Bytes& a, const auto& w) { vonta::zip_fixture::patch32(a, w.positions(1).central + 42, 0xFFFFFF00); },
            "b.npy", "member 'b.npy' has a damaged local header"},
        LookupFault{"local_extra_past_directory",
                    [](Bytes& a, const auto& w) { vonta::zip_fixture::patch16(a, w.positions(1).local + 28, 0xFFFF); },
                    "b.npy", "member 'b.npy' has a damaged local header"}),
    [](const auto& info) { return std::string(info.param.label); });

// Encrypted members written by real tools are refused at lookup, before any decoding.
TEST(LookupFaults, EncryptedMembersOfRealToolsAreRefused) {
    for (const char* file : {"encrypted_zip.npz", "encrypted_7z.npz", "encrypted_7z_aes.npz"}) {
        auto read = read_file_member(file, "expr-voice-2-f.npy");
        ASSERT_FALSE(read) << file;
        EXPECT_EQ(read.error(), "locate: member 'expr-voice-2-f.npy' is encrypted") << file;
    }
}

// Archives that do not open.
struct OpenFault {
    const char* label;
    Bytes (*make)();
    const char* text;
};

// The damage is applied after finish(), with the writer's recorded offsets; zip64 makes the writer
// emit the zip64 records the zip64 cases damage.
Bytes two_member_archive(bool zip64, void (*damage)(Bytes&, const vonta::zip_fixture::ZipWriter&)) {
    vonta::zip_fixture::ZipWriter writer(zip64);
    writer.add(vonta::zip_fixture::stored_member("a.npy", vonta::zip_fixture::to_bytes("first")));
    writer.add(vonta::zip_fixture::deflated_member("b.npy", vonta::zip_fixture::to_bytes("second member")));
    Bytes archive = writer.finish();
    damage(archive, writer);
    return archive;
}

class OpenFaults : public ::testing::TestWithParam<OpenFault> {};

TEST_P(OpenFaults, FailAtOpen) {
    auto read = read_member(GetParam().make(), "a.npy");
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), std::string("open: ") + GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenFaults,
    ::testing::Values(
        OpenFault{"empty", [] { return Bytes{}; }, "not a zip archive (no end of central directory record)"},
        OpenFault{"text", [] { return vonta::zip_fixture::to_bytes(std::string(3000, 't')); },
                  "not a zip archive (no end of central directory record)"},
        OpenFault{"truncated_tool_archive",
                  [] {
                      // Halving the file removes the end record at its tail, leaving data with no
                      // record to find.
                      Bytes b = vonta::zip_fixture::read_file(kArchives + "/python_methods.zip");
                      b.resize(b.size() / 2);
                      return b;
                  },
                  "not a zip archive (no end of central directory record)"},
        OpenFault{"comment_past_end",
                  [] {
                      return two_member_archive(false, [](Bytes& a, const auto& w) {
                          // Offset 20 of the end record is the comment length; 5 bytes are claimed
                          // but none follow, so the record no longer fits the file and is not
                          // accepted.
                          vonta::zip_fixture::patch16(a, w.end_record() + 20, 5);
                      });
                  },
                  "not a zip archive (no end of central directory record)"},
        OpenFault{"directory_offset_lies",
                  [] {
                      return two_member_archive(false, [](Bytes& a, const auto& w) {
                          // Offset 16 of the end record is the directory's offset, moved past the
                          // end of the file.
                          vonta::zip_fixture::patch32(a, w.end_record() + 16, 0xFFFFFF00);
                      });
                  },
                  "central directory lies outside the file"},
        OpenFault{"directory_size_lies",
                  [] {
                      return two_member_archive(false, [](Bytes& a, const auto& w) {
                          // Offset 12 is the directory's size; 0x10000 bytes reach past the end of
                          // this small archive.
                          vonta::zip_fixture::patch32(a, w.end_record() + 12, 0x10000);
                      });
                  },
                  "central directory lies outside the file"},
        OpenFault{"entry_count_lies",
                  [] {
                      return two_member_archive(false, [](Bytes& a, const auto& w) {
                          // Offsets 8 and 10 are the entry counts on this disk and in total; both
                          // are raised to 60000 so only the directory's length can refute them.
                          vonta::zip_fixture::patch16(a, w.end_record() + 8, 60000);
                          vonta::zip_fixture::patch16(a, w.end_record() + 10, 60000);
                      });
                  },
                  "central directory is too short for its 60000 entries"},
        OpenFault{"several_disks",
                  [] {
                      return two_member_archive(false, [](Bytes& a, const auto& w) {
                          // Offset 4 of the end record is the disk number, so 1 marks a multi-disk
                          // archive.
                          vonta::zip_fixture::patch16(a, w.end_record() + 4, 1);
                      });
                  },
                  "archives spanning several disks are not supported"},
        OpenFault{"record_name_past_directory",
                  [] {
                      return two_member_archive(false, [](Bytes& a, const auto& w) {
                          // Offset 28 of the second central record is its name length; 0x4000 runs
                          // the record past the directory.
                          vonta::zip_fixture::patch16(a, w.positions(1).central + 28, 0x4000);
                      });
                  },
                  "central directory entry 1 runs past the directory's end"},
        OpenFault{
            "record_signature_damaged",
            [] { return two_member_archive(false, [](Bytes& a, const auto& w) { a[w.positions(0).central] = 'X'; }); },
            "central directory entry 0 is damaged"},
        OpenFault{"zip64_directory_offset_overflows",
                  [] {
                      return two_member_archive(true, [](Bytes& a, const auto& w) {
                          // Offset 48 of the zip64 end record is the directory's 64-bit offset; a
                          // value this close to 2^64 must be refused as outside the file rather
                          // than wrapping around when the size is added.
                          vonta::zip_fixture::patch64(a, w.zip64_end_record() + 48, 0xFFFFFFFFFFFFFFF0ull);
                      });
                  },
                  "central directory lies outside the file"},
        OpenFault{"zip64_entry_count_huge",
                  [] {
                      return two_member_archive(true, [](Bytes& a, const auto& w) {
                          // Offset 32 is the total entry count, 2^62, which the error text prints
                          // in full.
                          vonta::zip_fixture::patch64(a, w.zip64_end_record() + 32, 0x4000000000000000ull);
                      });
                  },
                  "central directory is too short for its 4611686018427387904 entries"},
        OpenFault{"zip64_record_offset_past_end",
                  [] {
                      return two_member_archive(true, [](Bytes& a, const auto& w) {
                          // Offset 8 of the zip64 locator gives where the zip64 end record lies,
                          // moved past the end of the file.
                          vonta::zip_fixture::patch64(a, w.zip64_locator() + 8, 0xFFFFFFFFFFFFFF00ull);
                      });
                  },
                  "zip64 end of central directory record lies outside the file"},
        OpenFault{
            "zip64_record_damaged",
            [] { return two_member_archive(true, [](Bytes& a, const auto& w) { a[w.zip64_end_record()] = 'X'; }); },
            "zip64 end of central directory record is damaged"},
        OpenFault{"zip64_extra_short",
                  [] {
                      return two_member_archive(true, [](Bytes& a, const auto& w) {
                          // 46 fixed bytes plus the 5-byte name "a.npy" reach the extra field;
                          // after its 2-byte id, the 2-byte data size is set to 16.
                          vonta::zip_fixture::patch16(a, w.positions(0).central + 46 + 5 + 2, 16);
                      });
                  },
                  "zip64 extra field of member 'a.npy' is too short"},
        OpenFault{"zip64_extra_missing",
                  [] {
                      return two_member_archive(true, [](Bytes& a, const auto& w) {
                          // Overwriting the extra field's id with 0x7777 leaves the member's sizes
                          // with no zip64 field to resolve them.
                          vonta::zip_fixture::patch16(a, w.positions(0).central + 46 + 5, 0x7777);
                      });
                  },
                  "member 'a.npy' lacks the zip64 extra field its sizes call for"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Zip64, ArchiveWithEveryZip64FieldReads) {
    // true makes the writer write zip64 fields for every member.
    vonta::zip_fixture::ZipWriter writer(true);
    Bytes content = payload();
    writer.add(vonta::zip_fixture::stored_member("s.bin", content));
    writer.add(vonta::zip_fixture::deflated_member("d.bin", content));
    Bytes archive = writer.finish();
    for (const char* name : {"s.bin", "d.bin"}) {
        auto read = read_member(archive, name);
        ASSERT_OK(read);
        EXPECT_TRUE(*read == content) << name;
    }
}

// The end record is found behind comments of any length, the zip64 locator
// before it included, wherever the comment puts the two.
TEST(ArchiveComment, OfAnyLengthIsSkipped) {
    for (bool zip64 : {false, true}) {
        // Lengths run from none to 65535, the largest a 16-bit comment length can state, including
        // a group close around 1000 bytes.
        for (std::size_t length : {0u, 1u, 980u, 990u, 1002u, 1010u, 5000u, 65535u}) {
            vonta::zip_fixture::ZipWriter writer(zip64);
            Bytes content = vonta::zip_fixture::to_bytes("member with a commented archive");
            writer.add(vonta::zip_fixture::deflated_member("c.bin", content));
            // A comment that itself looks like the start of an end record.
            std::string comment(length, 'c');
            // Comments of four bytes or more begin with a fake end record signature, which the
            // reader must pass over to find the real record.
            if (length >= 4) comment.replace(0, 4, "PK\x05\x06");
            auto read = read_member(writer.finish(comment), "c.bin");
            ASSERT_OK(read) << "zip64 " << zip64 << " comment " << length;
            EXPECT_TRUE(*read == content);
        }
    }
}

TEST(ArchiveComment, BytesAppendedAfterTheArchiveAreTolerated) {
    vonta::zip_fixture::ZipWriter writer;
    Bytes content = vonta::zip_fixture::to_bytes("member of an archive with bytes after it");
    writer.add(vonta::zip_fixture::stored_member("t.bin", content));
    Bytes archive = writer.finish();
    // The 300 trailing bytes are not counted in any comment length, yet the end record must still
    // be found.
    archive.insert(archive.end(), 300, 0xEE);
    auto read = read_member(archive, "t.bin");
    ASSERT_OK(read);
    EXPECT_TRUE(*read == content);
}

TEST(ArchiveComment, OfPythonsZipfileIsSkipped) {
    auto read = read_file_member("python_comment.zip", "payload.bin");
    ASSERT_OK(read);
    EXPECT_TRUE(*read == payload());
}

TEST(Zip64, LyingZip64SizeOfAMemberIsAReadFailure) {
    // Past the extra's 4-byte id and size and the 8-byte uncompressed size lies the 64-bit
    // compressed size of the second member.
    auto archive = two_member_archive(true, [](Bytes& a, const auto& w) {
        // The compressed size in the central zip64 extra field.
        vonta::zip_fixture::patch64(a, w.positions(1).central + 46 + 5 + 4 + 8, 0xFFFFFFFFFFFFFFF0ull);
    });
    auto read = read_member(archive, "b.npy");
    ASSERT_FALSE(read);
    // 0xFFFFFFFFFFFFFFF0 is 18446744073709551600 in the expected text; the archive opens and
    // locates, and the read stage refuses it.
    EXPECT_THAT(read.error(), HasSubstr("read: member 'b.npy' claims 18446744073709551600 compressed bytes"));
}

// Decoders whose window or dictionary the data choose.

// Where the zip LZMA header of the 7-Zip fixture's member begins; 0 when the
// fixture cannot be read.
std::uint64_t lzma_header_offset(const Bytes& archive) {
    // Returns where the member's data begin, which for an LZMA member is where its zip LZMA header
    // starts.
    MemorySource source(archive);
    auto opened = Archive::open(source);
    if (!opened) return 0;
    auto member = opened->locate("payload.bin");
    return member ? member->data_offset : 0;
}

TEST(DecoderLimits, LzmaDictionaryLargerThanTheOutputIsShrunk) {
    Bytes archive = vonta::zip_fixture::read_file(kArchives + "/7z_lzma.zip");
    const std::uint64_t data = lzma_header_offset(archive);
    ASSERT_NE(data, 0u);
    // Properties: lc/lp/pb byte, then the 32-bit dictionary size.
    vonta::zip_fixture::patch32(archive, data + 5, 0xFFFFFFFF);
    auto read = read_member(archive, "payload.bin");
    ASSERT_OK(read);
    EXPECT_TRUE(*read == payload());
}

TEST(DecoderLimits, LzmaDictionaryBeyondTheMemoryCeilingFails) {
    Bytes archive = vonta::zip_fixture::read_file(kArchives + "/7z_lzma.zip");
    const std::uint64_t data = lzma_header_offset(archive);
    ASSERT_NE(data, 0u);
    // A huge declared size no longer shrinks the dictionary below the ceiling.
    vonta::zip_fixture::patch32(archive, data + 5, 0xFFFFFFFF);
    // With the declared size raised to 0xFFFFFFF0, the dictionary is cut to 4294967280 bytes
    // rather than to the payload's size, as the expected text shows, and that exceeds the ceiling.
    vonta::zip_fixture::patch32(archive, central_record_of(archive, "payload.bin") + 24, 0xFFFFFFF0);
    auto read = read_member(archive, "payload.bin");
    ASSERT_FALSE(read);
    EXPECT_THAT(read.error(), HasSubstr("LZMA dictionary of 4294967280 bytes needs more than 128 MiB of memory"));
}

TEST(DecoderLimits, LzmaHeaderWithOtherPropertiesSizeFails) {
    Bytes archive = vonta::zip_fixture::read_file(kArchives + "/7z_lzma.zip");
    const std::uint64_t data = lzma_header_offset(archive);
    ASSERT_NE(data, 0u);
    // Offset 2 is the properties size, changed from 5 to 9.
    vonta::zip_fixture::patch16(archive, data + 2, 9);
    auto read = read_member(archive, "payload.bin");
    ASSERT_FALSE(read);
    EXPECT_THAT(read.error(), HasSubstr("LZMA header gives properties of 9 bytes, not 5"));
}

TEST(DecoderLimits, XzAskingForAHugeDictionaryFails) {
    Bytes archive = vonta::zip_fixture::read_file(kArchives + "/7z_xz.zip");
    MemorySource source(archive);
    auto opened = Archive::open(source);
    ASSERT_OK(opened);
    auto member = opened->locate("payload.bin");
    ASSERT_OK(member);
    // The first block header follows the 12-byte stream header: its size
    // byte, flags, then the LZMA2 filter (id 0x21, one property byte: the
    // dictionary size), padding and its own CRC-32.
    std::size_t block = member->data_offset + 12;
    // The size byte stores the header's length in 4-byte units less one: a byte of 2 means a
    // 12-byte header.
    std::size_t block_size = (archive[block] + 1) * 4;
    // These checks confirm the layout before anything is edited, so a fixture written with other
    // filters fails here instead of being damaged at the wrong place.
    ASSERT_EQ(archive[block + 2], 0x21);
    ASSERT_EQ(archive[block + 3], 1);
    archive[block + 4] = 40;  // 4 GiB - 1
    // The header's CRC-32 is recomputed over everything before it, so the header passes its check
    // and the failure comes from the memory limit, not from damage.
    std::uint32_t crc = lzma_crc32(&archive[block], block_size - 4, 0);
    vonta::zip_fixture::patch32(archive, block + block_size - 4, crc);
    auto read = read_member(archive, "payload.bin");
    ASSERT_FALSE(read);
    EXPECT_THAT(read.error(), HasSubstr("XZ data need more than 128 MiB of memory to decode"));
}

TEST(DecoderLimits, ZstandardFrameAskingForAHugeWindowFails) {
    // Magic, a header with a window descriptor of 2^30 bytes, one raw block of 5 bytes.
    Bytes frame = {0x28, 0xB5, 0x2F, 0xFD, 0x00, (30 - 10) << 3, 0x29, 0x00, 0x00, 'h', 'e', 'l', 'l', 'o'};
    Bytes content = vonta::zip_fixture::to_bytes("hello");
    vonta::zip_fixture::ZipWriter writer;
    writer.add(vonta::zip_fixture::zstd_member("z.bin", content, frame));
    auto read = read_member(writer.finish(), "z.bin");
    ASSERT_FALSE(read);
    EXPECT_THAT(read.error(), HasSubstr("Zstandard data are damaged: Frame requires too much memory for decoding"));

    // The same frame with a window of 2^20 bytes decodes.
    frame[5] = (20 - 10) << 3;
    vonta::zip_fixture::ZipWriter small;
    small.add(vonta::zip_fixture::zstd_member("z.bin", content, frame));
    auto ok = read_member(small.finish(), "z.bin");
    ASSERT_OK(ok);
    EXPECT_TRUE(*ok == content);
}

}  // namespace
}  // namespace vonta::zip

/*
 * Tests how a page request becomes an asset key and then an answer. request_path keeps only the
 * path after the origin. asset_key_for_path normalises and percent-decodes that path.
 * answer_page_request tries candidate keys in a store of Brotli-compressed files and falls back to
 * /index.html. The test data is compressed here with the Brotli encoder and read back through
 * brotli_decompress, which must also refuse truncated, extended, empty and random streams.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/page_assets.h"
#include "shell/page_files.h"
#include "support/result_assert.h"

using vonta::config::PageAssets;
using vonta::config::PageFile;
using vonta::shell::answer_page_request;
using vonta::shell::asset_key_for_path;
using vonta::shell::brotli_decompress;
using vonta::shell::request_path;

namespace {

// Compresses at quality 9 with window exponent 22. The buffer starts at the encoder's worst-case
// bound plus slack, and is shrunk to the size the encoder writes back through `size`. A failed
// encode records a test failure but still returns the buffer.
std::vector<unsigned char> compress(const std::string& text) {
    std::size_t size = BrotliEncoderMaxCompressedSize(text.size()) + 16;
    std::vector<unsigned char> out(size);
    EXPECT_TRUE(BrotliEncoderCompress(9, 22, BROTLI_MODE_GENERIC, text.size(),
                                      reinterpret_cast<const uint8_t*>(text.data()), &size, out.data()));
    out.resize(size);
    return out;
}

// Views a vector's bytes without copying. The span stays valid only while the vector lives and is
// not resized, so every vector it views must outlive the PageFile that holds it.
std::span<const unsigned char> bytes_of(const std::vector<unsigned char>& v) { return {v.data(), v.size()}; }

// An origin with nothing after it gives an empty path, not "/". A query or fragment straight after
// the origin also leaves an empty path. Text with no scheme is already a path, and only its query
// is cut.
TEST(RequestPath, TakesThePathAfterTheOriginWithoutQueryOrFragment) {
    const struct {
        const char* uri;
        const char* path;
    } cases[] = {
        {"vonta://localhost", ""},
        {"vonta://localhost/", "/"},
        {"vonta://localhost/logo.png?v=2", "/logo.png"},
        {"vonta://localhost/logo.png#top", "/logo.png"},
        {"vonta://localhost?x=1", ""},
        {"vonta://localhost/assets/a.js?x#y", "/assets/a.js"},
        {"/plain/path?q", "/plain/path"},
    };
    // Streaming the URI names the failing case, since the table gives no other label.
    for (const auto& c : cases) EXPECT_EQ(request_path(c.uri), c.path) << c.uri;
}

// Empty and "/" both map to the document. Exactly one trailing slash is removed. Percent escapes
// decode with either hex case, and malformed ones stay literal. A missing leading slash is added,
// but a doubled one is kept.
TEST(AssetKey, FollowsTheLookupRulesForPaths) {
    const struct {
        const char* path;
        const char* key;
    } cases[] = {
        {"", "/index.html"},
        {"/", "/index.html"},
        {"/index", "/index"},
        {"/assets", "/assets"},
        {"/logo.png/", "/logo.png"},
        {"/logo.png//", "/logo.png/"},  // only one trailing "/" goes
        {"/%6Cogo.png", "/logo.png"},
        {"/%6cogo.png", "/logo.png"},
        {"/a%20b", "/a b"},
        {"/%E2%9C%93", "/\u2713"},
        {"/%FF", "/\uFFFD"},  // invalid UTF-8 becomes the replacement character
        {"/%zz", "/%zz"},     // not an escape: kept as it is
        {"/%4", "/%4"},
        {"logo.png", "/logo.png"},
        {"//logo.png", "//logo.png"},
    };
    for (const auto& c : cases) EXPECT_EQ(asset_key_for_path(c.path), c.key) << '"' << c.path << '"';
}

// The compressed vectors are declared before `files`, so members are built in that order and each
// vector exists, and stays put, before `files` and `store` take spans of it.
class SmallStore : public ::testing::Test {
protected:
    std::vector<unsigned char> document = compress("<!doctype html><title>doc</title>");
    std::vector<unsigned char> logo = compress(std::string("\x89PNG\r\n\x1a\nlogo", 12));
    std::vector<unsigned char> docs = compress("docs folder page");
    std::vector<unsigned char> script = compress("export const x = 1;");
    // Halving the compressed stream leaves a stream that cannot finish, so /broken.css exists as a
    // key but never decompresses.
    std::vector<unsigned char> broken = [] {
        auto b = compress("a stream that will be cut short, a stream that will be cut short");
        b.resize(b.size() / 2);
        return b;
    }();
    std::vector<PageFile> files = {
        {"/index.html", bytes_of(document)},  {"/logo.png", bytes_of(logo)},
        {"/docs/index.html", bytes_of(docs)}, {"/assets/index-AbCd1234.js", bytes_of(script)},
        {"/broken.css", bytes_of(broken)},
    };
    PageAssets store{files, {}, {}};
};

TEST_F(SmallStore, AnswersEachRequestFromTheFirstCandidateThatDecompresses) {
    const struct {
        const char* uri;
        const char* answered_by;
        const char* content_type;
    } cases[] = {
        {"vonta://localhost", "/index.html", "text/html"},
        {"vonta://localhost/", "/index.html", "text/html"},
        {"vonta://localhost/index", "/index.html", "text/html"},      // key + ".html"
        {"vonta://localhost/docs", "/docs/index.html", "text/html"},  // key + "/index.html"
        {"vonta://localhost/assets", "/index.html", "text/html"},     // the last resort
        {"vonta://localhost/no/such/file.txt", "/index.html", "text/html"},
        {"vonta://localhost/logo.png", "/logo.png", "image/png"},
        {"vonta://localhost/logo.png?size=40", "/logo.png", "image/png"},
        {"vonta://localhost/logo.png#x", "/logo.png", "image/png"},
        {"vonta://localhost/logo.png/", "/logo.png", "image/png"},
        {"vonta://localhost/%6Cogo.png", "/logo.png", "image/png"},
        {"vonta://localhost/Logo.png", "/index.html", "text/html"},  // keys are case-sensitive
        {"vonta://localhost/assets/index-AbCd1234.js", "/assets/index-AbCd1234.js", "text/javascript"},
        {"vonta://localhost/broken.css", "/index.html", "text/html"},  // a bad stream counts as absent
    };
    for (const auto& c : cases) {
        auto answer = answer_page_request(store, c.uri);
        ASSERT_OK(answer) << c.uri;
        EXPECT_EQ(answer->key, c.answered_by) << c.uri;
        EXPECT_EQ(answer->content_type, c.content_type) << c.uri;
    }
    // Checks the decompressed bytes as well, not only which key answered.
    EXPECT_EQ(answer_page_request(store, "vonta://localhost/")->bytes, "<!doctype html><title>doc</title>");
}

// With no /index.html there is no last resort, so a missing file becomes an error, while a key
// that exists still answers.
TEST_F(SmallStore, AStoreWithoutADocumentIsAnError) {
    std::vector<PageFile> only_logo = {{"/logo.png", bytes_of(logo)}};
    PageAssets without_document{only_logo, {}, {}};
    EXPECT_FALSE(answer_page_request(without_document, "vonta://localhost/missing").ok());
    EXPECT_OK(answer_page_request(without_document, "vonta://localhost/logo.png"));
}

// Twenty thousand numbers taken modulo 10007 repeat enough to compress below half their size, so
// the decompressor must produce far more bytes than it reads.
TEST(BrotliStreams, RoundTripAndRejectDamagedStreams) {
    std::string big;
    for (int i = 0; i < 20000; ++i) big += std::to_string(i * 7919 % 10007) + ",";
    const auto packed = compress(big);
    ASSERT_LT(packed.size(), big.size() / 2);  // the buffer has to grow several times
    auto unpacked = brotli_decompress(bytes_of(packed));
    ASSERT_OK(unpacked);
    EXPECT_EQ(*unpacked, big);

    // A stream counts only if it decodes completely with nothing left over. Cutting 3 bytes,
    // adding one byte, an empty span and random bytes must each fail.
    auto truncated = packed;
    truncated.resize(packed.size() - 3);
    EXPECT_FALSE(brotli_decompress(bytes_of(truncated)).ok());
    auto trailing = packed;
    trailing.push_back(0x42);
    EXPECT_FALSE(brotli_decompress(bytes_of(trailing)).ok());
    EXPECT_FALSE(brotli_decompress({}).ok());
    const std::vector<unsigned char> noise = {0xff, 0xff, 0xff, 0xff, 0x00, 0x13};
    EXPECT_FALSE(brotli_decompress(bytes_of(noise)).ok());
}

}  // namespace

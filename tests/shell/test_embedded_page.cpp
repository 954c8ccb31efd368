// The page store that the build embeds: every file decompresses, the
// document names the assets, and the digests match the script.
#include <glib.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "config/page_assets.h"
#include "shell/page_files.h"
#include "support/result_assert.h"

using vonta::config::PageAssets;
using vonta::config::PageFile;
using vonta::shell::answer_page_request;
using vonta::shell::brotli_decompress;

namespace {

// Hashes the bytes with GLib's SHA-256 and base64-encodes the 32-byte digest, which yields 44
// characters with padding. Both the checksum and the GLib string are freed before returning.
std::string sha256_base64(const std::string& bytes) {
    GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(checksum, reinterpret_cast<const guchar*>(bytes.data()), static_cast<gssize>(bytes.size()));
    guint8 digest[32];
    gsize length = sizeof digest;
    g_checksum_get_digest(checksum, digest, &length);
    g_checksum_free(checksum);
    gchar* text = g_base64_encode(digest, length);
    std::string result = text;
    g_free(text);
    return result;
}

TEST(EmbeddedPage, HoldsADocumentItsAssetsAndTheScriptDigests) {
    const PageAssets& assets = vonta::config::PAGE_ASSETS;
    const PageFile* document = assets.find("/index.html");
    ASSERT_NE(document, nullptr);

    std::vector<std::string> scripts;
    for (const PageFile& file : assets.files) {
        auto bytes = brotli_decompress(file.brotli);
        ASSERT_OK(bytes) << file.key;
        const std::string key(file.key);
        // Asset keys must be "/assets/index-", then exactly 8 characters from [A-Za-z0-9_-], then
        // ".js" or ".css".
        if (key.starts_with("/assets/")) {
            EXPECT_TRUE(std::regex_match(key, std::regex("/assets/index-[A-Za-z0-9_-]{8}\\.(js|css)"))) << key;
        }
        if (key.ends_with(".js")) scripts.push_back(*bytes);
        // The document names every asset by its key.
        if (key != "/index.html") {
            // The document is decompressed again for each asset, and its text must contain that
            // asset's key.
            auto doc = brotli_decompress(document->brotli);
            EXPECT_NE(doc->find(key), std::string::npos) << key << " is not named by the document";
        }
    }
    // Scripts and digests are paired by position, so script_digests must follow the order of the
    // .js files in `files`.
    ASSERT_EQ(scripts.size(), assets.script_digests.size());
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        // Each digest is the Content Security Policy hash form: single-quoted "sha256-" followed
        // by the base64 digest.
        EXPECT_EQ(assets.script_digests[i], "'sha256-" + sha256_base64(scripts[i]) + "'");
        EXPECT_EQ(assets.script_digests[i].size(), std::string("'sha256-'").size() + 44);
    }
    EXPECT_TRUE(assets.inline_script_digests.empty());

    // A request for the page root is answered with the HTML document, which holds the element with
    // id "root".
    auto answer = answer_page_request(assets, "vonta://localhost/");
    ASSERT_OK(answer);
    EXPECT_EQ(answer->content_type, "text/html");
    EXPECT_NE(answer->bytes.find("id=\"root\""), std::string::npos);
}

}  // namespace

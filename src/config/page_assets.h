// The page's files as the build embeds them: each a Brotli stream under its
// path key. The store is constant data, so it is ready before any code runs.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace vonta::config {

struct PageFile {
    std::string_view key;  // "/index.html", "/assets/index-XXXXXXXX.js", ...
    std::span<const unsigned char> brotli;
};

struct InlineScriptDigests {
    std::string_view document_key;
    std::span<const std::string_view> digests;
};

struct PageAssets {
    std::span<const PageFile> files;
    // "'sha256-<Base64>'" of each script module, for a content-security
    // policy; the configuration sets none, so it is carried and not used.
    std::span<const std::string_view> script_digests;
    // Digests of documents' inline scripts; the document has none.
    std::span<const InlineScriptDigests> inline_script_digests;

    // The compressed stream stored under `key`, or nullptr.
    const PageFile* find(std::string_view key) const {
        for (const PageFile& file : files) {
            if (file.key == key) return &file;
        }
        return nullptr;
    }
};

// Generated at build time from the page's build output.
extern const PageAssets PAGE_ASSETS;

// The default window icon: 16 x 16 RGBA, rows top to bottom, no header.
inline constexpr std::size_t kWindowIconSide = 16;
inline constexpr std::size_t kWindowIconBytes = kWindowIconSide * kWindowIconSide * 4;
extern const unsigned char kWindowIconRgba[kWindowIconBytes];

}  // namespace vonta::config

// Answers the web view's requests for the program's local origin from the
// embedded page files.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "common/result.h"
#include "config/page_assets.h"

namespace vonta::shell {

// Decodes %XX escapes; the bytes are then read as UTF-8, an invalid sequence
// becoming U+FFFD.
std::string percent_decode(std::string_view text);

// The path part of an address: after "scheme://host", up to the first "?" or
// "#" ("" for the bare origin). An address without "://" is taken as a path.
std::string_view request_path(std::string_view uri);

// The store key for a request path: one trailing "/" dropped, escapes
// decoded, "" -> "index.html", a leading "/" dropped, then "/" prepended.
std::string asset_key_for_path(std::string_view path);

// The content type of a file by its key's extension.
std::string content_type_for_key(std::string_view key);

// One Brotli stream decompressed into a fresh buffer that starts at the
// compressed size.
Result<std::string> brotli_decompress(std::span<const unsigned char> stream);

struct PageAnswer {
    std::string key;  // the file that answered
    std::string bytes;
    std::string content_type;
};

// The key, key + ".html", key + "/index.html", then "/index.html": the first
// that is stored and decompresses. Fails only when none does (a store without
// a document).
Result<PageAnswer> answer_page_request(const config::PageAssets& assets, std::string_view uri);

}  // namespace vonta::shell

/*
 * Serves the embedded page files for the local origin. request_path cuts a request URI down to its
 * path, asset_key_for_path turns that into a store key (decoding it with percent_decode), and
 * answer_page_request looks the key up with fallbacks. brotli_decompress expands the stored bytes,
 * and content_type_for_key names the type by extension. A stored file that fails to decompress is
 * passed over like a missing one.
 */
#include "shell/page_files.h"

#include <brotli/decode.h>

#include <array>

#include "common/hex.h"
#include "common/unicode.h"

namespace vonta::shell {
namespace {

bool ends_with(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

}  // namespace

std::string percent_decode(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A "%" that is too near the end, or is not followed by two hex digits, is copied as a
        // literal "%".
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = hex_digit_value(text[i + 1]), lo = hex_digit_value(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                // "%2F" gives 2*16 + 15 = 47, the "/" byte.
                bytes.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        bytes.push_back(text[i]);
    }
    // Decoded bytes can form invalid UTF-8, so they are repaired before being used as a key or
    // command name.
    return unicode::to_valid_utf8(bytes);
}

std::string_view request_path(std::string_view uri) {
    std::string_view rest = uri;
    if (const auto scheme_end = rest.find("://"); scheme_end != std::string_view::npos) {
        rest.remove_prefix(scheme_end + 3);
        const auto path_start = rest.find_first_of("/?#");
        // With no "/", "?" or "#" after the host, the address is the bare origin and the path is
        // empty.
        rest = path_start == std::string_view::npos ? std::string_view() : rest.substr(path_start);
    }
    return rest.substr(0, rest.find_first_of("?#"));
}

std::string asset_key_for_path(std::string_view path) {
    // "/docs/" becomes key "/docs"; "" and "/" both become "/index.html".
    if (ends_with(path, "/")) path.remove_suffix(1);
    std::string decoded = percent_decode(path);
    if (decoded.empty()) {
        decoded = "index.html";
    } else if (decoded.front() == '/') {
        decoded.erase(0, 1);
    }
    return "/" + decoded;
}

std::string content_type_for_key(std::string_view key) {
    static const std::array<std::pair<std::string_view, std::string_view>, 12> types = {{
        {".html", "text/html"},
        {".js", "text/javascript"},
        {".mjs", "text/javascript"},
        {".css", "text/css"},
        {".png", "image/png"},
        {".svg", "image/svg+xml"},
        {".json", "application/json"},
        {".ico", "image/x-icon"},
        {".jpg", "image/jpeg"},
        {".webp", "image/webp"},
        {".woff2", "font/woff2"},
        {".wasm", "application/wasm"},
    }};
    for (const auto& [extension, type] : types) {
        // The suffix match is case-sensitive, so "A.PNG" gets application/octet-stream.
        if (ends_with(key, extension)) return std::string(type);
    }
    return "application/octet-stream";
}

Result<std::string> brotli_decompress(std::span<const unsigned char> stream) {
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (state == nullptr) return fail("brotli: out of memory");
    // The buffer starts at the compressed size, at least 1 so that doubling an empty buffer still
    // grows it, and doubles whenever it is full.
    std::string out(stream.size() == 0 ? 1 : stream.size(), '\0');
    std::size_t available_in = stream.size();
    const uint8_t* next_in = stream.data();
    std::size_t produced = 0;
    BrotliDecoderResult result;
    do {
        if (produced == out.size()) out.resize(out.size() * 2);
        std::size_t available_out = out.size() - produced;
        uint8_t* next_out = reinterpret_cast<uint8_t*>(out.data()) + produced;
        result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
        // available_out is the space left after the call, so produced counts every byte written so
        // far.
        produced = out.size() - available_out;
    } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
    const BrotliDecoderErrorCode code = BrotliDecoderGetErrorCode(state);
    BrotliDecoderDestroyInstance(state);
    // Success with input left over means extra bytes after the stream; each case gets its own
    // message.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) {
        if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) return fail("brotli: truncated stream");
        if (result == BROTLI_DECODER_RESULT_SUCCESS) return fail("brotli: data after the stream");
        return fail(std::string("brotli: ") + BrotliDecoderErrorString(code));
    }
    out.resize(produced);
    return out;
}

Result<PageAnswer> answer_page_request(const config::PageAssets& assets, std::string_view uri) {
    const std::string key = asset_key_for_path(request_path(uri));
    // For "/docs" the candidates are "/docs", "/docs.html", "/docs/index.html", then
    // "/index.html", so an unknown path still gets the main document.
    for (const std::string& candidate : {key, key + ".html", key + "/index.html", std::string("/index.html")}) {
        const config::PageFile* file = assets.find(candidate);
        if (file == nullptr) continue;
        Result<std::string> bytes = brotli_decompress(file->brotli);
        // A file that fails to decompress is skipped and the next candidate is tried.
        if (!bytes) continue;
        return PageAnswer{candidate, std::move(*bytes), content_type_for_key(candidate)};
    }
    return fail("the page files hold no document");
}

}  // namespace vonta::shell

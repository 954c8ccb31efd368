// Argument decoding and the Base64 codec on arbitrary input. The first byte
// picks the target:
//   0: the rest is a request body: the fast JSON reader must agree with
//      nlohmann's (up to the depth limit, which only ours has), the compact
//      writer must read back to the same value, and both commands' argument
//      decoding (and save_audio's Base64) must cope;
//   1: the rest is Base64 text: the decoder must agree with a plain
//      character-list decoder written from the rules;
//   2: the rest is bytes: encoding then decoding must give them back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/json_text.h"
#include "common/unicode.h"
#include "lib/args.h"
#include "lib/base64.h"

namespace {

using nlohmann::json;
namespace bridge = vonta::bridge;
namespace lib = vonta::lib;

void check(bool condition) {
    if (!condition) std::abort();
}

int value_of(char32_t c) {
    if (c >= U'A' && c <= U'Z') return static_cast<int>(c - U'A');
    if (c >= U'a' && c <= U'z') return static_cast<int>(c - U'a') + 26;
    if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0') + 52;
    if (c == U'+') return 62;
    if (c == U'/') return 63;
    if (c == U'=') return 0;
    return -1;
}

// The rules as written: drop white space, keep a list of characters, decode
// whole groups of four, stop at the first character outside the alphabet.
vonta::Result<std::vector<std::uint8_t>> reference_decode(std::string_view text) {
    std::vector<char32_t> chars;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = vonta::unicode::next_scalar_lossy(text, i);
        if (!vonta::unicode::is_white_space(c)) chars.push_back(c);
    }
    std::vector<std::uint8_t> out;
    for (std::size_t g = 0; g + 4 <= chars.size(); g += 4) {
        int s[4];
        for (int k = 0; k < 4; ++k) {
            s[k] = value_of(chars[g + k]);
            if (s[k] < 0) {
                std::string message = "Invalid base64 char: ";
                vonta::unicode::append_utf8(message, chars[g + k]);
                return vonta::fail(message);
            }
        }
        out.push_back(static_cast<std::uint8_t>((s[0] << 2) | (s[1] >> 4)));
        if (chars[g + 2] != U'=') out.push_back(static_cast<std::uint8_t>((s[1] << 4) | (s[2] >> 2)));
        if (chars[g + 3] != U'=') out.push_back(static_cast<std::uint8_t>((s[2] << 6) | s[3]));
    }
    return out;
}

// True when the text opens more than `limit` arrays and objects at once,
// counting brackets outside strings only, up to a NUL outside a string: both
// readers end the document there, as nlohmann's does.
bool opens_deeper_than(std::string_view text, int limit) {
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '\0') {
            break;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

void fuzz_body(std::string_view text) {
    auto ours = bridge::parse_json_body(text);
    // The depth limit is ours alone: a refusal for depth must be a text that
    // really goes that deep, and anything read must stay within the limit.
    if (!ours && ours.error() == bridge::kJsonTooDeep) {
        check(opens_deeper_than(text, bridge::kMaxJsonDepth));
        return;
    }
    if (ours) check(!opens_deeper_than(text, bridge::kMaxJsonDepth));
    bool reference_ok = true;
    json reference;
    try {
        reference = json::parse(text.begin(), text.end());
    } catch (const json::exception&) {
        reference_ok = false;
    }
    check(ours.ok() == reference_ok);
    if (!ours) return;
    check(*ours == reference);
    check(json::parse(bridge::to_json_text(*ours)) == *ours);

    bridge::Body speech_body = *ours;
    auto speech = lib::decode_generate_speech_args(speech_body);
    if (!speech) check(speech.error().starts_with("invalid args `"));

    bridge::Body save_body = std::move(*ours);
    auto save = lib::decode_save_audio_args(save_body);
    if (!save) {
        check(save.error().starts_with("invalid args `"));
        return;
    }
    auto decoded = lib::base64_decode(save->audio_base64);
    auto expected = reference_decode(save->audio_base64);
    check(decoded.ok() == expected.ok());
}

void fuzz_decode(std::string_view text) {
    auto decoded = lib::base64_decode(text);
    auto expected = reference_decode(text);
    check(decoded.ok() == expected.ok());
    if (decoded) {
        check(*decoded == *expected);
    } else {
        check(decoded.error() == expected.error());
    }
}

void fuzz_round_trip(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    const std::string text = lib::base64_encode(bytes);
    check(text.size() == (size + 2) / 3 * 4);
    auto back = lib::base64_decode(text);
    check(back.ok() && *back == bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 3) {
        case 0: fuzz_body(rest); break;
        case 1: fuzz_decode(rest); break;
        default: fuzz_round_trip(data + 1, size - 1); break;
    }
    return 0;
}

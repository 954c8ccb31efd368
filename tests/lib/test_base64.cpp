#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "harness.h"
#include "lib/base64.h"
#include "platform/platform.h"
#include "support/result_assert.h"

namespace {

using vonta::lib::base64_decode;
using vonta::lib::base64_encode;
using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes random_bytes(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    Bytes out(n);
    for (auto& b : out) b = static_cast<std::uint8_t>(gen());
    return out;
}

// An independent bit-by-bit encoder: the whole input as one bit string cut
// into sixes, padded to a multiple of four characters.
std::string reference_encode(const Bytes& bytes) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bits;
    for (auto b : bytes)
        for (int k = 7; k >= 0; --k) bits.push_back((b >> k) & 1 ? '1' : '0');
    while (bits.size() % 6 != 0) bits.push_back('0');
    std::string out;
    for (std::size_t i = 0; i < bits.size(); i += 6) out.push_back(alphabet[std::stoi(bits.substr(i, 6), nullptr, 2)]);
    while (out.size() % 4 != 0) out.push_back('=');
    return out;
}

TEST(Base64Encode, KnownVectors) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"A", "QQ=="},
        {"AB", "QUI="},
        {"ABC", "QUJD"},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xff\xfe\xfd", "//79"},
        {std::string("\0\0\0", 3), "AAAA"},
    };
    for (const auto& [plain, encoded] : cases) EXPECT_EQ(base64_encode(bytes_of(plain)), encoded) << plain;
}

TEST(Base64Encode, MatchesReferenceAndRoundTripsForEveryLength) {
    for (std::size_t n = 0; n <= 300; ++n) {
        const Bytes data = random_bytes(n, static_cast<unsigned>(n));
        const std::string text = base64_encode(data);
        ASSERT_EQ(text.size(), (n + 2) / 3 * 4) << n;
        ASSERT_EQ(text, reference_encode(data)) << n;
        auto back = base64_decode(text);
        ASSERT_OK(back) << n;
        ASSERT_EQ(*back, data) << n;
    }
}

TEST(Base64Encode, AgreesWithCoreutilsOnAWavSizedBuffer) {
    const Bytes data = random_bytes(100'003, 7);
    const std::string path = vonta::test::scratch_file("b64");
    vonta::test::write_text(path, std::string(data.begin(), data.end()));
    auto coreutils = vonta::platform::run_process("/usr/bin/base64", {"-w0", path});
    std::remove(path.c_str());
    ASSERT_OK(coreutils);
    ASSERT_EQ(coreutils->exit_status, 0);
    EXPECT_EQ(base64_encode(data), coreutils->standard_output);
}

struct DecodeCase {
    std::string text;
    std::string expected;
};

TEST(Base64Decode, AcceptsTheLenientForms) {
    const std::vector<DecodeCase> cases = {
        {"QUJD", "ABC"},
        {"QQ==", "A"},
        {"QUI=", "AB"},
        {"QQ==QQ==", "AA"},              // padded groups laid end to end
        {"Q=Q=", "\x40\x04"},            // "=" second reads as zero; "=" fourth drops byte three
        {"QU=D", "\x41\x03"},            // "=" third drops only the second byte
        {"=A==", std::string(1, '\0')},  // "=" first still gives the first byte
        {"====", std::string(1, '\0')},
        {"QU JD", "ABC"},
        {"Q\nU\u00a0J D", "ABC"},  // blank, line feed, no-break space
        {"\tQ\vU\fJ\rD\u0085\u1680\u2000\u200a\u2028\u2029\u202f\u205f\u3000", "ABC"},
        {"QUJDRA", "ABC"},  // a short last group is dropped
        {"QUJD*", "ABC"},   // ... without being looked at
        {"QUJD\xff", "ABC"},
        {"***", ""},  // fewer than four characters: nothing examined
        {"QQ=", ""},
        {"", ""},
        {"   \n ", ""},
        {"QUJ\u00a0", ""},  // white space does not count as a character
    };
    for (const auto& c : cases) {
        auto decoded = base64_decode(c.text);
        ASSERT_OK(decoded) << c.text;
        EXPECT_EQ(std::string(decoded->begin(), decoded->end()), c.expected) << c.text;
    }
}

TEST(Base64Decode, RejectsCharactersOutsideTheAlphabetInFullGroups) {
    const std::vector<DecodeCase> cases = {
        {"QUJ*", "*"},
        {"QUJDQUJ*", "*"},  // earlier groups do not survive the error
        {"QU-D", "-"},      // the URL-safe alphabet is not accepted
        {"QU_D", "_"},
        {"QU\u00e9=", "\u00e9"},  // a non-ASCII character is reported whole
        {"QU\U0001F600D", "\U0001F600"},
        {"Q\u200bUJD", "\u200b"},  // zero width space is no White_Space
        {"QU\xff"
         "D",
         "\ufffd"},  // bytes that are not UTF-8 read as U+FFFD
        {"QU\xe2\x82"
         "D",
         "\ufffd"},
        {"QUJD.A==", "."},
    };
    for (const auto& c : cases) {
        auto decoded = base64_decode(c.text);
        ASSERT_FALSE(decoded.ok()) << c.text;
        EXPECT_EQ(decoded.error(), "Invalid base64 char: " + c.expected) << c.text;
    }
}

TEST(Base64Decode, WhiteSpaceAnywhereInALongTextChangesNothing) {
    const Bytes data = random_bytes(3000, 11);
    const std::string plain = base64_encode(data);
    std::string spread;
    const char* spaces[] = {" ", "\r\n", "\u00a0", "\u3000", "\t"};
    for (std::size_t i = 0; i < plain.size(); ++i) {
        spread += plain[i];
        if (i % 7 == 3) spread += spaces[i % 5];
    }
    auto decoded = base64_decode(spread);
    ASSERT_OK(decoded);
    EXPECT_EQ(*decoded, data);
}

}  // namespace

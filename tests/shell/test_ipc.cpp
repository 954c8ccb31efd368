/*
 * Calls from the page into the shell must come from the local page, carry both callback ids and
 * this launch's key, or be refused with a reason before any body is read. The tests cover scheme
 * requests, channel messages and clipboard messages. Command names are the percent-decoded URI
 * path. Only the exact local origin counts as the local page. Launch keys are fresh 32-character
 * hex strings, and the bridge script carries the key with every placeholder filled.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "shell/bridge_script.h"
#include "shell/ipc.h"
#include "support/result_assert.h"

using namespace vonta::shell;
using Kind = CheckedRequest::Kind;

namespace {

// This key has the shape make_launch_key produces, 32 lowercase hex characters.
const std::string kKey = "0123456789abcdef0123456789abcdef";

// A POST that passes every check: local origin, both callback ids, the matching key, and a
// percent-encoded command path.
SchemeRequest good_request() {
    SchemeRequest r;
    r.method = "POST";
    r.uri = "vonta-ipc://localhost/plugin%3Adialog%7Csave";
    r.headers = {{"Origin", "vonta://localhost"},
                 {"Vonta-Callback", "c1_ok"},
                 {"Vonta-Error", "c1_err"},
                 {"Vonta-Invoke-Key", kKey},
                 {"Content-Type", "application/json"}};
    // The body is a callback, so the checker reads it only when it needs to.
    r.read_body = [] { return std::string(R"({"options":{}})"); };
    return r;
}

// good_request() whose body, when read, says so.
SchemeRequest counted_request(int& reads) {
    // `reads` is captured by reference and must outlive the request.
    SchemeRequest r = good_request();
    r.read_body = [&reads] {
        ++reads;
        return std::string(R"({"options":{}})");
    };
    return r;
}

TEST(SchemeRequests, AWellFormedPostIsACall) {
    int reads = 0;
    const CheckedRequest checked = check_scheme_request(counted_request(reads), kKey);
    ASSERT_EQ(checked.kind, Kind::Call) << checked.reason;
    // A call reads its body exactly once.
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(checked.call.command, "plugin:dialog|save");
    EXPECT_EQ(checked.call.body, R"({"options":{}})");
    EXPECT_EQ(checked.call.callback, "c1_ok");
    EXPECT_EQ(checked.call.error_callback, "c1_err");

    SchemeRequest lower = good_request();
    lower.headers = {
        {"origin", "vonta://localhost"}, {"vonta-callback", "a"}, {"VONTA-ERROR", "b"}, {"vonta-invoke-key", kKey}};
    // Lower- and upper-cased header names pass just as well, and short ids such as "a" and "b" are
    // accepted.
    EXPECT_EQ(check_scheme_request(lower, kKey).kind, Kind::Call) << "header names are not case-sensitive";
}

TEST(SchemeRequests, OptionsIsAPreflightAndOtherMethodsAreRefused) {
    SchemeRequest r = good_request();
    // OPTIONS with no headers at all is still a preflight, since preflights skip the header
    // checks.
    r.method = "OPTIONS";
    r.headers.clear();
    EXPECT_EQ(check_scheme_request(r, kKey).kind, Kind::Preflight);
    // The method match is case-sensitive, so "post" is refused, as is an empty method.
    for (const char* method : {"GET", "PUT", "DELETE", "PATCH", "HEAD", "post", ""}) {
        int reads = 0;
        SchemeRequest other = counted_request(reads);
        other.method = method;
        EXPECT_EQ(check_scheme_request(other, kKey).kind, Kind::Refused) << '"' << method << '"';
        EXPECT_EQ(reads, 0) << '"' << method << '"';
    }
}

TEST(SchemeRequests, RefusesCallsWithoutOriginIdsOrThisLaunchsKey) {
    const struct {
        const char* what;
        const char* header;
        const char* value;  // nullptr: header removed
    } cases[] = {
        {"no origin", "Origin", nullptr},
        {"another origin", "Origin", "https://example.com"},
        {"a look-alike origin", "Origin", "vonta://localhost.example.com"},
        {"the null origin", "Origin", "null"},
        {"no success callback", "Vonta-Callback", nullptr},
        {"no error callback", "Vonta-Error", nullptr},
        {"an empty callback id", "Vonta-Callback", ""},
        {"a callback id that is script", "Vonta-Error", "x\");alert(1);(\""},
        {"no key", "Vonta-Invoke-Key", nullptr},
        {"an empty key", "Vonta-Invoke-Key", ""},
        {"another launch's key", "Vonta-Invoke-Key", "fedcba9876543210fedcba9876543210"},
        {"a prefix of the key", "Vonta-Invoke-Key", "0123456789abcdef"},
    };
    // Each case changes a single header of a passing request, so the refusal can be put down to
    // that header.
    for (const auto& c : cases) {
        int reads = 0;
        SchemeRequest r = counted_request(reads);
        // A null value removes the header; any other value overwrites it.
        if (c.value == nullptr)
            r.headers.erase(c.header);
        else
            r.headers[c.header] = c.value;
        const CheckedRequest checked = check_scheme_request(r, kKey);
        EXPECT_EQ(checked.kind, Kind::Refused) << c.what;
        EXPECT_FALSE(checked.reason.empty()) << c.what;
        // Refused on its headers: however large, the body is never read.
        EXPECT_EQ(reads, 0) << c.what;
    }
    // With an empty expected key, even a passing request is refused.
    EXPECT_EQ(check_scheme_request(good_request(), "").kind, Kind::Refused) << "no key made: nothing passes";
}

TEST(CommandNames, AreThePercentDecodedPath) {
    EXPECT_EQ(command_from_uri("vonta-ipc://localhost/init_tts"), "init_tts");
    EXPECT_EQ(command_from_uri("vonta-ipc://localhost/plugin%3Aopener%7Copen_url"), "plugin:opener|open_url");
    // A trailing %20 decodes to a space that stays in the name; nothing is trimmed.
    EXPECT_EQ(command_from_uri("vonta-ipc://localhost/init_tts%20"), "init_tts ");
    // The query and fragment are dropped from the name.
    EXPECT_EQ(command_from_uri("vonta-ipc://localhost/a?b#c"), "a");
}

TEST(ChannelMessages, GetTheSameChecksAndTrustTheOriginOnlyOnTheLocalPage) {
    const nlohmann::json good = {{"cmd", "get_voices"}, {"body", "{}"}, {"callback", "k1"},
                                 {"error", "k2"},       {"key", kKey},  {"origin", "vonta://localhost"}};
    // The second argument is the page's URI. The message's own origin field counts only when that
    // page is local.
    const CheckedRequest checked = check_channel_message(good, "vonta://localhost/index.html", kKey);
    ASSERT_EQ(checked.kind, Kind::Call) << checked.reason;
    EXPECT_EQ(checked.call.command, "get_voices");
    EXPECT_EQ(checked.call.body, "{}");

    // The same message from a non-local page is refused.
    EXPECT_EQ(check_channel_message(good, "https://example.com/", kKey).kind, Kind::Refused);
    EXPECT_EQ(check_channel_message("not an object", "vonta://localhost/", kKey).kind, Kind::Refused);
    // Each of these fields, whether missing or given a non-string value, leads to a refusal.
    for (const char* field : {"cmd", "callback", "error", "key", "origin"}) {
        nlohmann::json missing = good;
        missing.erase(field);
        EXPECT_EQ(check_channel_message(missing, "vonta://localhost/", kKey).kind, Kind::Refused) << field;
        nlohmann::json mistyped = good;
        mistyped[field] = 7;
        EXPECT_EQ(check_channel_message(mistyped, "vonta://localhost/", kKey).kind, Kind::Refused) << field;
    }
    nlohmann::json wrong_key = good;
    wrong_key["key"] = "fedcba9876543210fedcba9876543210";
    EXPECT_EQ(check_channel_message(wrong_key, "vonta://localhost/", kKey).kind, Kind::Refused);
}

TEST(ClipboardMessages, AreAllowedOnlyFromTheLocalPageWithTheKey) {
    const nlohmann::json good = {{"key", kKey}, {"origin", "vonta://localhost"}};
    EXPECT_OK(check_clipboard_message(good, "vonta://localhost/index.html", kKey));

    struct Case {
        const char* what;
        nlohmann::json message;
        const char* page;
        const char* reason;
    };
    // An empty page URI is refused with the same reason as a foreign page.
    const Case refused[] = {
        {"another page", good, "https://example.com/", "call from outside the page's origin"},
        {"no page yet", good, "", "call from outside the page's origin"},
        {"another origin",
         {{"key", kKey}, {"origin", "https://example.com"}},
         "vonta://localhost/",
         "call from outside the page's origin"},
        {"no origin", {{"key", kKey}}, "vonta://localhost/", "call from outside the page's origin"},
        {"no key", {{"origin", "vonta://localhost"}}, "vonta://localhost/", "call without the invoke key"},
        {"a key that is no text",
         {{"key", 7}, {"origin", "vonta://localhost"}},
         "vonta://localhost/",
         "call without the invoke key"},
        {"a wrong key",
         {{"key", "fedcba9876543210fedcba9876543210"}, {"origin", "vonta://localhost"}},
         "vonta://localhost/",
         "call with a wrong invoke key"},
        {"no object", "not an object", "vonta://localhost/", "message is not an object"},
    };
    for (const Case& c : refused) {
        const auto checked = check_clipboard_message(c.message, c.page, kKey);
        ASSERT_FALSE(checked.ok()) << c.what;
        EXPECT_EQ(checked.error(), c.reason) << c.what;
    }
}

TEST(LocalPage, IsTheLocalOriginAndNothingLikeIt) {
    // Only the scheme and host must match exactly; any path or query is allowed.
    for (const char* uri : {"vonta://localhost", "vonta://localhost/", "vonta://localhost/index.html?x"}) {
        EXPECT_TRUE(is_local_page_uri(uri)) << uri;
    }
    // Look-alikes are refused: a longer host, a subdomain, another scheme, the IPC scheme,
    // about:blank, and the empty string.
    for (const char* uri : {"vonta://localhostx/", "vonta://localhost.evil/", "https://localhost/",
                            "vonta-ipc://localhost/", "about:blank", ""}) {
        EXPECT_FALSE(is_local_page_uri(uri)) << uri;
    }
}

// Eight keys in a row must all be distinct and made only of 32 lowercase hex characters.
TEST(LaunchKey, IsFreshHexEachTime) {
    std::set<std::string> keys;
    for (int i = 0; i < 8; ++i) {
        auto key = make_launch_key();
        ASSERT_OK(key);
        EXPECT_EQ(key->size(), 32u);
        EXPECT_EQ(key->find_first_not_of("0123456789abcdef"), std::string::npos);
        keys.insert(*key);
    }
    EXPECT_EQ(keys.size(), 8u);
}

TEST(BridgeScript, CarriesTheKeyAndNoUnfilledPlaceholder) {
    const std::string script = bridge_script(kKey);
    EXPECT_NE(script.find('"' + kKey + '"'), std::string::npos);
    EXPECT_NE(script.find("vonta-ipc://localhost/"), std::string::npos);
    EXPECT_NE(script.find("Vonta-Invoke-Key"), std::string::npos);
    EXPECT_NE(script.find("vontaBridge"), std::string::npos);
    EXPECT_NE(script.find("messageHandlers[CLIPBOARD]"), std::string::npos);
    EXPECT_NE(script.find("\"vontaClipboard\""), std::string::npos);
    EXPECT_NE(script.find("\"Vonta-After\""), std::string::npos);
    // Every text to fill in is filled in.
    std::smatch left;
    // Looks for any quoted "__NAME__" placeholder left in the script, and prints it if one is
    // found.
    EXPECT_FALSE(std::regex_search(script, left, std::regex("\"__[A-Z_]+__\""))) << left.str();
}

}  // namespace

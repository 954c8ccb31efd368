/*
 * Checks a page's command call before anything runs, whichever way it arrives: as a scheme request
 * (method, URI, headers) or as a channel message (a JSON object). Each carrier picks out its
 * origin, callback ids, key and command name, then hands them to check_call. check_call refuses in
 * a fixed order (origin, callback ids, key, command name), so the first check that fails gives the
 * reason. The launch key from make_launch_key is the value every key check compares against. For
 * the scheme, the body is read only after check_call returns a call.
 */
#include "shell/ipc.h"

#include <cstdint>

#include "common/hex.h"
#include "platform/platform.h"
#include "shell/page_files.h"

namespace vonta::shell {
namespace {

// Folds ASCII case only: adding 32 maps 'A'..'Z' onto 'a'..'z', and other bytes compare as they
// are, so "ORIGIN" matches "Origin".
bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Scans every entry instead of using the map's lookup, because the keys keep the case they were
// sent in and the match must ignore case; when two names differ only by case, the first in map
// order wins.
const std::string* header(const SchemeRequest& request, std::string_view name) {
    for (const auto& [key, value] : request.headers) {
        if (same_name(key, name)) return &value;
    }
    return nullptr;
}

// Compares every byte, so that the time taken says nothing of the key.
bool same_key(std::string_view a, std::string_view b) {
    // A length mismatch returns at once, so timing can show the length but not which byte differs.
    if (a.size() != b.size()) return false;
    unsigned char difference = 0;
    // XOR is zero only for equal bytes, and OR keeps any set bit, so one differing byte anywhere
    // leaves difference nonzero.
    for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

CheckedRequest refused(std::string reason) {
    CheckedRequest checked;
    checked.kind = CheckedRequest::Kind::Refused;
    checked.reason = std::move(reason);
    return checked;
}

Result<void> check_origin(const std::string* origin) {
    // A missing Origin and a wrong one give the same refusal.
    if (origin == nullptr || *origin != kPageOrigin) return fail("call from outside the page's origin");
    return {};
}

Result<void> check_key(const std::string* key, std::string_view launch_key) {
    if (key == nullptr) return fail("call without the invoke key");
    // An empty launch key refuses every call, so an empty key header can never match it.
    if (launch_key.empty() || !same_key(*key, launch_key)) return fail("call with a wrong invoke key");
    return {};
}

// A text field of a channel message, or nullptr.
const std::string* text_field(const nlohmann::json& message, const char* name) {
    auto it = message.find(name);
    // A field that is absent and one that is not a string both count as missing; the pointer is
    // into message and is valid only while message lives.
    return it != message.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

// The checks that both carriers share, once the fields are in hand.
CheckedRequest check_call(const std::string* origin, const std::string* callback, const std::string* error_callback,
                          const std::string* key, std::string_view launch_key, CommandCall call) {
    // Each failed check returns its own reason and stops there.
    if (auto from_page = check_origin(origin); !from_page) return refused(from_page.error());
    if (callback == nullptr || error_callback == nullptr || !valid_callback_id(*callback) ||
        !valid_callback_id(*error_callback)) {
        return refused("call without valid callback ids");
    }
    if (auto keyed = check_key(key, launch_key); !keyed) return refused(keyed.error());
    // Checked after the origin, ids and key, so a call with no command name and no key is refused
    // for its key.
    if (call.command.empty()) return refused("call without a command name");
    call.callback = *callback;
    call.error_callback = *error_callback;
    CheckedRequest checked;
    checked.kind = CheckedRequest::Kind::Call;
    checked.call = std::move(call);
    return checked;
}

}  // namespace

Result<std::string> make_launch_key() {
    std::uint8_t bytes[16];
    // A failure of the random source is passed up as the error.
    if (auto drawn = platform::random_bytes(bytes); !drawn) return drawn.take_error();
    // 16 bytes give 32 lowercase hex digits.
    return lower_hex_bytes(bytes);
}

bool valid_callback_id(std::string_view id) {
    // Between 1 and 64 characters.
    if (id.empty() || id.size() > 64) return false;
    for (char c : id) {
        const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        if (!ok) return false;
    }
    return true;
}

std::string command_from_uri(std::string_view uri) {
    std::string_view path = request_path(uri);
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
    return percent_decode(path);
}

bool is_local_page_uri(std::string_view uri) {
    if (uri.substr(0, kPageOrigin.size()) != kPageOrigin) return false;
    const std::string_view rest = uri.substr(kPageOrigin.size());
    return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

CheckedRequest check_scheme_request(const SchemeRequest& request, std::string_view launch_key) {
    // A pre-flight passes no checks and carries no call.
    if (request.method == "OPTIONS") {
        CheckedRequest checked;
        checked.kind = CheckedRequest::Kind::Preflight;
        return checked;
    }
    if (request.method != "POST") return refused("method " + request.method + " not allowed");
    CommandCall call;
    call.command = command_from_uri(request.uri);
    CheckedRequest checked =
        check_call(header(request, "Origin"), header(request, kCallbackHeader), header(request, kErrorHeader),
                   header(request, kKeyHeader), launch_key, std::move(call));
    // The body is read only after every check passes, and only when a reader is set; otherwise it
    // stays empty.
    if (checked.kind == CheckedRequest::Kind::Call && request.read_body) checked.call.body = request.read_body();
    return checked;
}

CheckedRequest check_channel_message(const nlohmann::json& message, std::string_view page_uri,
                                     std::string_view launch_key) {
    if (!message.is_object()) return refused("message is not an object");
    auto text = [&](const char* name) { return text_field(message, name); };
    // The message's own word for its origin is only believed when the web
    // view really shows a page of that origin.
    const std::string* origin = is_local_page_uri(page_uri) ? text("origin") : nullptr;
    const std::string* command = text("cmd");
    const std::string* body = text("body");
    CommandCall call;
    // A missing "cmd" becomes empty, which check_call refuses; a missing "body" is passed on as
    // empty.
    call.command = command ? *command : std::string();
    call.body = body ? *body : std::string();
    return check_call(origin, text("callback"), text("error"), text("key"), launch_key, std::move(call));
}

Result<void> check_clipboard_message(const nlohmann::json& message, std::string_view page_uri,
                                     std::string_view launch_key) {
    if (!message.is_object()) return fail("message is not an object");
    // As for a command call, the message's word for its origin counts only
    // when the web view really shows a page of that origin.
    if (auto from_page = check_origin(is_local_page_uri(page_uri) ? text_field(message, "origin") : nullptr);
        !from_page)
        return from_page;
    // The origin is checked before the key, as in check_call; callback ids and a command name are
    // not needed here.
    return check_key(text_field(message, "key"), launch_key);
}

}  // namespace vonta::shell

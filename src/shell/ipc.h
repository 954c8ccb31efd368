// The page's command calls as they reach the shell: over the command scheme
// (a POST request) or over the web view's message channel. Every call is
// checked here before anything is called.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace vonta::shell {

// The page's own origin and the scheme that carries command calls.
inline constexpr std::string_view kPageScheme = "vonta";
inline constexpr std::string_view kPageOrigin = "vonta://localhost";
inline constexpr std::string_view kCommandScheme = "vonta-ipc";

// Request headers of a call; names compared without regard to case.
inline constexpr std::string_view kCallbackHeader = "Vonta-Callback";
inline constexpr std::string_view kErrorHeader = "Vonta-Error";
inline constexpr std::string_view kKeyHeader = "Vonta-Invoke-Key";
// Response headers: "ok" or "error" (or that the answer comes by script),
// and the ok id of the call answered just before, which the page settles
// first.
inline constexpr std::string_view kStatusHeader = "Vonta-Status";
inline constexpr std::string_view kAfterHeader = "Vonta-After";

// A fresh key for this launch, from the system's random source (32 hex digits).
Result<std::string> make_launch_key();

struct SchemeRequest {
    std::string method;
    std::string uri;
    std::map<std::string, std::string> headers;  // names as sent
    // Reads the body; called only for a call that passed on its method and
    // headers, so a refused request costs nothing however large its body.
    std::function<std::string()> read_body;
};

struct CommandCall {
    std::string command;
    std::string body;
    std::string callback;
    std::string error_callback;
};

struct CheckedRequest {
    enum class Kind { Call, Preflight, Refused } kind = Kind::Refused;
    CommandCall call;    // Kind::Call
    std::string reason;  // Kind::Refused
};

// A callback id is a short run of letters, digits and "_", so that it can be
// named in a script without quoting.
bool valid_callback_id(std::string_view id);

// The command name carried as the path of a command-scheme address.
std::string command_from_uri(std::string_view uri);

// POST with the page's origin, both callback ids and this launch's key gives a
// call, and only then is the body read; OPTIONS a pre-flight; anything else
// is refused with its reason.
CheckedRequest check_scheme_request(const SchemeRequest& request, std::string_view launch_key);

// A message of the channel: {cmd, body, callback, error, key, origin}, sent
// from a web view showing `page_uri`. Same checks as the scheme's.
CheckedRequest check_channel_message(const nlohmann::json& message, std::string_view page_uri,
                                     std::string_view launch_key);

// A request of the shell's own script in the page to read the clipboard:
// {key, origin}, sent from a web view showing `page_uri`. Allowed only for a
// page of the local origin that carries this launch's key; fails with the
// reason otherwise.
Result<void> check_clipboard_message(const nlohmann::json& message, std::string_view page_uri,
                                     std::string_view launch_key);

// True when the address belongs to the page's local origin.
bool is_local_page_uri(std::string_view uri);

}  // namespace vonta::shell

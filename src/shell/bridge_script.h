// The script that the shell places in the page at document start.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vonta::shell {

// The name of the web view's message channel for calls.
inline constexpr std::string_view kChannelName = "vontaIpc";

// An answer over the command scheme whose JSON text is at least this long
// reaches the page as a script that settles the call, and the response says
// so with this status instead of "ok" or "error": WebKit carries a scheme's
// body to the page in pieces of 8 KiB, which for the tens of megabytes of a
// recording costs several times what one script does.
inline constexpr std::size_t kScriptAnswerBytes = std::size_t{1} << 20;
inline constexpr std::string_view kAnswerByScript = "script";

// The bridge (window.vontaBridge.invoke) with this launch's key built in, and
// the opener's link hand-off.
std::string bridge_script(std::string_view launch_key);

// A JSON text at least this long goes to the page in pieces of this size,
// one script each, run one after the other: the page then draws between
// them instead of standing still while one script of megabytes is read.
inline constexpr std::size_t kSettlePieceBytes = std::size_t{1} << 19;

// The scripts, to run in order, that settle the page's call by one of its
// ids (a valid callback id) with the value of a JSON text.
std::vector<std::string> settle_scripts(std::string_view callback, std::string json_text);

}  // namespace vonta::shell

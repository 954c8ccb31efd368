// The script that the shell places in the page at document start.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/json_text.h"

namespace vonta::shell {

// The name of the web view's message channel for calls.
inline constexpr std::string_view kChannelName = "vontaIpc";
// The name of the channel through which the bridge reads the clipboard.
inline constexpr std::string_view kClipboardChannelName = "vontaClipboard";

// An answer over the command scheme whose JSON text is at least this long
// reaches the page as a script that settles the call, and the response says
// so with this status instead of "ok" or "error": WebKit carries a scheme's
// body to the page in pieces of 8 KiB, which for the tens of megabytes of a
// recording costs several times what one script does.
inline constexpr std::size_t kScriptAnswerBytes = std::size_t{1} << 20;
inline constexpr std::string_view kAnswerByScript = "script";

// The bridge (window.vontaBridge: invoke, and readClipboardText, which
// answers the clipboard's text or null) with this launch's key built in, and
// the opener's link hand-off.
std::string bridge_script(std::string_view launch_key);

// A JSON text at least this long goes to the page in pieces of this size,
// one script each, run one after the other: the page then draws between
// them instead of standing still while one script of megabytes is read.
inline constexpr std::size_t kSettlePieceBytes = std::size_t{1} << 19;

// An answer's text for a TextReply: each string of kScriptAnswerBytes or
// more apart, in pieces of kSettlePieceBytes. An answer with such a string
// is always settled by script; the page then reads only the rest of the
// text as JSON and puts the strings back in place, instead of joining and
// reading tens of megabytes of JSON text again.
bridge::SplitJsonText answer_text(const nlohmann::json& value);

// True when the answer goes to the page as scripts rather than as the body
// of the command scheme's response.
bool settles_by_script(const bridge::SplitJsonText& answer);

// The scripts, to run in order, that settle the page's call by one of its
// ids (a valid callback id) with the value of an answer's text.
std::vector<std::string> settle_scripts(std::string_view callback, bridge::SplitJsonText answer);

}  // namespace vonta::shell

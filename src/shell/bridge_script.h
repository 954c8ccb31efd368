// The script that the shell places in the page at document start: the
// bridge, whose source is bridge.js beside this file, embedded by the build.
#pragma once

#include <string>
#include <string_view>

namespace vonta::shell {

// The name of the web view's message channel for calls.
inline constexpr std::string_view kChannelName = "vontaIpc";
// The name of the channel through which the bridge reads the clipboard.
inline constexpr std::string_view kClipboardChannelName = "vontaClipboard";

// The bridge (window.vontaBridge: invoke, and readClipboardText, which
// answers the clipboard's text or null) with this launch's key built in, and
// the opener's link hand-off.
std::string bridge_script(std::string_view launch_key);

}  // namespace vonta::shell

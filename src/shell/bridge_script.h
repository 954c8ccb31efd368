// The script that the shell places in the page at document start.
#pragma once

#include <string>
#include <string_view>

namespace vonta::shell {

// The name of the web view's message channel for calls.
inline constexpr std::string_view kChannelName = "vontaIpc";

// The bridge (window.vontaBridge.invoke) with this launch's key built in, and
// the opener's link hand-off.
std::string bridge_script(std::string_view launch_key);

}  // namespace vonta::shell

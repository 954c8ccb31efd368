// The shell's plug-ins: the program's three (opener, file system, dialogs)
// and the shell's own core plug-ins that the capability names.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "config/capability.h"
#include "shell/plugin.h"

namespace vonta::shell {

std::unique_ptr<Plugin> opener_plugin();
std::unique_ptr<Plugin> fs_plugin();
std::unique_ptr<Plugin> dialog_plugin();

// app, window and the stock ones (event, image, menu, path, resources, tray,
// webview), in the order the shell adds them after the program's plug-ins.
std::vector<std::unique_ptr<Plugin>> core_plugins();

// True when an address matches one of the `url` glob patterns of a scope's
// allow list and none of its deny list.
bool url_allowed(const config::ScopeLists* scope, std::string_view url);

}  // namespace vonta::shell

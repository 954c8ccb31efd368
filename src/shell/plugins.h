// The plug-ins that need no toolkit: the file system and the shell's own core
// plug-ins that the capability names. The opener, the dialogs and the window
// plug-in belong to the back end (gtk/gtk_plugins.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "config/capability.h"
#include "shell/plugin.h"

namespace vonta::shell {

std::unique_ptr<Plugin> fs_plugin();

// app, the back end's window plug-in (when given) and the stock ones (event,
// image, menu, path, resources, tray, webview), in the order the shell adds
// them after the program's plug-ins.
std::vector<std::unique_ptr<Plugin>> core_plugins(std::unique_ptr<Plugin> window);

// "plugin:PLUGIN|COMMAND is not supported by this shell"
std::string not_supported(std::string_view plugin, std::string_view command);

// True when an address matches one of the `url` glob patterns of a scope's
// allow list and none of its deny list.
bool url_allowed(const config::ScopeLists* scope, std::string_view url);

}  // namespace vonta::shell

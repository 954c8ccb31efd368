// The plug-ins that need GTK or GIO: the program's opener and dialogs, and the
// core window plug-in; and the window handle as these plug-ins read it.
#pragma once

#include <memory>

#include "shell/plugin.h"

typedef struct _GtkWindow GtkWindow;

namespace vonta::shell {

std::unique_ptr<Plugin> opener_plugin();
std::unique_ptr<Plugin> dialog_plugin();
std::unique_ptr<Plugin> window_plugin();

inline WindowHandle window_handle(GtkWindow* window) { return WindowHandle{window}; }
inline GtkWindow* gtk_window_of(const PluginEnv& env) { return static_cast<GtkWindow*>(env.window.native); }

}  // namespace vonta::shell

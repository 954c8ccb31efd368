// The router as every back end of the shell assembles it: the program's
// plug-ins, the shell's own core plug-ins, the capability, the command
// handler and the resource folder. A back end adds only its window code.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "bridge/invocation.h"
#include "common/result.h"
#include "config/app_context.h"
#include "shell/plugin.h"
#include "shell/router.h"

namespace vonta::shell {

// The plug-ins and the router that points into them; moving it keeps the
// router's pointers valid.
struct AssembledRouter {
    std::vector<std::unique_ptr<Plugin>> plugins;
    Router router;
};

// `plugins`: the program's, in its order; the shell's core plug-ins follow,
// with the back end's `window_plugin` (if any) among them. `window` tells
// the plug-ins which window is calling (the back end's handle; none when not
// given). The router reads `context` until it is dropped, so `context` must
// stay where it is for as long. The resource folder is the folder of the
// program's executable. Fails when two plug-ins share a name.
Result<AssembledRouter> assemble_router(const config::AppContext& context, std::vector<std::unique_ptr<Plugin>> plugins,
                                        std::unique_ptr<Plugin> window_plugin, bridge::CommandHandler handler,
                                        std::function<WindowHandle()> window = {});

}  // namespace vonta::shell

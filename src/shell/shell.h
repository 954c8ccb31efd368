// The desktop shell: a window hosting the page, its schemes, the command
// bridge and the plug-ins. The back end in gtk/ (GTK 3 and WebKitGTK 4.1)
// implements it.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "bridge/invocation.h"
#include "common/result.h"
#include "config/app_context.h"
#include "shell/plugin.h"

namespace vonta::shell {

struct ShellState;

class Shell {
public:
    explicit Shell(std::unique_ptr<ShellState> state);
    Shell(Shell&&) noexcept;
    ~Shell();

    // Creates the window of the configuration and runs the event loop. Ends
    // the process: 0 when the window closes, 101 when the window or its web
    // view cannot be set up.
    [[noreturn]] void run();

private:
    std::unique_ptr<ShellState> state_;
};

class ShellBuilder {
public:
    ShellBuilder& plugin(std::unique_ptr<Plugin> plugin);
    ShellBuilder& invoke_handler(bridge::CommandHandler handler);
    // Answers, where it can, a call of the page's own before it waits for
    // the commands ahead of it.
    ShellBuilder& early_answer(bridge::EarlyAnswer early);

    // Sets up the toolkit on this thread and assembles the shell's core
    // (assemble_shell): the window to create, the launch key, the plug-ins
    // (the program's, then the shell's own) and the router. That starts the
    // command queue's worker thread, on which the handler runs from then on;
    // whatever must precede the program's own threads, such as writing the
    // environment, comes before this call.
    Result<Shell> build(config::AppContext context);

private:
    std::vector<std::unique_ptr<Plugin>> plugins_;
    bridge::CommandHandler handler_;
    bridge::EarlyAnswer early_;
};

}  // namespace vonta::shell

#include "app/run.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

#include "app/ort_location.h"
#include "config/app_context.h"
#include "lib/dispatch.h"
#include "platform/platform.h"
#include "shell/gtk/gtk_plugins.h"
#include "shell/plugins.h"
#include "shell/shell.h"

namespace vonta::app {
namespace {

constexpr std::size_t kConfigurationStack = 8 * 1024 * 1024;
constexpr int kStartFailureStatus = 101;

[[noreturn]] void start_failed(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    std::_Exit(kStartFailureStatus);
}

}  // namespace

void run() {
    // setenv is not safe beside a thread that reads the environment, so the
    // variable is written before the program starts any thread of its own.
    // That is not before every thread: on Linux, loading WebKitGTK has
    // already started one of JavaScriptCore's from a static constructor,
    // before main. It waits on a timed condition then, and the variable is
    // read only later, on the shell's command thread (started by the shell's
    // build, below), when the first engine is built.
    locate_ort_library();

    shell::ShellBuilder builder;
    builder.plugin(shell::opener_plugin()).plugin(shell::fs_plugin()).plugin(shell::dialog_plugin());
    builder.invoke_handler(lib::dispatch_command).early_answer(lib::answer_early);

    config::PageAssets assets = config::PAGE_ASSETS;
    std::optional<config::AppContext> context;
    Result<void> thread = platform::run_thread_with_stack(
        kConfigurationStack, [&] { context = config::app_context_thread_body(std::move(assets)); });
    if (!thread) start_failed("unable to create thread with 8MiB stack: " + thread.error());
    if (!context) start_failed("failed to create the application context");

    Result<shell::Shell> shell = builder.build(std::move(*context));
    if (!shell) start_failed("error while running the application: " + shell.error());
    shell->run();
}

}  // namespace vonta::app

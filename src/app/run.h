// Start-up of the desktop program.
#pragma once

namespace vonta::app {

// Locates ONNX Runtime's library, assembles the desktop shell, has the
// application context built and hands over to the shell's event loop. Never
// returns: the process ends when the window closes (status 0) or when
// start-up fails (status 101, with the reason on standard error).
[[noreturn]] void run();

}  // namespace vonta::app

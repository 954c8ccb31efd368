// Child program of the process tests: starts the program named by its first
// argument through run_process and waits for it, as the back end waits for
// eSpeak NG. The test ends this program while that child runs, to see the
// child end with it.
#include "platform/platform.h"
#include "platform/win32/wide.h"

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    auto run = vonta::platform::run_process(vonta::platform::win32::from_wide(argv[1]), {});
    return run.ok() ? 0 : 1;
}

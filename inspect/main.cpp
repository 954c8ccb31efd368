// inspect: lists the speech model's inputs and outputs. Arguments are ignored.
#include "inspect.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#endif

int main() {
#ifdef _WIN32
    // The report is UTF-8 with bare line feeds: no "\r\n" translation on the
    // streams, and a console shows the UTF-8 as characters.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    SetConsoleOutputCP(CP_UTF8);
#endif
    return vonta::inspect::run();
}

// Loads ONNX Runtime the way the engine does and reports what happened:
// line 1 the path chosen, line 2 "ok <version>" or the error; exit 0 or 1.
#include <cstdio>

#include "ort/ort.h"

int main() {
    std::printf("%s\n", vonta::ort::library_path().c_str());
    auto api = vonta::ort::api();
    if (!api) {
        std::printf("%s\n", api.error().c_str());
        return 1;
    }
    auto env = vonta::ort::env();
    if (!env) {
        std::printf("env: %s\n", env.error().c_str());
        return 1;
    }
    std::printf("ok\n");
    return 0;
}

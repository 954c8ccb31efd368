/* A stand-in for ONNX Runtime's library that reports a chosen version, to
 * test how a library is judged before its API table is used. With
 * FAKE_FORWARD_TO it hands GetApi on to the real library at that path;
 * without it GetApi offers no table and says so on standard error, so a test
 * can tell whether the table was asked for at all. With FAKE_NO_ENTRY the
 * library exports no OrtGetApiBase. */
#include <dlfcn.h>
#include <stddef.h>
#include <stdio.h>

#include <onnxruntime_c_api.h>

#ifndef FAKE_NO_ENTRY

static const char* fake_version(void) { return FAKE_VERSION; }

static const OrtApi* fake_get_api(uint32_t level) {
#ifdef FAKE_FORWARD_TO
    void* real = dlopen(FAKE_FORWARD_TO, RTLD_NOW | RTLD_LOCAL);
    if (real == NULL) return NULL;
    const OrtApiBase* (*get_base)(void) = (const OrtApiBase* (*)(void))dlsym(real, "OrtGetApiBase");
    return get_base != NULL ? get_base()->GetApi(level) : NULL;
#else
    fprintf(stderr, "fake GetApi asked for level %u\n", (unsigned)level);
    return NULL;
#endif
}

static const OrtApiBase fake_base = {fake_get_api, fake_version};

const OrtApiBase* OrtGetApiBase(void) { return &fake_base; }

#else

int fake_ort_has_no_entry(void) { return 0; }

#endif

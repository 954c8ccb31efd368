// Ownership of the objects ONNX Runtime hands out: each lives in a unique_ptr
// whose deleter calls the matching Release function of the loaded table, so
// every path out of a function, the failing ones included, gives it back.
#pragma once

#include <memory>

#include "ort/ort.h"

namespace vonta::ort {

template <class T>
using ReleaseFn = void(ORT_API_CALL*)(T*);

template <class T, ReleaseFn<T> OrtApi::*Release>
struct Releaser {
    void operator()(T* object) const {
        // An object exists only once the table has been loaded.
        if (object != nullptr) (loaded_api()->*Release)(object);
    }
};

template <class T, ReleaseFn<T> OrtApi::*Release>
using OrtPtr = std::unique_ptr<T, Releaser<T, Release>>;

using SessionPtr = OrtPtr<OrtSession, &OrtApi::ReleaseSession>;
using SessionOptionsPtr = OrtPtr<OrtSessionOptions, &OrtApi::ReleaseSessionOptions>;
using TypeInfoPtr = OrtPtr<OrtTypeInfo, &OrtApi::ReleaseTypeInfo>;
using MemoryInfoPtr = OrtPtr<OrtMemoryInfo, &OrtApi::ReleaseMemoryInfo>;
using ValuePtr = OrtPtr<OrtValue, &OrtApi::ReleaseValue>;
using TypeShapePtr = OrtPtr<OrtTensorTypeAndShapeInfo, &OrtApi::ReleaseTensorTypeAndShapeInfo>;

}  // namespace vonta::ort

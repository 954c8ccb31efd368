#include "lib/engine_slot.h"

namespace vonta::lib {

#if defined(_WIN32)
// mingw's std::mutex (winpthreads) has no constant initialiser; nothing uses
// the slot before main, so an ordinary static initialisation does.
OnceSlot<EngineMutex> ENGINE;
#else
// Constant-initialised, so it is ready before any static constructor runs.
constinit OnceSlot<EngineMutex> ENGINE;
#endif

}  // namespace vonta::lib

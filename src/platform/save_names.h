// The names that a save gives the new file it writes beside its target:
// hidden, and of one recognisable form on every system, so that a later
// save can clear what a killed one left.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace vonta::platform {

// ".vonta-save-" and 12 lower-case hex digits from the system's random source.
Result<std::string> temporary_save_name();

bool is_temporary_save_name(std::string_view name);

}  // namespace vonta::platform

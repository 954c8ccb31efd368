/*
 * Produces the hidden name a save gives its new file, which is the fixed prefix plus lower-case
 * hex digits from the system's random source, and tests whether a name has exactly that form.
 */
#include "platform/save_names.h"

#include <cstdint>

#include "common/hex.h"
#include "platform/platform.h"

namespace vonta::platform {
namespace {

constexpr std::string_view kPrefix = ".vonta-save-";
constexpr std::size_t kDigits = 12;

}  // namespace

Result<std::string> temporary_save_name() {
    std::uint8_t random[kDigits / 2] = {};
    if (auto filled = random_bytes(random); !filled) return filled.take_error();
    return std::string(kPrefix) + lower_hex_bytes(random);
}

bool is_temporary_save_name(std::string_view name) {
    // Upper-case digits, or any other length, are refused.
    if (name.size() != kPrefix.size() + kDigits || !name.starts_with(kPrefix)) return false;
    for (const char c : name.substr(kPrefix.size()))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace vonta::platform

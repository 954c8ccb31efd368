#include "platform/save_names.h"

#include <cstdint>

#include "platform/platform.h"

namespace vonta::platform {
namespace {

constexpr std::string_view kPrefix = ".vonta-save-";
constexpr std::size_t kDigits = 12;

}  // namespace

Result<std::string> temporary_save_name() {
    static const char digits[] = "0123456789abcdef";
    std::uint8_t random[kDigits / 2] = {};
    if (auto filled = random_bytes(random); !filled) return filled.take_error();
    std::string name(kPrefix);
    for (const std::uint8_t b : random) {
        name.push_back(digits[b >> 4]);
        name.push_back(digits[b & 15]);
    }
    return name;
}

bool is_temporary_save_name(std::string_view name) {
    if (name.size() != kPrefix.size() + kDigits || !name.starts_with(kPrefix)) return false;
    for (const char c : name.substr(kPrefix.size()))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace vonta::platform

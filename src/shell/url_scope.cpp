// The opener's scope: `url` glob patterns in allow and deny lists.
#include "shell/plugins.h"

namespace vonta::shell {
namespace {

bool glob(std::string_view pattern, std::string_view text) {
    std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p, ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++, mark = t;
        } else if (star != std::string_view::npos) {
            p = star + 1, t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

bool any_url_matches(const std::vector<nlohmann::json>& entries, std::string_view url) {
    for (const nlohmann::json& entry : entries) {
        if (entry.is_object() && entry.contains("url") && entry["url"].is_string() &&
            glob(entry["url"].get_ref<const std::string&>(), url)) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool url_allowed(const config::ScopeLists* scope, std::string_view url) {
    if (scope == nullptr) return false;
    return any_url_matches(scope->allow, url) && !any_url_matches(scope->deny, url);
}

}  // namespace vonta::shell

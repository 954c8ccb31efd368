// The opener's scope: `url` glob patterns in allow and deny lists.
#include "shell/plugins.h"

#include "common/glob.h"

namespace vonta::shell {
namespace {

bool any_url_matches(const std::vector<nlohmann::json>& entries, std::string_view url) {
    for (const nlohmann::json& entry : entries) {
        if (entry.is_object() && entry.contains("url") && entry["url"].is_string() &&
            glob_match(entry["url"].get_ref<const std::string&>(), url)) {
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

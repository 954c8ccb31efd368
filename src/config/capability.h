// The shell commands that the page may call, resolved from the program's grant
// when the program is built, and the scopes handed to the plug-ins.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vonta::config {

// Where a call comes from: the page served from the program's local origin, or
// anything else (a remote page).
enum class CallOrigin { Local, Remote };

// One grant of a command: the local page, in windows whose label matches one
// of the glob patterns. No entry carries web-view patterns or a scope.
struct GrantEntry {
    CallOrigin origin = CallOrigin::Local;
    std::vector<std::string> window_patterns;
};

struct ScopeLists {
    std::vector<nlohmann::json> allow;
    std::vector<nlohmann::json> deny;
};

struct Capability {
    // "plugin:" + plug-in + "|" + command -> one entry per time it was granted.
    std::map<std::string, std::vector<GrantEntry>> allowed_commands;
    std::map<std::string, std::vector<GrantEntry>> denied_commands;
    // plug-in name -> its global scope.
    std::map<std::string, ScopeLists> global_scopes;
    // Off: the program's own commands are not looked up in the table.
    bool app_access_list = false;
};

// The key under which a plug-in command is granted.
std::string command_key(std::string_view plugin, std::string_view command);

// The resolved capability of the program (fixed; equal on every call).
Capability capability();

// Glob match of a window label against a pattern ("*" any run, "?" one byte).
bool window_pattern_matches(std::string_view pattern, std::string_view label);

// True when the key is allowed and one of its entries matches the call.
bool command_allowed(const Capability& capability, std::string_view key, CallOrigin origin,
                     std::string_view window_label);

}  // namespace vonta::config

// The file-system plug-in. Its global scope allows and denies nothing, so
// every path is refused before the file system is touched, with a text that
// repeats only the start of a path of any length.
#include "shell/plugins.h"

#include <array>

#include "bridge/arguments.h"
#include "common/quoted.h"

namespace vonta::shell {
namespace {

class FsPlugin final : public Plugin {
public:
    std::string_view name() const override { return "fs"; }

    bool call(std::string_view command, const nlohmann::json& args, const PluginEnv&, Reply reply) override {
        static const std::array<std::string_view, 8> path_commands = {
            "exists", "mkdir", "open", "read_dir", "read_file", "read_text_file", "read_text_file_lines", "write_file"};
        const std::string key = "plugin:fs|" + std::string(command);
        for (std::string_view known : path_commands) {
            if (command != known) continue;
            const std::string* path = text_arg(args, "path", key, reply);
            if (path == nullptr) return true;
            reply(false, "forbidden path: " + bounded_text(*path) + " (the file-system scope allows no path)");
            return true;
        }
        if (command == "write" || command == "read_text_file_lines_next") {
            // Resources come only from `open` and `read_text_file_lines`,
            // which never succeed, so no id names one. Only a number is
            // shown: anything else is described by its kind.
            const auto rid = args.find("rid");  // end() for a body that is no object
            const bool given = rid != args.end();
            if (given && !rid->is_number_integer()) {
                reply(false, bridge::invalid_args_text(key, "rid", bridge::invalid_type(*rid, "a resource id")));
                return true;
            }
            reply(false, "resource id " + (given ? rid->dump() : std::string("?")) + " is invalid");
            return true;
        }
        return false;
    }
};

}  // namespace

std::unique_ptr<Plugin> fs_plugin() { return std::make_unique<FsPlugin>(); }

}  // namespace vonta::shell

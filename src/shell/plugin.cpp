/*
 * Reads a plug-in's text argument through the bridge's rule; on failure it answers the error
 * through the reply and returns nullptr.
 */
#include "shell/plugin.h"

#include "bridge/arguments.h"

namespace vonta::shell {

const std::string* text_arg(const nlohmann::json& args, std::string_view key, std::string_view command,
                            const Reply& reply) {
    Result<const std::string*> text = bridge::string_argument(args, command, key);
    if (!text) {
        reply(false, text.error());
        return nullptr;
    }
    return *text;
}

}  // namespace vonta::shell

#include "shell/plugin.h"

#include "lib/args.h"

namespace vonta::shell {

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason) {
    std::string text = "invalid args `";
    text.append(key).append("` for command `").append(command).append("`: ").append(reason);
    return text;
}

const std::string* text_arg(const nlohmann::json& args, std::string_view key, std::string_view command,
                            const Reply& reply) {
    const std::string name(key);
    if (!args.is_object() || !args.contains(name)) {
        reply(false, invalid_args_text(key, command,
                                       "command " + std::string(command) + " missing required key " + name));
        return nullptr;
    }
    const nlohmann::json& value = args.at(name);
    if (!value.is_string()) {
        // By its kind, as the program's own commands say it: printing the
        // value itself would echo whatever the page sent, however deep.
        reply(false, invalid_args_text(key, command,
                                       "invalid type: " + lib::describe_unexpected(value) + ", expected a string"));
        return nullptr;
    }
    return value.get_ptr<const std::string*>();
}

}  // namespace vonta::shell

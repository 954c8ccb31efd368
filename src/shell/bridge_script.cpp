#include "shell/bridge_script.h"

#include "shell/answer_delivery.h"
#include "shell/bridge_js.h"
#include "shell/ipc.h"

#include <utility>

namespace vonta::shell {

std::string bridge_script(std::string_view launch_key) {
    const std::string ipc = std::string(kCommandScheme) + "://localhost/";
    // None of the values holds a quote or a back slash, so each stands in
    // the script's string literals as it is.
    const std::pair<std::string_view, std::string_view> fills[] = {
        {"__KEY__", launch_key},
        {"__IPC__", ipc},
        {"__CHANNEL__", kChannelName},
        {"__CLIPBOARD__", kClipboardChannelName},
        {"__CALLBACK_HEADER__", kCallbackHeader},
        {"__ERROR_HEADER__", kErrorHeader},
        {"__KEY_HEADER__", kKeyHeader},
        {"__STATUS_HEADER__", kStatusHeader},
        {"__AFTER_HEADER__", kAfterHeader},
        {"__BY_SCRIPT__", kAnswerByScript},
    };
    std::string script(kBridgeJs);
    for (const auto& [name, value] : fills) {
        const std::string quoted = "\"" + std::string(name) + "\"";
        const auto at = script.find(quoted);
        if (at != std::string::npos) script.replace(at + 1, name.size(), value);
    }
    return script;
}

}  // namespace vonta::shell

// The bridge in the page and the message channel that carries calls once a
// request on the command scheme has failed.
#include <jsc/jsc.h>

#include <memory>

#include "bridge/json_text.h"
#include "shell/bridge_script.h"
#include "shell/gtk/shell_state.h"
#include "shell/ipc.h"

namespace vonta::shell {
namespace {

// Checks a channel message against the page's current URI and the launch key, then routes a valid
// call and replies to the message itself at once with null. The call's real answer arrives later
// through channel_reply, keyed by the callback ids. Every path returns TRUE, marking the reply as
// handled here.
gboolean on_channel_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                            gpointer data) {
    auto* state = static_cast<ShellState*>(data);
    Result<nlohmann::json> parsed = message_json(value);
    // Only too-deep JSON gets its own error text; any other parse failure becomes a null message.
    if (!parsed && parsed.error() == bridge::kJsonTooDeep) {
        webkit_script_message_reply_return_error_message(reply, parsed.error().c_str());
        return TRUE;
    }
    // Anything else that is no JSON object is refused by the checks below.
    nlohmann::json message = parsed ? std::move(*parsed) : nlohmann::json();
    // A missing view or URI is passed on as an empty string, not null.
    const char* uri = state->web_view ? webkit_web_view_get_uri(state->web_view) : nullptr;
    const CheckedRequest checked = check_channel_message(message, uri ? uri : "", state->launch_key);
    if (checked.kind != CheckedRequest::Kind::Call) {
        webkit_script_message_reply_return_error_message(reply, checked.reason.c_str());
        return TRUE;
    }
    // Channel calls always carry Local origin; the label is empty when no window config is set.
    CallSource source{state->window_config ? state->window_config->label : std::string(), config::CallOrigin::Local};
    route_call(state->router, source, checked.call.command, checked.call.body,
               state->answers->channel_reply({checked.call.callback, checked.call.error_callback}));
    // The null reply is made in the sender's own JS context, and this function's reference is
    // dropped after handing it over.
    JSCValue* nothing = jsc_value_new_null(jsc_value_get_context(value));
    webkit_script_message_reply_return_value(reply, nothing);
    g_object_unref(nothing);
    return TRUE;
}

}  // namespace

// Runs `done` once evaluation finishes, whether it succeeded or failed. `done` lives on the heap,
// owned by the callback, and the result and any error are released unread.
void run_in_page(WebKitWebView* view, const std::string& script, std::function<void()> done) {
    using Done = std::function<void()>;
    webkit_web_view_evaluate_javascript(
        view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // A script of an answer gives back nothing; one that failed, as
            // in a page that went away meanwhile, settles nothing either.
            GError* error = nullptr;
            if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error))
                g_object_unref(value);
            if (error != nullptr) g_error_free(error);
            // Ownership is taken before the call, so `done` is freed even if it throws.
            std::unique_ptr<Done> finished(static_cast<Done*>(data));
            (*finished)();
        },
        new Done(std::move(done)));
}

// The script and the channel handler both reach `state` by pointer, so `state` must outlive the
// content manager's use of them.
void install_bridge(ShellState& state) {
    const std::string script = bridge_script(state.launch_key);
    // Only pages of the local origin get the bridge, and with it the key.
    const std::string allowed = std::string(kPageOrigin) + "/*";
    // WebKit reads this allow list up to its terminating null.
    const char* const allow_list[] = {allowed.c_str(), nullptr};
    WebKitUserScript* user_script =
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
    webkit_user_content_manager_add_script(state.content_manager, user_script);
    webkit_user_script_unref(user_script);

    // Installed after the script, so the channel the bridge posts to exists before any page loads.
    connect_reply_channel(state, kChannelName, G_CALLBACK(on_channel_message));
}

Result<nlohmann::json> message_json(JSCValue* value) {
    // A value that cannot be written as JSON yields null text. That case becomes a null JSON value
    // rather than an error, so callers refuse it as a malformed message.
    char* json_text = jsc_value_to_json(value, 0);
    Result<nlohmann::json> parsed = json_text ? bridge::parse_json_body(json_text) : Result<nlohmann::json>(nullptr);
    g_free(json_text);
    return parsed;
}

void connect_reply_channel(ShellState& state, std::string_view name, GCallback on_message) {
    const std::string channel(name);
    webkit_user_content_manager_register_script_message_handler_with_reply(state.content_manager, channel.c_str(),
                                                                           nullptr);
    const std::string signal = "script-message-with-reply-received::" + channel;
    // The detailed signal name limits the handler to this channel's messages, and `&state` is the
    // user data every handler receives.
    g_signal_connect(state.content_manager, signal.c_str(), on_message, &state);
}

}  // namespace vonta::shell

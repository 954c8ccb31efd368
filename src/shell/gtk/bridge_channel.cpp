// The bridge in the page and the message channel that carries calls once a
// request on the command scheme has failed.
#include <jsc/jsc.h>

#include <deque>
#include <iterator>
#include <vector>

#include "bridge/json_text.h"
#include "shell/bridge_script.h"
#include "shell/gtk/shell_state.h"
#include "shell/ipc.h"

namespace vonta::shell {
namespace {

gboolean on_channel_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                            gpointer data) {
    auto* state = static_cast<ShellState*>(data);
    char* json_text = jsc_value_to_json(value, 0);
    Result<nlohmann::json> parsed = json_text ? bridge::parse_json_body(json_text) : Result<nlohmann::json>(nullptr);
    g_free(json_text);
    if (!parsed && parsed.error() == bridge::kJsonTooDeep) {
        webkit_script_message_reply_return_error_message(reply, parsed.error().c_str());
        return TRUE;
    }
    // Anything else that is no JSON object is refused by the checks below.
    nlohmann::json message = parsed ? std::move(*parsed) : nlohmann::json();
    const char* uri = state->web_view ? webkit_web_view_get_uri(state->web_view) : nullptr;
    const CheckedRequest checked = check_channel_message(message, uri ? uri : "", state->launch_key);
    if (checked.kind != CheckedRequest::Kind::Call) {
        webkit_script_message_reply_return_error_message(reply, checked.reason.c_str());
        return TRUE;
    }
    WebKitWebView* view = state->web_view;
    const std::string ok_id = checked.call.callback, error_id = checked.call.error_callback;
    TextReply answer = [view, ok_id, error_id](bool ok, bridge::SplitJsonText json_text) {
        settle_in_page(view, ok ? ok_id : error_id, std::move(json_text));
    };
    CallSource source{state->window_config ? state->window_config->label : std::string(), config::CallOrigin::Local};
    route_call(state->router, source, checked.call.command, checked.call.body, json_reply(answer), answer);
    JSCValue* nothing = jsc_value_new_null(jsc_value_get_context(value));
    webkit_script_message_reply_return_value(reply, nothing);
    g_object_unref(nothing);
    return TRUE;
}

// Scripts of one answer still to be run in the page, in order.
struct Delivery {
    std::deque<std::string> scripts;
    int on_their_way = 0;
};

// How many of an answer's scripts are sent ahead of those that have
// finished. The web view runs them in the order sent; with the next one
// already on its way, the page reads a piece while this side hands over the
// one after it, and with no more than that queued, the page still draws
// between two pieces.
constexpr int kScriptsOnTheirWay = 2;

// Sends the next script of `delivery`, which it owns: it goes with the last
// script to finish.
void send_next(WebKitWebView* view, Delivery* delivery) {
    if (delivery->scripts.empty()) {
        if (delivery->on_their_way == 0) delete delivery;
        return;
    }
    const std::string script = std::move(delivery->scripts.front());
    delivery->scripts.pop_front();
    ++delivery->on_their_way;
    webkit_web_view_evaluate_javascript(
        view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // A piece answers nothing; a page that went away meanwhile makes
            // the rest of the scripts do nothing either.
            GError* error = nullptr;
            if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error))
                g_object_unref(value);
            if (error != nullptr) g_error_free(error);
            auto* delivery = static_cast<Delivery*>(data);
            --delivery->on_their_way;
            send_next(WEBKIT_WEB_VIEW(source), delivery);
        },
        delivery);
}

}  // namespace

void settle_in_page(WebKitWebView* view, std::string_view callback, bridge::SplitJsonText json_text) {
    std::vector<std::string> scripts = settle_scripts(callback, std::move(json_text));
    auto* delivery = new Delivery{
        std::deque<std::string>(std::make_move_iterator(scripts.begin()), std::make_move_iterator(scripts.end()))};
    for (int i = 0; i < kScriptsOnTheirWay && !delivery->scripts.empty(); ++i) send_next(view, delivery);
}

void install_bridge(ShellState& state) {
    const std::string script = bridge_script(state.launch_key);
    // Only pages of the local origin get the bridge, and with it the key.
    const std::string allowed = std::string(kPageOrigin) + "/*";
    const char* const allow_list[] = {allowed.c_str(), nullptr};
    WebKitUserScript* user_script =
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
    webkit_user_content_manager_add_script(state.content_manager, user_script);
    webkit_user_script_unref(user_script);

    const std::string channel(kChannelName);
    webkit_user_content_manager_register_script_message_handler_with_reply(state.content_manager, channel.c_str(),
                                                                           nullptr);
    const std::string signal = "script-message-with-reply-received::" + channel;
    g_signal_connect(state.content_manager, signal.c_str(), G_CALLBACK(on_channel_message), &state);
}

}  // namespace vonta::shell

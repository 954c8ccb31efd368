// Paste reads the clipboard through GTK's own clipboard: the web view's
// reading takes only the text/plain targets, and answers "" for an owner that
// offers UTF8_STRING or STRING alone (terminals, most X programs), which the
// toolkit's text fields read.
#include <jsc/jsc.h>

#include "shell/bridge_script.h"
#include "shell/gtk/shell_state.h"
#include "shell/ipc.h"

namespace vonta::shell {
namespace {

// The reply to give once the owner of the clipboard has answered, with the
// context to make its value in.
struct PendingRead {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
};

void on_clipboard_text(GtkClipboard*, const gchar* text, gpointer data) {
    auto* pending = static_cast<PendingRead*>(data);
    // No owner, or none with text: null, and the page keeps what it has.
    JSCValue* value =
        text != nullptr ? jsc_value_new_string(pending->context, text) : jsc_value_new_null(pending->context);
    webkit_script_message_reply_return_value(pending->reply, value);
    g_object_unref(value);
    webkit_script_message_reply_unref(pending->reply);
    g_object_unref(pending->context);
    delete pending;
}

gboolean on_clipboard_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                              gpointer data) {
    auto* state = static_cast<ShellState*>(data);
    Result<nlohmann::json> parsed = message_json(value);
    const nlohmann::json message = parsed ? std::move(*parsed) : nlohmann::json();
    const char* uri = state->web_view ? webkit_web_view_get_uri(state->web_view) : nullptr;
    if (auto allowed = check_clipboard_message(message, uri ? uri : "", state->launch_key); !allowed) {
        webkit_script_message_reply_return_error_message(reply, allowed.error().c_str());
        return TRUE;
    }
    // The owner answers through the main loop, which goes on meanwhile.
    GtkClipboard* clipboard =
        gtk_clipboard_get_for_display(gtk_widget_get_display(GTK_WIDGET(state->web_view)), GDK_SELECTION_CLIPBOARD);
    auto* pending = new PendingRead{webkit_script_message_reply_ref(reply),
                                    JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)))};
    gtk_clipboard_request_text(clipboard, on_clipboard_text, pending);
    return TRUE;
}

}  // namespace

void install_clipboard_channel(ShellState& state) {
    connect_reply_channel(state, kClipboardChannelName, G_CALLBACK(on_clipboard_message));
}

}  // namespace vonta::shell

// Native dialogs: save and open pickers, and message boxes. Each answers when
// the user closes it, so the page's call stays pending meanwhile while the
// window's event loop goes on.
#include <gtk/gtk.h>

#include "shell/gtk/gtk_plugins.h"
#include "shell/plugins.h"

namespace vonta::shell {
namespace {

// Heap state that lives from show_picker until the picker's response. `multiple` decides whether
// the answer is an array or a single path.
struct PickerCall {
    Reply reply;
    bool multiple = false;
};

// Falls back to a static empty object, so callers can index the result without checks.
const nlohmann::json& options_of(const nlohmann::json& args) {
    static const nlohmann::json none = nlohmann::json::object();
    if (args.is_object() && args.contains("options") && args["options"].is_object()) return args["options"];
    return none;
}

// A missing or non-string value gives "", which callers treat as not given.
std::string text_option(const nlohmann::json& options, const char* key) {
    if (options.contains(key) && options[key].is_string()) return options[key].get<std::string>();
    return {};
}

// Only a boolean true counts; a string "true" or the number 1 gives false.
bool flag_option(const nlohmann::json& options, const char* key) {
    return options.contains(key) && options[key].is_boolean() && options[key].get<bool>();
}

// Each object filter gets its name (empty when absent) and one pattern per string extension. For
// example, {"name":"Images","extensions":["png","jpg"]} adds *.png and *.jpg. Non-objects and
// non-string extensions are skipped, and a filter without extensions is still added with no
// pattern.
void add_filters(GtkFileChooser* chooser, const nlohmann::json& options) {
    if (!options.contains("filters") || !options["filters"].is_array()) return;
    for (const nlohmann::json& filter : options["filters"]) {
        if (!filter.is_object()) continue;
        GtkFileFilter* gtk_filter = gtk_file_filter_new();
        gtk_file_filter_set_name(gtk_filter, text_option(filter, "name").c_str());
        if (filter.contains("extensions") && filter["extensions"].is_array()) {
            for (const nlohmann::json& extension : filter["extensions"]) {
                if (!extension.is_string()) continue;
                const std::string pattern = "*." + extension.get<std::string>();
                gtk_file_filter_add_pattern(gtk_filter, pattern.c_str());
            }
        }
        gtk_file_chooser_add_filter(chooser, gtk_filter);
    }
}

// `defaultPath` may be a folder, a file name or a path to a file.
void apply_default_path(GtkFileChooser* chooser, const std::string& path, bool saving) {
    if (path.empty()) return;
    if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
        gtk_file_chooser_set_current_folder(chooser, path.c_str());
        return;
    }
    // If the path is not an existing folder, the parent becomes the folder only for an absolute
    // path, and the base name is prefilled only when saving. When saving, "/home/a/out.txt" opens
    // /home/a with the name out.txt, while a relative "out.txt" only sets the name.
    char* folder = g_path_get_dirname(path.c_str());
    char* base = g_path_get_basename(path.c_str());
    if (g_path_is_absolute(path.c_str())) gtk_file_chooser_set_current_folder(chooser, folder);
    if (saving) gtk_file_chooser_set_current_name(chooser, base);
    g_free(folder);
    g_free(base);
}

// Runs once when the picker closes. Any response but Accept, such as Cancel, answers null, still
// as success. Releasing the dialog here balances the reference from gtk_file_chooser_native_new.
void on_picker_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    auto* call = static_cast<PickerCall*>(data);
    nlohmann::json answer = nullptr;
    if (response == GTK_RESPONSE_ACCEPT) {
        GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
        // With `multiple` the answer is an array of every path; otherwise it is the first path, or
        // null when the list is empty.
        if (call->multiple) {
            answer = nlohmann::json::array();
            for (GSList* f = files; f; f = f->next) answer.push_back(static_cast<char*>(f->data));
        } else if (files) {
            answer = static_cast<char*>(files->data);
        }
        // The list and each file name it holds are owned here and freed together.
        g_slist_free_full(files, g_free);
    }
    call->reply(true, answer);
    delete call;
    g_object_unref(dialog);
}

void show_picker(GtkWindow* parent, const nlohmann::json& options, bool saving, Reply reply) {
    // Folder selection applies only to opening; saving always uses the save action.
    const bool directory = !saving && flag_option(options, "directory");
    const GtkFileChooserAction action = saving      ? GTK_FILE_CHOOSER_ACTION_SAVE
                                        : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                    : GTK_FILE_CHOOSER_ACTION_OPEN;
    std::string title = text_option(options, "title");
    // An empty or missing title falls back to a default that matches the action.
    if (title.empty()) title = saving ? "Save File" : directory ? "Select Folder" : "Open File";
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(title.c_str(), parent, action, saving ? "_Save" : "_Open", "_Cancel");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    // Saving always picks one file, whatever the options say.
    auto* call = new PickerCall{std::move(reply), !saving && flag_option(options, "multiple")};
    gtk_file_chooser_set_select_multiple(chooser, call->multiple);
    if (saving) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    // Filters are not added when selecting a folder.
    if (!directory) add_filters(chooser, options);
    apply_default_path(chooser, text_option(options, "defaultPath"), saving);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    // From here the response callback owns `call` and the dialog. Showing returns at once, so the
    // plug-in's call returns while the reply is still pending.
    g_signal_connect(dialog, "response", G_CALLBACK(on_picker_response), call);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

struct MessageCall {
    Reply reply;
    bool answers_choice;
};

// "ask" answers true for Yes and "confirm" answers true for OK, while any other response, such as
// closing the box, gives false. "message" answers null.
void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
    auto* call = static_cast<MessageCall*>(data);
    const bool yes = response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES;
    call->reply(true, call->answers_choice ? nlohmann::json(yes) : nlohmann::json(nullptr));
    delete call;
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

void show_message(GtkWindow* parent, std::string_view command, const nlohmann::json& args, Reply reply) {
    const std::string message = text_option(args, "message");
    const std::string title = text_option(args, "title");
    const std::string kind = text_option(args, "kind");
    // An error or warning kind wins; otherwise "message" shows info and "ask" or "confirm" a
    // question.
    const GtkMessageType type = kind == "error"        ? GTK_MESSAGE_ERROR
                                : kind == "warning"    ? GTK_MESSAGE_WARNING
                                : command == "message" ? GTK_MESSAGE_INFO
                                                       : GTK_MESSAGE_QUESTION;
    const GtkButtonsType buttons = command == "ask"       ? GTK_BUTTONS_YES_NO
                                   : command == "confirm" ? GTK_BUTTONS_OK_CANCEL
                                                          : GTK_BUTTONS_OK;
    // The text goes through "%s", so a % in the page's message shows as is and is not read as a
    // format.
    GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, type, buttons, "%s", message.c_str());
    if (!title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    auto* call = new MessageCall{std::move(reply), command != "message"};
    g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), call);
    gtk_widget_show(dialog);
}

class DialogPlugin final : public Plugin {
public:
    std::string_view name() const override { return "dialog"; }

    // False declines a command it does not know without replying. True means reply has been or
    // will be called.
    bool call(std::string_view command, const nlohmann::json& args, const PluginEnv& env, Reply reply) override {
        if (command == "save" || command == "open") {
            show_picker(gtk_window_of(env), options_of(args), command == "save", std::move(reply));
            return true;
        }
        if (command == "ask" || command == "confirm" || command == "message") {
            // text_arg is given `reply`, and a null result ends the call as handled with no
            // further reply here.
            if (text_arg(args, "message", "plugin:dialog|" + std::string(command), reply) == nullptr) return true;
            show_message(gtk_window_of(env), command, args, std::move(reply));
            return true;
        }
        return false;
    }
};

}  // namespace

// Each call makes a new, independent plug-in.
std::unique_ptr<Plugin> dialog_plugin() { return std::make_unique<DialogPlugin>(); }

}  // namespace vonta::shell

// Opens addresses and files with the system's programs, within the opener's
// scope. The addresses and paths come from the page and may be megabytes
// long; a refusal repeats only their start.
#include <gio/gio.h>

#include "common/quoted.h"
#include "shell/gtk/gtk_plugins.h"
#include "shell/plugins.h"

namespace vonta::shell {
namespace {

// Asks GIO to open the address with the default program for its scheme. On success it sets ok and
// returns null; on failure it clears ok and returns the error text, cut by bounded_text, after
// freeing the GError.
nlohmann::json launch(const std::string& uri, bool& ok) {
    GError* error = nullptr;
    ok = g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error);
    if (ok) return nullptr;
    // GLib's message may repeat the address, which the page chose.
    std::string text = bounded_text(error ? error->message : "cannot open " + uri);
    if (error) g_error_free(error);
    return text;
}

class OpenerPlugin final : public Plugin {
public:
    std::string_view name() const override { return "opener"; }

    // Returns true for every command it knows, whether it succeeds, refuses or fails, because the
    // reply carries the outcome; only an unknown command name returns false.
    bool call(std::string_view command, const nlohmann::json& args, const PluginEnv& env, Reply reply) override {
        const std::string key = "plugin:opener|" + std::string(command);
        if (command == "open_url") {
            const std::string* url = text_arg(args, "url", key, reply);
            // A null from text_arg ends the call, and this method sends no reply of its own.
            if (url == nullptr) return true;
            // The scope check comes before any launch, and a refused address is echoed only
            // through bounded_text.
            if (!url_allowed(env.scope, *url)) {
                reply(false, "Not allowed to open url " + bounded_text(*url));
                return true;
            }
            bool ok = false;
            nlohmann::json answer = launch(*url, ok);
            reply(ok, answer);
            return true;
        }
        // The path argument is still checked, so a malformed call gets text_arg's handling rather
        // than this refusal.
        if (command == "open_path") {
            const std::string* path = text_arg(args, "path", key, reply);
            if (path == nullptr) return true;
            // The scope lists addresses only, so no path is within it.
            reply(false, "Not allowed to open path " + bounded_text(*path));
            return true;
        }
        if (command == "reveal_item_in_dir") {
            std::vector<std::string> paths;
            // A "paths" array wins over "path", and its non-string entries are dropped silently.
            // An empty array opens nothing and still replies true.
            if (args.is_object() && args.contains("paths") && args["paths"].is_array()) {
                for (const auto& p : args["paths"]) {
                    if (p.is_string()) paths.push_back(p.get<std::string>());
                }
            } else {
                const std::string* path = text_arg(args, "path", key, reply);
                if (path == nullptr) return true;
                paths.push_back(*path);
            }
            for (const std::string& path : paths) {
                GFile* file = g_file_new_for_path(path.c_str());
                // Only an existing path gets a parent. The root has no parent either, so "/" also
                // reports "no such file".
                GFile* parent = g_file_query_exists(file, nullptr) ? g_file_get_parent(file) : nullptr;
                g_object_unref(file);
                if (parent == nullptr) {
                    reply(false, "Failed to reveal " + bounded_text(path) + ": no such file");
                    return true;
                }
                // What gets opened is the containing folder's URI, not the item itself.
                char* uri = g_file_get_uri(parent);
                g_object_unref(parent);
                bool ok = false;
                nlohmann::json answer = launch(uri, ok);
                g_free(uri);
                // Stops at the first failure; folders already opened for earlier paths stay open.
                if (!ok) {
                    reply(false, answer);
                    return true;
                }
            }
            reply(true, nullptr);
            return true;
        }
        return false;
    }
};

}  // namespace

std::unique_ptr<Plugin> opener_plugin() { return std::make_unique<OpenerPlugin>(); }

}  // namespace vonta::shell

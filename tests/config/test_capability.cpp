/*
 * Checks the built-in permission table and the app description. The tests cover how many command
 * keys each plugin has, that each grant is only for local pages in the main window, which global
 * scopes exist, and how command_allowed combines key, origin and window label. They also cover
 * glob matching of window patterns and the fixed window, package and icon settings. The last test
 * builds the context on a thread with a larger stack and compares it with one built directly.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "config/app_context.h"
#include "config/capability.h"
#include "platform/platform.h"
#include "support/result_assert.h"

using vonta::config::CallOrigin;
using vonta::config::Capability;
using vonta::config::command_allowed;

namespace {

// Keys read plugin:<name>|<command>. The per-plugin counts below add up to the 107 keys, so no key
// may fall outside them.
TEST(Capability, Has107AllowedKeysSpreadOverThePluginsAsGranted) {
    const Capability cap = vonta::config::capability();
    EXPECT_EQ(cap.allowed_commands.size(), 107u);
    std::map<std::string, int> per_plugin;
    for (const auto& [key, entries] : cap.allowed_commands) {
        ASSERT_TRUE(key.starts_with("plugin:")) << key;
        const auto bar = key.find('|');
        ASSERT_NE(bar, std::string::npos) << key;
        // The name lies between the seven-character prefix and the bar: for plugin:fs|write_file
        // the bar is at 9, so substr(7, 2) gives fs.
        ++per_plugin[key.substr(7, bar - 7)];
    }
    const std::map<std::string, int> expected = {
        {"app", 7},    {"dialog", 5}, {"event", 4},     {"fs", 12},   {"image", 5},   {"menu", 22},
        {"opener", 2}, {"path", 8},   {"resources", 1}, {"tray", 11}, {"webview", 4}, {"window", 26},
    };
    EXPECT_EQ(per_plugin, expected);
    // The table holds no denials and no app-wide access list.
    EXPECT_TRUE(cap.denied_commands.empty());
    EXPECT_FALSE(cap.app_access_list);
}

TEST(Capability, EveryKeyIsGrantedOnceToTheMainWindowExceptTheTwoDialogPickers) {
    const Capability cap = vonta::config::capability();
    for (const auto& [key, entries] : cap.allowed_commands) {
        // Only the open and save dialog keys carry two entries. Every entry, including the second
        // ones, must still be Local and main only.
        const std::size_t expected = key == "plugin:dialog|open" || key == "plugin:dialog|save" ? 2 : 1;
        EXPECT_EQ(entries.size(), expected) << key;
        for (const auto& entry : entries) {
            EXPECT_EQ(entry.origin, CallOrigin::Local) << key;
            EXPECT_EQ(entry.window_patterns, std::vector<std::string>{"main"}) << key;
        }
    }
    const auto& open = cap.allowed_commands.at("plugin:dialog|open");
    // The open key's two entries name the same window patterns, so the second grant reaches no
    // further window.
    EXPECT_EQ(open[0].window_patterns, open[1].window_patterns);
}

TEST(Capability, NamesTheKeysThePageAndTheLinkScriptUse) {
    const Capability cap = vonta::config::capability();
    for (const char* key :
         {"plugin:dialog|save", "plugin:dialog|open", "plugin:opener|open_url", "plugin:opener|reveal_item_in_dir",
          "plugin:app|shell_version", "plugin:fs|scope-app-index", "plugin:fs|scope-app-recursive",
          "plugin:fs|write_file", "plugin:window|title", "plugin:menu|set_as_windows_menu_for_nsapp"}) {
        // Besides the total, each of these keys must be present under its exact spelling.
        EXPECT_EQ(cap.allowed_commands.count(key), 1u) << key;
    }
}

// fs has a scope with no allow or deny entries. The opener's allow list holds four url patterns,
// in this order, each as a JSON object with one url field.
TEST(Capability, GlobalScopesAreEmptyForFilesAndTheDefaultAddressesForTheOpener) {
    const Capability cap = vonta::config::capability();
    ASSERT_EQ(cap.global_scopes.size(), 2u);
    EXPECT_TRUE(cap.global_scopes.at("fs").allow.empty());
    EXPECT_TRUE(cap.global_scopes.at("fs").deny.empty());
    const auto& opener = cap.global_scopes.at("opener");
    ASSERT_EQ(opener.allow.size(), 4u);
    const char* urls[] = {"mailto:*", "tel:*", "http://*", "https://*"};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(opener.allow[i], (nlohmann::json{{"url", urls[i]}}));
    EXPECT_TRUE(opener.deny.empty());
}

// A call passes only when its key is in the table, it comes from a Local origin and its window
// label matches. The label main2 and an empty label fail. Keys compare exactly, so a capital
// letter or a trailing space fails, and a key that exists but was never granted is refused.
TEST(Capability, AllowsOnlyGrantedKeysFromTheLocalPageInTheMainWindow) {
    const Capability cap = vonta::config::capability();
    const struct {
        const char* key;
        CallOrigin origin;
        const char* window;
        bool allowed;
    } cases[] = {
        {"plugin:dialog|save", CallOrigin::Local, "main", true},
        {"plugin:dialog|open", CallOrigin::Local, "main", true},
        {"plugin:fs|scope-app-index", CallOrigin::Local, "main", true},
        {"plugin:opener|open_path", CallOrigin::Local, "main", false},  // exists, not granted
        {"plugin:dialog|save", CallOrigin::Local, "other", false},
        {"plugin:dialog|save", CallOrigin::Local, "main2", false},
        {"plugin:dialog|save", CallOrigin::Local, "", false},
        {"plugin:dialog|save", CallOrigin::Remote, "main", false},
        {"plugin:dialog|Save", CallOrigin::Local, "main", false},
        {"plugin:dialog|save ", CallOrigin::Local, "main", false},
        {"init_tts", CallOrigin::Local, "main", false},  // never a key of the table
    };
    for (const auto& c : cases) {
        EXPECT_EQ(command_allowed(cap, c.key, c.origin, c.window), c.allowed) << c.key << " in " << c.window;
    }
}

// Patterns match the whole label case-sensitively. * matches any run, even an empty one, and ?
// needs exactly one character, so m?in fails on min.
TEST(WindowPatterns, MatchLabelsAsGlobs) {
    const struct {
        const char* pattern;
        const char* label;
        bool matches;
    } cases[] = {
        {"main", "main", true},  {"main", "Main", false}, {"main", "mai", false},   {"main", "mainx", false},
        {"*", "anything", true}, {"*", "", true},         {"ma*", "main", true},    {"*in", "main", true},
        {"m?in", "main", true},  {"m?in", "min", false},  {"a*b*c", "aXbYc", true}, {"a*b*c", "aXbY", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vonta::config::window_pattern_matches(c.pattern, c.label), c.matches)
            << c.pattern << " vs " << c.label;
    }
}

TEST(AppContext, DescribesTheProgramAndItsOneWindow) {
    const auto context = vonta::config::app_context(vonta::config::PAGE_ASSETS);
    EXPECT_EQ(context.config.product_name, "Vonta");
    EXPECT_EQ(context.config.version, "0.1.0");
    EXPECT_EQ(context.config.identifier, "com.ombrelith.vonta");
    EXPECT_FALSE(context.config.content_security_policy.has_value());
    ASSERT_EQ(context.config.windows.size(), 1u);
    const auto& window = context.config.windows[0];
    EXPECT_EQ(window.label, "main");
    EXPECT_EQ(window.url, "index.html");
    EXPECT_EQ(window.title, "Vonta");
    EXPECT_EQ(window.width, 1280);
    EXPECT_EQ(window.height, 820);
    EXPECT_EQ(window.min_width, 1024);
    EXPECT_EQ(window.min_height, 680);
    // Every optional size limit and position is unset.
    EXPECT_FALSE(window.max_width || window.max_height || window.x || window.y);
    EXPECT_TRUE(window.create && window.resizable && window.maximizable && window.minimizable && window.closable &&
                window.visible && window.decorations);
    EXPECT_FALSE(window.center || window.always_on_top || window.fullscreen || window.maximized ||
                 window.use_https_scheme || window.javascript_disabled);

    EXPECT_EQ(context.package.name, "Vonta");
    EXPECT_EQ(context.package.package_name, "vonta-desktop");
    EXPECT_EQ(context.package.version.major, 0u);
    EXPECT_EQ(context.package.version.minor, 1u);
    EXPECT_EQ(context.package.version.patch, 0u);
    EXPECT_TRUE(context.package.version.pre_release.empty() && context.package.version.build.empty());

    // The icon is 16 by 16 RGBA, so it takes 16*16*4 = 1024 bytes. Byte 3 is the alpha of the
    // top-left pixel, and (8*16+8)*4+3 = 547 is the alpha of the pixel at (8, 8).
    EXPECT_EQ(context.default_window_icon.width, 16u);
    EXPECT_EQ(context.default_window_icon.height, 16u);
    ASSERT_EQ(context.default_window_icon.rgba.size(), 1024u);
    EXPECT_EQ(context.default_window_icon.rgba[3], 0) << "the top-left corner is transparent";
    EXPECT_EQ(context.default_window_icon.rgba[(8 * 16 + 8) * 4 + 3], 255) << "the centre is opaque";
    // Equal data pointers show that the context refers to the same asset storage.
    EXPECT_EQ(context.assets.files.data(), vonta::config::PAGE_ASSETS.files.data());
}

// 8u << 20 gives an 8 MiB stack. The thread body fills built by reference, and built is checked
// only after the thread's Result reports success.
TEST(AppContext, BuildsTheSameContextOnALargeStack) {
    std::optional<vonta::config::AppContext> built;
    auto thread = vonta::platform::run_thread_with_stack(
        8u << 20, [&] { built = vonta::config::app_context_thread_body(vonta::config::PAGE_ASSETS); });
    ASSERT_OK(thread);
    ASSERT_TRUE(built.has_value());
    const auto direct = vonta::config::app_context(vonta::config::PAGE_ASSETS);
    EXPECT_EQ(built->config.identifier, direct.config.identifier);
    ASSERT_EQ(built->capability.allowed_commands.size(), direct.capability.allowed_commands.size());
    // The two tables are walked in step, so equal sizes plus equal keys at each step show the same
    // keys in the same order.
    auto a = built->capability.allowed_commands.begin();
    for (const auto& [key, entries] : direct.capability.allowed_commands) {
        EXPECT_EQ(a->first, key);
        EXPECT_EQ(a->second.size(), entries.size());
        ++a;
    }
}

}  // namespace

/*
 * Assembles the program's fixed start-up description from literal values and version constants;
 * only the page files come from the caller, and capability() supplies the command grant.
 * app_context_thread_body runs the same build but turns a thrown std::exception into an empty
 * optional, so the exception does not leave the configuration thread.
 */
#include "config/app_context.h"

#include "vonta_version.h"

namespace vonta::config {
namespace {

WindowConfig main_window() {
    WindowConfig window;
    window.label = "main";
    window.url = "index.html";
    window.title = "Vonta";
    window.width = 1280;
    window.height = 820;
    window.min_width = 1024;
    window.min_height = 680;
    return window;
}

}  // namespace

AppContext app_context(PageAssets assets) {
    AppContext context;
    context.config.product_name = "Vonta";
    context.config.version = kVersion;
    context.config.identifier = "com.ombrelith.vonta";
    context.config.windows = {main_window()};
    context.config.development_url = Url{"http", "localhost", 1420, "/"};
    context.config.frontend_dist = "../dist";
    context.config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                                   "icons/icon.ico"};
    context.assets = assets;
    // The span only refers to the pixel bytes; kWindowIconSide serves as both width and height.
    context.default_window_icon =
        WindowIcon{kWindowIconSide, kWindowIconSide, std::span<const unsigned char>(kWindowIconRgba)};
    // The two empty strings are the version's pre-release and build parts.
    context.package = PackageInfo{"Vonta", SemanticVersion{kVersionMajor, kVersionMinor, kVersionPatch, "", ""}, "you",
                                  "A desktop application", "vonta-desktop"};
    context.capability = capability();
    return context;
}

std::optional<AppContext> app_context_thread_body(PageAssets assets) {
    try {
        return app_context(std::move(assets));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace vonta::config

/*
 * Builds the speech engine once and stores it in the process-wide slot. init_tts returns early
 * when the slot is already set. Otherwise it asks the app for its resource folder, searches four
 * candidate folders for the model file and checks for the voices file beside it. It then creates
 * the engine and offers it to the slot.
 */
#include <memory>

#include "common/unicode.h"
#include "lib/commands.h"
#include "platform/platform.h"

namespace vonta::lib {
namespace {

// Paths are shown as text; bytes that are not UTF-8 become U+FFFD.
std::string display_path(const std::string& path) { return unicode::to_valid_utf8(path); }

}  // namespace

std::vector<std::string> model_folder_candidates(const std::string& resource_dir, const std::string& exe_dir) {
    return {platform::join(resource_dir, "models"), platform::join(exe_dir, "models"), "../models", "models"};
}

std::string executable_folder() {
    const auto exe = platform::executable_path();
    return exe ? platform::parent_folder(*exe) : std::string();
}

Result<std::string> find_model_folder(const std::vector<std::string>& candidates) {
    for (const auto& folder : candidates) {
        if (platform::path_exists(platform::join(folder, kModelFileName))) return folder;
    }
    // Every candidate is listed in search order, so the text shows all four places looked at.
    std::string text = "Models directory not found. Tried: ";
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (i != 0) text += ", ";
        text += display_path(candidates[i]);
    }
    return fail(std::move(text));
}

std::optional<std::string> init_tts_when_set() {
    if (ENGINE.get() == nullptr) return std::nullopt;
    return std::string("already_initialized");
}

Result<std::string> init_tts(const bridge::AppHandle& app) {
    if (auto answer = init_tts_when_set()) return std::move(*answer);

    // An app without a resource-folder service fails the same way as a service that reports an
    // error.
    auto resource_dir = app.resource_dir ? app.resource_dir() : Result<std::string>(fail("no resource folder service"));
    if (!resource_dir) return fail("Resource dir error: " + resource_dir.error());

    auto folder = find_model_folder(model_folder_candidates(*resource_dir, executable_folder()));
    if (!folder) return folder.take_error();

    const std::string model_path = platform::join(*folder, kModelFileName);
    const std::string voices_path = platform::join(*folder, kVoicesFileName);
    // The voices file must sit in the same folder where the model was found, not in any other
    // candidate.
    if (!platform::path_exists(voices_path)) return fail("voices.npz not found at: " + display_path(voices_path));

    auto engine = tts::TtsEngine::create(model_path, voices_path);
    if (!engine) return engine.take_error();

    // When another call stored an engine first, the slot hands this one back and the first engine
    // stays.
    auto refused = ENGINE.set(std::make_unique<EngineMutex>(std::move(*engine)));
    if (refused) return fail("Engine already set");
    return std::string("initialized");
}

}  // namespace vonta::lib

/*
 * Builds the argument list for one eSpeak NG phonemization call.
 */
#include "tts/espeak_args.h"

namespace vonta::tts {

std::vector<std::string> espeak_arguments(std::string_view chunk) {
    return {"--ipa", "-q", "-v", "en-us", "--", std::string(chunk)};
}

}  // namespace vonta::tts

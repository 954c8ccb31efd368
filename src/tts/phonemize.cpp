#include "tts/phonemize.h"

#include "common/unicode.h"
#include "platform/platform.h"
#include "tts/espeak_args.h"
#include "tts/stage_times.h"

namespace vonta::tts {

namespace {

// eSpeak NG prints one line per clause; the model wants the words of the whole
// chunk on one line, separated by single spaces.
std::string normalise_phonemes(std::string_view raw) {
    const std::string text = unicode::to_valid_utf8(raw);
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    bool pending_space = false;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const char32_t c = unicode::next_scalar(text, pos);
        if (unicode::is_white_space(c)) {
            pending_space = !out.empty();
            continue;
        }
        if (pending_space) out.push_back(' ');
        pending_space = false;
        out.append(text, start, pos - start);
    }
    return out;
}

}  // namespace

Result<std::string> phonemize(std::string_view chunk) {
    // Looked up anew for every chunk, so installing or removing eSpeak NG
    // takes effect at once.
    const auto program = platform::locate_espeak();
    if (!program) return fail("Failed to run espeak-ng: program not found");

    auto run = [&] {
        const StageClock clock(&StageTimes::espeak, &StageTimes::espeak_calls);
        return platform::run_process(*program, espeak_arguments(chunk));
    }();
    if (!run) return fail("Failed to run espeak-ng: " + run.error());
    if (run->exit_status != 0) return fail("espeak-ng error: " + unicode::to_valid_utf8(run->standard_error));
    return normalise_phonemes(run->standard_output);
}

std::vector<std::int64_t> input_ids(const SymbolMap& symbol_map, std::string_view phonemes) {
    std::vector<std::int64_t> ids;
    ids.reserve(phonemes.size() + 3);
    ids.push_back(0);
    // Phoneme text from phonemize is valid already; anything else is made so
    // first, since the scalar walk relies on well-formed input.
    std::string repaired;
    std::string_view text = phonemes;
    if (!unicode::is_valid_utf8(text)) text = repaired = unicode::to_valid_utf8(phonemes);
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto found = symbol_map.find(unicode::next_scalar(text, pos));
        if (found != symbol_map.end()) ids.push_back(found->second);
    }
    ids.push_back(10);
    ids.push_back(0);
    return ids;
}

}  // namespace vonta::tts

#include "tts/phonemize.h"

#include <cstdint>

#include "common/quoted.h"
#include "common/unicode.h"
#include "platform/platform.h"
#include "tts/espeak_args.h"
#include "tts/stage_times.h"

namespace vonta::tts {

namespace {

// A chunk holds at most a few hundred bytes of text, whose phonemes take a
// few KB; a broken or hostile program may print without end. Standard
// output is allowed a thousand times what a chunk needs, and of standard
// error only what its failure text can carry is held: failure_text shows
// fewer bytes than these, so a stream cut here always ends in "…" there.
constexpr platform::OutputLimits kEspeakOutputLimits{.standard_output = kPhonemeOutputLimit,
                                                     .standard_error = kErrorTextLimit};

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

// eSpeak NG's standard error as the text of its failure: without the line
// end that closes its last line, and bounded, since a broken installation
// may print without end. With nothing printed, how the program ended.
std::string failure_text(const platform::ProcessOutput& run) {
    static constexpr std::string_view kPrefix = "espeak-ng error: ";
    std::string_view message = run.standard_error;
    if (message.ends_with("\r\n"))
        message.remove_suffix(2);
    else if (message.ends_with('\n'))
        message.remove_suffix(1);
    if (message.empty()) {
        if (run.signal != 0) return std::string(kPrefix) + "killed by signal " + std::to_string(run.signal);
        // Windows's exit codes are unsigned (a crash ends with 3221225477,
        // 0xC0000005); POSIX ones lie between 1 and 255 either way.
        return std::string(kPrefix) + "exited with status " +
               std::to_string(static_cast<std::uint32_t>(run.exit_status));
    }
    return std::string(kPrefix) + bounded_text(message, kErrorTextLimit - kPrefix.size());
}

}  // namespace

Result<std::string> phonemize(std::string_view chunk) {
    // Looked up anew for every chunk, so installing or removing eSpeak NG
    // takes effect at once.
    const auto program = platform::locate_espeak();
    if (!program) return fail("Failed to run espeak-ng: program not found");

    auto run = [&] {
        const StageClock clock(&StageTimes::espeak, &StageTimes::espeak_calls);
        return platform::run_process(*program, espeak_arguments(chunk), kEspeakOutputLimits);
    }();
    if (!run) return fail(bounded_text("Failed to run espeak-ng: " + run.error()));
    if (run->exit_status != 0 || run->signal != 0) return fail(failure_text(*run));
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

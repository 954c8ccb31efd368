// The back end's single entry for the page's own commands: it serves the
// shell's calls through the contract of bridge/invocation.h.
#pragma once

#include "bridge/invocation.h"

namespace vonta::lib {

// Runs one of the four commands and answers it before returning true; returns
// false, without answering, for any other name. A bridge::CommandHandler.
bool dispatch_command(bridge::Invocation invocation);

// Answers `init_tts` at once when the engine exists, and returns true; every
// other call, and `init_tts` before the engine is built, is left to
// dispatch_command in its turn (false). Reads the engine slot without
// waiting, so a generation that holds the engine does not hold this up.
// A bridge::EarlyAnswer.
bool answer_early(bridge::Invocation& invocation);

}  // namespace vonta::lib

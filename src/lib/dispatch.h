// The back end's single entry for the page's own commands: it serves the
// shell's calls through the contract of bridge/invocation.h.
#pragma once

#include "bridge/invocation.h"

namespace vonta::lib {

// Runs one of the four commands and answers it before returning true; returns
// false, without answering, for any other name. A bridge::CommandHandler.
bool dispatch_command(bridge::Invocation invocation);

}  // namespace vonta::lib

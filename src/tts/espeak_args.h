// The command line of one eSpeak NG call, apart from running it so that the
// arguments can be checked without the program.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vonta::tts {

// "-v en-us" selects the American English voice that the model was trained on;
// "-l" would be eSpeak NG's line-length option and leave the British default
// in force. The "--" keeps a chunk that starts with "-" from being read as an
// option: everything after it is text.
std::vector<std::string> espeak_arguments(std::string_view chunk);

}  // namespace vonta::tts

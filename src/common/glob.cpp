#include "common/glob.h"

namespace vonta {

bool glob_match(std::string_view pattern, std::string_view text) {
    // On a mismatch the last "*" takes one more byte of the text. A later
    // "*" makes every earlier choice final, so one remembered star suffices:
    // no recursion, and at most pattern size times text size steps.
    std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace vonta

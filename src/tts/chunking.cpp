/*
 * Cuts text into chunks at sentence marks or at a byte limit, walking whole UTF-8 scalars so that
 * no cut splits a character. close_buffer drops blank chunks, and finish_chunk trims the others
 * and makes each end in a mark.
 */
#include "tts/chunking.h"

#include "common/unicode.h"

namespace vonta::tts {

namespace {

bool closes_chunk(char32_t c) { return c == U'.' || c == U'!' || c == U'?'; }

bool ends_in_mark(std::string_view text) {
    if (text.empty()) return false;
    switch (text.back()) {
        case '.':
        case ',':
        case '!':
        case '?':
        case ':':
        case ';': return true;
        default: return false;
    }
}

void close_buffer(std::string_view buffer, std::vector<std::string>& chunks) {
    if (unicode::trim_white_space(buffer).empty()) return;
    chunks.push_back(finish_chunk(buffer));
}

}  // namespace

std::string finish_chunk(std::string_view chunk) {
    std::string finished(unicode::trim_white_space(chunk));
    // A chunk cut by size, such as "and then", becomes "and then,".
    if (!ends_in_mark(finished)) finished.push_back(',');
    return finished;
}

std::vector<std::string> split_into_chunks(std::string_view text) {
    // The text comes from outside; the scalar walk needs well-formed UTF-8.
    std::string repaired;
    if (!unicode::is_valid_utf8(text)) text = repaired = unicode::to_valid_utf8(text);

    std::vector<std::string> chunks;
    std::size_t start = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = unicode::next_scalar(text, pos);
        // pos is already past c, so the mark stays in the chunk it closes: "Hi. Yo" gives "Hi."
        // and "Yo,".
        if (closes_chunk(c) || pos - start >= kChunkCloseBytes) {
            close_buffer(text.substr(start, pos - start), chunks);
            start = pos;
        }
    }
    // The text after the last cut; if it is blank it is dropped, so an empty text gives no chunks.
    close_buffer(text.substr(start), chunks);
    return chunks;
}

}  // namespace vonta::tts

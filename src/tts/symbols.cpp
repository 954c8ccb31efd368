/*
 * Numbers characters by walking UTF-8 scalars, the id rising once per character; with SYMBOLS the
 * quotation mark therefore maps to 15.
 */
#include "tts/symbols.h"

#include "common/unicode.h"

namespace vonta::tts {

SymbolMap build_symbol_map(std::string_view symbols) {
    SymbolMap map;
    std::int64_t id = 0;
    for (std::size_t pos = 0; pos < symbols.size(); ++id) map.insert_or_assign(unicode::next_scalar(symbols, pos), id);
    return map;
}

}  // namespace vonta::tts

// The phoneme symbol table: the model's input id of each character.
#pragma once

#include <string_view>

#include "tts/engine.h"

namespace vonta::tts {

// The model's symbols in id order, as UTF-8: "$", sixteen punctuation marks
// and space, A-Z, a-z, then 109 IPA characters; 178 characters, 302 bytes.
// The ASCII quotation mark stands at 11, 14 and 15.
inline constexpr std::string_view SYMBOLS =
    "$"                                                             // 0
    ";:,.!?\u00A1\u00BF\u2014\u2026\"\u00AB\u00BB\"\" "             // 1-16: punctuation and space
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ"                                    // 17-42
    "abcdefghijklmnopqrstuvwxyz"                                    // 43-68
    "\u0251\u0250\u0252\u00E6\u0253\u0299\u03B2\u0254\u0255\u00E7"  // 69-78
    "\u0257\u0256\u00F0\u02A4\u0259\u0258\u025A\u025B\u025C\u025D"  // 79-88
    "\u025E\u025F\u0284\u0261\u0260\u0262\u029B\u0266\u0267\u0127"  // 89-98
    "\u0265\u029C\u0268\u026A\u029D\u026D\u026C\u026B\u026E\u029F"  // 99-108
    "\u0271\u026F\u0270\u014B\u0273\u0272\u0274\u00F8\u0275\u0278"  // 109-118
    "\u03B8\u0153\u0276\u0298\u0279\u027A\u027E\u027B\u0280\u0281"  // 119-128
    "\u027D\u0282\u0283\u0288\u02A7\u0289\u028A\u028B\u2C71\u028C"  // 129-138
    "\u0263\u0264\u028D\u03C7\u028E\u028F\u0291\u0290\u0292\u0294"  // 139-148
    "\u02A1\u0295\u02A2\u01C0\u01C1\u01C2\u01C3\u02C8\u02CC\u02D0"  // 149-158
    "\u02D1\u02BC\u02B4\u02B0\u02B1\u02B2\u02B7\u02E0\u02E4\u02DE"  // 159-168
    "\u2193\u2191\u2192\u2197\u2198'\u0329\u2019\u1D7B";            // 169-177

// Each character of `symbols` (valid UTF-8) with its position as its id,
// counted in characters from 0; a character met again takes the later id.
SymbolMap build_symbol_map(std::string_view symbols = SYMBOLS);

}  // namespace vonta::tts

// What the built-in statements share: their rows, string arguments and
// whole-number arguments.
#pragma once

#include <string>

#include "interp/api.hpp"

namespace velmor {

// A built-in's row of the routing table, with the ";" message of its names.
template <size_t N>
constexpr StatementRow builtin_row(const BuiltinNames<N>& names, Handler handler) {
  return {names.type, names.type == TOKEN_IDENTIFIER ? names.word : nullptr, handler, names.semicolon};
}

// One token: a string literal's text, or the string value of the first
// variable of that name that holds a string. Any other token fails with the
// plain message `bad`.
const std::string& string_argument(const char* bad);

// A value converted to a 32-bit integer: truncated toward zero, saturated
// at the 32-bit limits, NaN giving 0.
int to_int32(double value);

}  // namespace velmor

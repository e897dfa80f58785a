// What the built-in statements share: their opening "(", string arguments
// and whole-number arguments.
#pragma once

#include <string>

#include "interp/api.hpp"

namespace velmor {

// The "(" after a built-in's keyword: "Expected '(' after <name>".
void open_call(const char* name);

// One token: a string literal's text, or the string value of the first
// variable of that name that holds a string. Any other token fails with the
// plain message `bad`.
const std::string& string_argument(const char* bad);

// A value converted to a 32-bit integer: truncated toward zero, saturated
// at the 32-bit limits, NaN giving 0.
int to_int32(double value);

}  // namespace velmor

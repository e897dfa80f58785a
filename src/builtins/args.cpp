/*
 * Reads string arguments at the token cursor and narrows computed doubles to int for the built-in
 * handlers.
 */
#include "builtins/args.hpp"

#include <cmath>
#include <limits>

namespace velmor {

const std::string& string_argument(const char* bad) {
  const Token& t = peek();
  if (t.type == TOKEN_STRING) {
    take();
    return t.text;
  }
  if (t.type != TOKEN_IDENTIFIER) error("%s", bad);
  take();
  // take() has moved the cursor past the name, hence the step back.
  Variable* v = first_string_record(variable_at(current_token - 1));
  if (!v) error(message::UNDEFINED_STRING, t.text.c_str());
  return v->string;
}

int to_int32(double value) {
  if (std::isnan(value)) return 0;
  // Casting an out-of-range double is undefined, so 3e9 returns 2147483647 here.
  if (value >= 2147483647.0) return std::numeric_limits<int>::max();
  if (value <= -2147483648.0) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

}  // namespace velmor

// The cursor operations over the token array.
#include "interp.hpp"

namespace velmor {

int current_token = 0;
int current_line = 1;

const Token& peek() { return tokens[current_token]; }

const Token& advance() { return tokens[current_token++]; }

bool match(TokenType type) {
  if (!check(type)) return false;
  take();
  return true;
}

void consume(TokenType type, const char* message) {
  if (!match(type)) error_got(message, peek());
}

}  // namespace velmor

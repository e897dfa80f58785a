// The interpreter's state, the cursor and the consume-error; the cursor
// operations themselves are inline in tokens.hpp.
#include "interp.hpp"

namespace velmor {

Interpreter interpreter;
int current_token = 0;
int current_line = 1;

void missing(const char* message) { error_got(message, peek()); }

}  // namespace velmor

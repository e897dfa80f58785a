// The interpreter's state and the consume-error; the cursor operations
// themselves are inline in cursor.hpp.
#include "interp.hpp"

namespace velmor {

Interpreter interpreter;

void missing(const char* message) { error_got(message, peek()); }

}  // namespace velmor

// What the editor offers at the cursor: keywords and statement snippets,
// the built-ins and expression functions with their arguments, the
// variables declared above and the result variables of the built-ins
// called above.
#pragma once

#include <nlohmann/json.hpp>

#include "lsp/symbols.hpp"

namespace velmor::lsp {

// The protocol's CompletionItem list; empty inside a string literal or a
// comment, and where a var's new name is typed.
nlohmann::json completion(const Symbols& symbols, Position at);

}  // namespace velmor::lsp

// Going from a name to where it is made and used: definitions,
// references, the document's variables, and renaming a variable.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "lsp/symbols.hpp"

namespace velmor::lsp {

// A request that cannot be done as asked; the message says why.
struct Refusal {
  std::string message;
};

// A variable's first var; a result variable's statement that last wrote
// it above the word. Null where there is none.
nlohmann::json definition(const Symbols& symbols, const std::string& uri, Position at);
// Every use of the variable at `at`, its vars only when asked for (a
// result variable's uses are the words that read it).
nlohmann::json references(const Symbols& symbols, const std::string& uri, Position at, bool declarations);
// The variables the document declares, each at its first var, with its kind.
nlohmann::json document_symbols(const Symbols& symbols);
// The range and name a rename would change; null away from any name.
// Throws Refusal for a name that cannot be renamed.
nlohmann::json prepare_rename(const Symbols& symbols, Position at);
// The edits that rename the variable at `at` everywhere. Throws Refusal
// for a name that cannot be renamed, or a new name that cannot be one.
nlohmann::json rename(const Symbols& symbols, const std::string& uri, Position at, const std::string& new_name);

}  // namespace velmor::lsp

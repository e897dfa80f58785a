// A document's settings: the velmor-lint.toml that holds for its file, found
// and read as velmor-lint finds and reads it. Only a file:// document has
// one; any other (an unsaved buffer) is checked with none.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "lsp/document.hpp"

namespace velmor::lsp {

// The path of a file:// URI, its %XX escapes decoded; "" for any other URI,
// or one whose path cannot be a file's.
std::string path_of_uri(const std::string& uri);

// The diagnostics of a document as its settings want them: its findings
// without the rules they leave out; or, when the settings cannot be read
// or name another edition than this server's, one diagnostic on the first
// line that says so, since the findings would be another edition's.
nlohmann::json diagnostics_for(const std::string& uri, const Document& document);

}  // namespace velmor::lsp

// A document's settings: the velmor-lint.toml that holds for its file, found
// and read as velmor-lint finds and reads it. Only a file:// document has
// one; any other (an unsaved buffer) is checked with none.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "lint/config.hpp"
#include "lsp/document.hpp"

namespace velmor::lsp {

// The path of a file:// URI, its %XX escapes decoded; "" for any other URI,
// or one whose path cannot be a file's.
std::string path_of_uri(const std::string& uri);

// What a document's settings let through: the findings of the rules its
// file shows (every rule when there is no file); or, when the file cannot
// be read or names another edition than this server's, none, and `fault`,
// the one diagnostic on the first line that says so, in their place.
struct Shown {
  lint::Config config;
  nlohmann::json fault;  // null when the settings hold
  bool shows(const std::string& rule) const { return fault.is_null() && config.shows(rule); }
};

Shown shown_for(const std::string& uri, const Document& document);

// The diagnostics of a document as its settings want them: its findings
// without the rules they leave out; or, when the settings cannot be read
// or name another edition than this server's, one diagnostic on the first
// line that says so, since the findings would be another edition's.
nlohmann::json diagnostics_for(const std::string& uri, const Document& document);

}  // namespace velmor::lsp

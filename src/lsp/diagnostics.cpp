#include "lsp/diagnostics.hpp"

#include <climits>
#include <string>

#include "interp/characters.hpp"
#include "interp/limits.hpp"
#include "lint/lint.hpp"
#include "lsp/position.hpp"

namespace velmor::lsp {

namespace {

// The range of a finding: from its place over the name or number that
// starts there, or over the one character there; empty at a line's end.
nlohmann::json range_of(const Document& document, const lint::Finding& f) {
  const std::string& text = document.text();
  size_t from = document.lint_offset(f.line, f.column), end = document.lint_offset(f.line, INT_MAX);
  size_t to = from;
  while (to < end && is_name_byte(text[to])) ++to;
  if (to == from && from < end) to = from + sequence_length(static_cast<unsigned char>(text[from]));
  if (to > end) to = end;
  return {{"start", as_json(document.position_of(from))}, {"end", as_json(document.position_of(to))}};
}

}  // namespace

nlohmann::json diagnostics_of(const Document& document) {
  nlohmann::json list = nlohmann::json::array();
  if (document.text().size() > static_cast<size_t>(MAX_SCRIPT_BYTES)) {
    // The interpreter refuses such a script before reading it.
    nlohmann::json at = {{"line", 0}, {"character", 0}};
    list.push_back({{"range", {{"start", at}, {"end", at}}},
                    {"severity", 1},
                    {"source", "velmor-lint"},
                    {"message", "larger than a script may be (" + std::to_string(MAX_SCRIPT_BYTES) + " bytes)"}});
    return list;
  }
  for (const lint::Finding& f : lint::lint_text(document.text())) list.push_back(diagnostic_of(document, f));
  return list;
}

nlohmann::json diagnostic_of(const Document& document, const lint::Finding& f) {
  return {{"range", range_of(document, f)},
          {"severity", f.severity == lint::Severity::error ? 1 : 2},
          {"code", f.rule},
          {"source", "velmor-lint"},
          {"message", f.message}};
}

}  // namespace velmor::lsp

#include "lsp/actions.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "interp/limits.hpp"
#include "lint/lint.hpp"
#include "lsp/diagnostics.hpp"
#include "lsp/position.hpp"
#include "lsp/settings.hpp"

namespace velmor::lsp {

using nlohmann::json;

namespace {

// A place as (line, UTF-16 column), which compare as positions do.
using Place = std::pair<long, long>;

Place place_of(const json& position) {
  Position p = lsp::position_of(position);
  return {p.line, p.character};
}

// A place of the lint (line and byte column, both from 1) in the protocol's terms.
json position_of(const Document& document, int line, int column) {
  return as_json(document.position_of(document.lint_offset(line, column)));
}

json text_edit(const Document& document, const lint::Edit& e) {
  return {{"range", {{"start", position_of(document, e.line, e.column)},
                     {"end", position_of(document, e.end_line, e.end_column)}}},
          {"newText", e.text}};
}

// Whether the client asks for quick fixes: it names no kinds, or one of
// them is "quickfix" or a kind above it.
bool wants_quick_fixes(const json& context) {
  auto only = context.find("only");
  if (only == context.end() || only->is_null()) return true;
  const std::string quickfix = "quickfix";
  return std::any_of(only->begin(), only->end(), [&](const json& kind) {
    if (!kind.is_string()) return false;
    const std::string& k = kind.get_ref<const std::string&>();
    return k.empty() || k == quickfix || quickfix.starts_with(k + ".");
  });
}

}  // namespace

json code_actions(const std::string& uri, const Document& document, const json& params) {
  json actions = json::array();
  const json& range = params.at("range");
  Place from = place_of(range.at("start")), to = place_of(range.at("end"));
  if (to < from) std::swap(from, to);
  if (!wants_quick_fixes(params.value("context", json::object()))) return actions;
  // A text too large to run is not checked: its one diagnostic has no fix.
  if (document.text().size() > static_cast<size_t>(MAX_SCRIPT_BYTES)) return actions;
  // Only a finding the editor shows is fixed: the file's velmor-lint.toml
  // may leave its rule out, or name another edition, and then none is.
  const Shown shown = shown_for(uri, document);
  for (const lint::Finding& f : lint::lint_text(document.text())) {
    const lint::Fix& fix = f.fix;
    if (fix.edits.empty() || !shown.shows(f.rule)) continue;
    const json diagnostic = diagnostic_of(document, f);
    Place start = place_of(diagnostic["range"]["start"]), end = place_of(diagnostic["range"]["end"]);
    if (end < from || to < start) continue;
    json edits = json::array();
    for (const lint::Edit& e : fix.edits) edits.push_back(text_edit(document, e));
    actions.push_back({{"title", fix.title},
                       {"kind", "quickfix"},
                       {"diagnostics", json::array({diagnostic})},
                       {"isPreferred", true},
                       {"edit", {{"changes", {{uri, edits}}}}}});
  }
  return actions;
}

}  // namespace velmor::lsp

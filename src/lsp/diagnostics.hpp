// A document's findings as the protocol's diagnostics, from the same
// analysis velmor-lint reports.
#pragma once

#include <nlohmann/json.hpp>

#include "lint/lint.hpp"
#include "lsp/document.hpp"

namespace velmor::lsp {

nlohmann::json diagnostics_of(const Document& document);

// One of the document's findings as a diagnostic.
nlohmann::json diagnostic_of(const Document& document, const lint::Finding& f);

}  // namespace velmor::lsp

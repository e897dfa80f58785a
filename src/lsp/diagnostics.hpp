// A document's findings as the protocol's diagnostics, from the same
// analysis velmor-lint reports.
#pragma once

#include <nlohmann/json.hpp>

#include "lsp/document.hpp"

namespace velmor::lsp {

nlohmann::json diagnostics_of(const Document& document);

}  // namespace velmor::lsp

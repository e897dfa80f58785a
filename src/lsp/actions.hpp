// Code actions: the fixes velmor-lint's findings carry, offered as the
// protocol's quick fixes, each with the diagnostic it mends.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "lsp/document.hpp"

namespace velmor::lsp {

// The answer to textDocument/codeAction for the document of `uri`: a quick
// fix for each finding with a fix whose diagnostic meets the asked range.
nlohmann::json code_actions(const std::string& uri, const Document& document, const nlohmann::json& params);

}  // namespace velmor::lsp

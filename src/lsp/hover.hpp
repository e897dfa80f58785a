// What the editor shows over a word: a built-in's or an expression
// function's signature, summary, result and errors; a variable's kind and
// var; a result variable's writer.
#pragma once

#include <nlohmann/json.hpp>

#include "lsp/symbols.hpp"

namespace velmor::lsp {

// The protocol's Hover for the word at `at`, or null where there is none
// (white space, a number, a literal, a comment, punctuation).
nlohmann::json hover(const Symbols& symbols, Position at);

}  // namespace velmor::lsp

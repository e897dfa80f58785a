// The bytes a name and a number are made of, as the lexer reads them.
// velmor-lint and velmor-lsp find names in a text by the same rule.
#pragma once

namespace velmor {

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A byte a name may start with: a letter or "_".
constexpr bool is_name_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

// A byte of a name after its first: a letter, a digit or "_".
constexpr bool is_name_byte(char c) { return is_name_start(c) || is_digit(c); }

}  // namespace velmor

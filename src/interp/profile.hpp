// What an edition of the interpreter switches (interp/edition.hpp says
// which one is compiled). Its limits are in interp/limits.hpp, its token
// codes, keyword tables and the operators each lexer makes in
// interp/token_list.hpp.
#pragma once

#include "interp/edition.hpp"
#include "interp/limits.hpp"

namespace velmor {

struct Profile {
  const char* version;  // the edition's version string (velmor's own lives in the command line)

  // Lexer.
  bool escapes;             // backslash escapes in string literals
  bool any_blank;           // every white-space byte is skipped, not only space, tab, CR, LF
  bool lax_numbers;         // a number takes every digit and dot that follows
  bool skip_lone_and_or;    // a single "&" or "|" is dropped without a message

  // Expressions.
  bool unary;               // prefix "-" and "!"
  bool logical;             // "&&" and "||"
  bool calls;               // abs(x) and the other expression functions

  // Statements.
  bool arithmetic_print;    // print(x + 1) computes
  bool flush_print;         // print flushes standard output
  bool string_assignment;   // x = "text"; stores a string
  bool expression_statements;  // any other statement start is an expression and ";"
  bool random;              // the first run seeds the random generator

  // Header line: the strict scans, or the looser ones of the beta edition.
  bool strict_header;

  // Errors.
  bool line_numbers;        // "[Error at line N] " rather than "[Error] "
  bool found_text;          // a missing token's message names the token found
  bool text_mode;           // a script's CR LF pairs are read as LF
};

inline constexpr Profile full_profile = {
    .version = nullptr,
    .escapes = true, .any_blank = false, .lax_numbers = false, .skip_lone_and_or = false,
    .unary = true, .logical = true, .calls = true,
    .arithmetic_print = true, .flush_print = true, .string_assignment = true,
    .expression_statements = false, .random = true,
    .strict_header = true,
    .line_numbers = true, .found_text = true, .text_mode = false,
};

inline constexpr Profile core_profile = {
    .version = "4.0.0-Release",
    .escapes = true, .any_blank = false, .lax_numbers = false, .skip_lone_and_or = false,
    .unary = true, .logical = true, .calls = false,
    .arithmetic_print = false, .flush_print = true, .string_assignment = true,
    .expression_statements = false, .random = false,
    .strict_header = true,
    .line_numbers = true, .found_text = true, .text_mode = true,
};

inline constexpr Profile beta_profile = {
    .version = "4.0.0-Beta",
    .escapes = false, .any_blank = true, .lax_numbers = true, .skip_lone_and_or = true,
    .unary = false, .logical = false, .calls = false,
    .arithmetic_print = false, .flush_print = false, .string_assignment = false,
    .expression_statements = true, .random = false,
    .strict_header = false,
    .line_numbers = false, .found_text = false, .text_mode = true,
};

#if VELMOR_EDITION == VELMOR_EDITION_FULL
inline constexpr const Profile& edition = full_profile;
#elif VELMOR_EDITION == VELMOR_EDITION_CORE
inline constexpr const Profile& edition = core_profile;
#elif VELMOR_EDITION == VELMOR_EDITION_BETA
inline constexpr const Profile& edition = beta_profile;
#endif

// A message in the edition's words: the beta edition says less.
constexpr const char* say(const char* full, const char* beta) {
  return VELMOR_EDITION == VELMOR_EDITION_BETA ? beta : full;
}

}  // namespace velmor

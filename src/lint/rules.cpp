// The rules, and the edition this build checks for.
#include <algorithm>

#include "interp/interp.hpp"
#include "interp/version.hpp"
#include "lint/check.hpp"

namespace velmor::lint {

namespace {

// One table holds the name and summary of each rule, and the functions after it answer from that
// table or from the edition fixed at build time. The command line prints the table for
// --list-rules and checks names against it, as suppression comments do, so a rule missing here
// could be neither selected nor silenced by name. The edition's name decides whether main checks
// the files itself or hands over to the program that program_for gives.
constexpr Rule rule_table[] = {
    {"unknown-character", "a byte that starts no token; the run stops before it starts"},
    {"unterminated-string", "a string literal without its closing quote"},
    {"string-too-long", "a string literal longer than a string may be, reported as unterminated"},
    {"too-many-tokens", "a script longer than the token table; the run stops before it starts"},
    {"edition-construct", "a construct the chosen edition does not have"},
    {"misplaced-header", "a header line that is not the first line, so it is not a header"},
    {"unclosed-header", "a header without '>', whose search for 'nel' runs on into the script"},
    {"syntax-error", "the statement where the run stops"},
    {"reserved-word", "a keyword where a variable name is wanted"},
    {"undefined-variable", "a name read or assigned before any var declares it"},
    {"result-before-builtin", "a result variable read before its built-in has run"},
    {"argument-kind", "a built-in given a variable of the wrong kind: a number for a string, no array for an array"},
    {"var-in-loop", "a var inside a loop: a new record on every pass, and the first one wins"},
    {"redeclaration", "a second var of a name: its record is never read or assigned"},
    {"string-comparison", "a comparison of string variables, which compares their numbers"},
    {"unchanging-condition", "a loop condition that nothing inside the loop can change"},
    {"unclosed-block", "a '{' that is never closed"},
    {"multiline-string", "a string literal over several lines, which shifts the error lines after it"},
    {"too-many-variables", "more variable records than the store holds"},
    {"unused-variable", "a variable that is declared but never read"},
    {"bad-suppression", "a velmor-lint comment that names no rule, or a rule that does not exist"},
};

}  // namespace

// The span views a static array, so it stays valid for the whole run.
std::span<const Rule> rules() { return rule_table; }

// Only a whole, case-sensitive match counts. An empty name matches nothing, so
// --select=syntax-error, with its trailing comma is refused for the empty piece after it.
bool is_rule(std::string_view name) {
  return std::any_of(std::begin(rule_table), std::end(rule_table),
                     [name](const Rule& r) { return name == r.name; });
}

// Each name returned here must also be known to program_for, whose result --version prints without
// a null check.
const char* edition_name() {
  switch (VELMOR_EDITION) {
    case VELMOR_EDITION_CORE: return "core";
    case VELMOR_EDITION_BETA: return "beta";
    default: return "full";
  }
}

std::string velmor_version() {
  if constexpr (VELMOR_EDITION == VELMOR_EDITION_FULL) {
    return VERSION_STRING;
  } else {
    return std::string("Re+") + edition.version;
  }
}

// Null marks an unknown edition; parse relies on it to refuse a bad --edition before hand_over
// uses the name.
const char* program_for(std::string_view edition) {
  if (edition == "full") return "velmor-lint";
  if (edition == "core") return "velmor-lint-core";
  if (edition == "beta") return "velmor-lint-beta";
  return nullptr;
}

}  // namespace velmor::lint

/*
 * Writes the Markdown shown for the word under the cursor. hover finds the word's index, and its
 * role picks the text: built-ins and functions are described from the library's entries alone,
 * while variables and results also depend on where in the script the word stands.
 */
#include "lsp/hover.hpp"

#include <string>

namespace velmor::lsp {

namespace {

std::string code(const std::string& text) { return "```velmor\n" + text + "\n```\n"; }

std::string a_kind(Kind kind) { return kind == Kind::array ? "an array" : std::string("a ") + kind_name(kind); }

std::string result_line(const Entry& e) {
  if (e.result.empty()) return "";
  // The two differ only for a numbered result, whose shown name ends in a literal N that needs
  // explaining.
  if (e.result != e.result_key)
    return "\n**Result:** `" + e.result + "`, " + a_kind(e.result_kind) +
           " (N: the number of variables in the store when it runs)\n";
  return "\n**Result:** `" + e.result + "`, " + a_kind(e.result_kind) + "\n";
}

// The heading is written even when the entry lists no errors.
std::string errors(const Entry& e) {
  std::string out = "\n**Errors:**\n";
  for (const std::string& message : e.errors) out += "- `" + message + "`\n";
  return out;
}

// The signature gets a ";" here because this is a statement; function_text leaves it off, since a
// function stands inside an expression.
std::string builtin_text(const Entry& e) {
  return code(e.signature + ";") + "\n" + e.summary + ".\n" + result_line(e) + errors(e);
}

std::string function_text(const Entry& e) {
  std::string writes = e.result.empty() ? "" : "\n**Writes:** `" + e.result + "`, " + a_kind(e.result_kind) + "\n";
  return code(e.signature) + "\n" + e.summary + " (an expression function).\n" + writes + errors(e);
}

std::string variable_text(const Symbols& s, const Variable& v, size_t at) {
  if (v.declarations.empty()) return code(v.name) + "\nNo var declares `" + v.name + "`.\n";
  const Word& declaration = s.words()[v.declarations.front()];
  // With the cursor on the first byte of the declared name the two offsets are equal, so the
  // declaration does not count as below.
  std::string below = declaration.span.start > at ? ", below: reading it here before that var runs stops the run" : "";
  return code("var " + v.name) + "\nA " + std::string(kind_name(s.kind_at(v, at))) + " variable, declared on line " +
         std::to_string(declaration.line) + below + ".\n";
}

std::string result_text(const Symbols& s, const Word& w) {
  // The pointer is not tested: a word of Role::result must have a name that writer_of knows.
  const Entry& e = *writer_of(w.text);
  std::string text = code(w.text) + "\nThe result variable of `" + e.word + "`: " + a_kind(e.result_kind) + ".\n";
  const ResultWrite* last = s.last_write(w.text, w.span.start);
  if (!last) return text + "\nNo statement above writes it.\n";
  // Names the writer found in the script, which need not be the entry above when a statement and a
  // function share a result name.
  return text + "\nLast written on line " + std::to_string(s.words()[last->word].line) + ", by `" +
         last->writer->word + "`.\n";
}

}  // namespace

nlohmann::json hover(const Symbols& s, Position at) {
  size_t offset = s.offset(at);
  long k = s.word_at(offset);
  if (k < 0) return nullptr;
  const Word& w = s.words()[k];
  std::string text;
  // The lookups are dereferenced as they come, so a role may be given only to a word its table
  // holds. Other roles, such as keywords, show nothing.
  switch (w.role) {
    case Role::builtin: text = builtin_text(*builtin_statement(w.text)); break;
    case Role::function: text = function_text(*expression_function(w.text)); break;
    case Role::variable: text = variable_text(s, *s.variable(w.text), offset); break;
    case Role::result: text = result_text(s, w); break;
    default: return nullptr;
  }
  return {{"contents", {{"kind", "markdown"}, {"value", text}}}, {"range", s.range_of(static_cast<size_t>(k))}};
}

}  // namespace velmor::lsp

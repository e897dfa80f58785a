#include "lsp/completion.hpp"

#include <set>
#include <string>

namespace velmor::lsp {

using nlohmann::json;

namespace {

// The protocol's CompletionItemKind and InsertTextFormat codes.
constexpr int FUNCTION = 3, VARIABLE = 6, KEYWORD = 14, SNIPPET = 15;
constexpr int PLAIN_TEXT = 1, SNIPPET_TEXT = 2;

// The words that begin a statement or a part of one.
constexpr const char* statement_keywords[] = {"print", "var", "if", "else", "while", "for"};

struct Snippet {
  const char* label;
  const char* detail;
  const char* body;
};

// No placeholder is a reserved word: i, u and r are the short forms of
// ryn's commands and name no variable.
constexpr Snippet snippets[] = {
    {"for", "for loop", "for (var ${1:k} = 0; ${1:k} < ${2:count}; ${1:k} = ${1:k} + 1) {\n\t$0\n}"},
    {"if", "if statement", "if (${1:condition}) {\n\t$0\n}"},
    {"if/else", "if statement with else", "if (${1:condition}) {\n\t$2\n} else {\n\t$0\n}"},
    {"while", "while loop", "while (${1:condition}) {\n\t$0\n}"},
    {"var", "variable declaration", "var ${1:name} = ${2:0};$0"},
    {"print", "print statement", "print(${1:value});$0"},
};

json item(const std::string& label, int kind, const std::string& detail, const std::string& insert, int format) {
  return {{"label", label}, {"kind", kind}, {"detail", detail}, {"insertText", insert}, {"insertTextFormat", format}};
}

// str is both a statement and an expression function: the detail tells
// the two apart.
json entry_item(const Entry& e, const char* what) {
  json i = item(e.word, FUNCTION, std::string(what) + ": " + e.signature, e.snippet, SNIPPET_TEXT);
  std::string result = e.result.empty() ? "" : " Result: `" + e.result + "`.";
  i["documentation"] = {{"kind", "markdown"}, {"value", e.summary + "." + result}};
  return i;
}

// Whether the cursor stands where a var's new name is typed: after "var",
// or in the name that follows it.
bool naming_a_variable(const Symbols& s, size_t offset) {
  long typed = s.word_at(offset), before = typed - 1;
  if (typed < 0)
    for (size_t k = 0; k < s.words().size() && s.words()[k].span.end <= offset; ++k) before = static_cast<long>(k);
  return before >= 0 && s.words()[before].role == Role::keyword && s.words()[before].text == "var";
}

}  // namespace

json completion(const Symbols& s, Position at) {
  size_t offset = s.offset(at);
  json items = json::array();
  if (s.in_text(offset) || naming_a_variable(s, offset)) return items;
  for (const char* word : statement_keywords) items.push_back(item(word, KEYWORD, "keyword", word, PLAIN_TEXT));
  for (const Snippet& snippet : snippets)
    items.push_back(item(snippet.label, SNIPPET, snippet.detail, snippet.body, SNIPPET_TEXT));
  for (const Entry& e : builtin_statements()) items.push_back(entry_item(e, "built-in statement"));
  for (const Entry& e : expression_functions_shown()) items.push_back(entry_item(e, "expression function"));
  long typed = s.word_at(offset);
  for (const Variable& v : s.variables()) {
    if (v.declarations.empty() || s.words()[v.declarations.front()].span.end > offset) continue;
    if (v.declarations.front() == static_cast<size_t>(typed)) continue;  // the name being typed
    items.push_back(item(v.name, VARIABLE, std::string(kind_name(s.kind_at(v, offset))) + " variable", v.name,
                         PLAIN_TEXT));
  }
  // rand's results are named only when it runs.
  std::set<std::string> results;
  for (const ResultWrite& w : s.result_writes()) {
    const Entry& e = *w.writer;
    if (s.words()[w.word].span.end > offset || e.result != e.result_key || !results.insert(e.result).second) continue;
    items.push_back(item(e.result, VARIABLE, "result of " + e.word + ", " + kind_name(e.result_kind), e.result,
                         PLAIN_TEXT));
  }
  return items;
}

}  // namespace velmor::lsp

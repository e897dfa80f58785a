/*
 * Answers what an editor asks about the name under the cursor, and refuses renames that cannot be
 * done. Apart from the list of the document's variables, an answer starts from a position turned
 * into a word of Symbols, and that word's role decides the rest: variables are answered from their
 * recorded declarations and uses, result variables from the recorded writes. A rename passes two
 * gates, whether the old name may change and whether the new one may be taken, and a failed gate
 * throws Refusal before an edit is built.
 */
#include "lsp/navigation.hpp"

#include <algorithm>

#include "interp/characters.hpp"
#include "interp/limits.hpp"

namespace velmor::lsp {

using nlohmann::json;

namespace {

// The protocol's SymbolKind codes.
constexpr int SYMBOL_STRING = 15, SYMBOL_NUMBER = 16, SYMBOL_ARRAY = 18;

json location(const Symbols& s, const std::string& uri, size_t word) {
  return {{"uri", uri}, {"range", s.range_of(word)}};
}

// The pointer leads into the Symbols passed in, so it must not outlive them. A position right
// after a name can still find that name, since Symbols::word_at falls back to a word that ends
// there.
const Word* word_at(const Symbols& s, Position at) {
  long k = s.word_at(s.offset(at));
  return k < 0 ? nullptr : &s.words()[static_cast<size_t>(k)];
}

// The test for empty comes first, so name[0] is a character of the name.
bool is_name(const std::string& name) {
  return !name.empty() && is_name_start(name[0]) && std::all_of(name.begin(), name.end(), is_name_byte);
}

// The variable a rename at this word would change, or why there is none.
const Variable& renamed(const Symbols& s, const Word& w) {
  switch (w.role) {
    case Role::keyword: throw Refusal{"'" + w.text + "' is a reserved word, not a variable: it cannot be renamed"};
    case Role::builtin: throw Refusal{"'" + w.text + "' is a built-in statement: it cannot be renamed"};
    case Role::function: throw Refusal{"'" + w.text + "' is an expression function: it cannot be renamed"};
    case Role::result:
      // writer_of is not null here: classify gives Role::result just to names for which it found a
      // writer.
      throw Refusal{"'" + w.text + "' is the result variable of " + writer_of(w.text)->word +
                    ": its name is fixed, so it cannot be renamed"};
    case Role::variable: break;
    default: throw Refusal{"only a variable can be renamed"};
  }
  // The lookup cannot fail: classify records a use, and with it a Variable, for each word it gives
  // Role::variable.
  const Variable& v = *s.variable(w.text);
  if (v.declarations.empty())
    throw Refusal{"no var declares '" + w.text + "': only a declared variable can be renamed"};
  return v;
}

void check_new_name(const Symbols& s, const Variable& v, const std::string& name) {
  if (!is_name(name))
    throw Refusal{"'" + name +
                  "' is no name: a name starts with a letter or '_' and holds only letters, digits and '_'"};
  if (name.size() > static_cast<size_t>(MAX_NAME))
    throw Refusal{"'" + name + "' is longer than the " + std::to_string(MAX_NAME) + " characters a name may have"};
  if (is_reserved(name)) throw Refusal{"'" + name + "' is a reserved word and cannot name a variable"};
  if (expression_function(name) || builtin_statement(name))
    throw Refusal{"'" + name + "' is the word of a built-in and cannot name a variable"};
  if (writer_of(name)) throw Refusal{"'" + name + "' is the result variable of " + writer_of(name)->word};
  const Variable* taken = s.variable(name);
  // Both pointers lead into the same list of variables, so comparing them tells whether the new
  // name is the variable's own. Renaming x to x therefore passes and yields edits that change
  // nothing.
  if (taken && taken != &v) {
    std::string where = taken->declarations.empty()
                            ? "already used in this script"
                            : "already declared on line " + std::to_string(s.words()[taken->declarations.front()].line);
    throw Refusal{"'" + name + "' is " + where};
  }
}

}  // namespace

json definition(const Symbols& s, const std::string& uri, Position at) {
  const Word* w = word_at(s, at);
  if (!w) return nullptr;
  if (w->role == Role::variable) {
    const Variable& v = *s.variable(w->text);
    return v.declarations.empty() ? json(nullptr) : location(s, uri, v.declarations.front());
  }
  if (w->role == Role::result) {
    // The write must start before this word; one further down the text does not count.
    const ResultWrite* last = s.last_write(w->text, w->span.start);
    return last ? location(s, uri, last->word) : json(nullptr);
  }
  return nullptr;
}

json references(const Symbols& s, const std::string& uri, Position at, bool declarations) {
  const Word* w = word_at(s, at);
  if (w && w->role == Role::result) {
    // A result variable has no var: its uses are the words that read it.
    json list = json::array();
    for (size_t k = 0; k < s.words().size(); ++k)
      if (s.words()[k].role == Role::result && s.words()[k].text == w->text) list.push_back(location(s, uri, k));
    return list;
  }
  if (!w || w->role != Role::variable) return nullptr;
  const Variable& v = *s.variable(w->text);
  json list = json::array();
  for (size_t use : v.uses) {
    // The uses include the declarations, so they are filtered out here. In "var x = 1; x = 2;" x
    // is word 1 and word 5: uses are {1, 5}, declarations {1}, and without declarations the answer
    // holds word 5 alone.
    bool declaration = std::find(v.declarations.begin(), v.declarations.end(), use) != v.declarations.end();
    if (declarations || !declaration) list.push_back(location(s, uri, use));
  }
  return list;
}

json document_symbols(const Symbols& s) {
  json list = json::array();
  for (const Variable& v : s.variables()) {
    if (v.declarations.empty()) continue;
    size_t name = v.declarations.front();
    // front() is valid since classify records a write along with each declaration. It is the first
    // write in the text, which may stand above the var.
    Kind kind = v.writes.front().kind;
    int code = kind == Kind::string ? SYMBOL_STRING : kind == Kind::array ? SYMBOL_ARRAY : SYMBOL_NUMBER;
    list.push_back({{"name", v.name},
                    {"detail", std::string(kind_name(kind)) + ", line " + std::to_string(s.words()[name].line)},
                    {"kind", code},
                    {"range", s.range_of(name)},
                    {"selectionRange", s.range_of(name)}});
  }
  return list;
}

json prepare_rename(const Symbols& s, Position at) {
  const Word* w = word_at(s, at);
  // Punctuation, literals and the words inside a ryn or rym call get null, while other names that
  // cannot change make renamed throw with the reason.
  if (!w || !w->is_word || w->role == Role::package_name) return nullptr;
  renamed(s, *w);
  return {{"range", s.range(w->span)}, {"placeholder", w->text}};
}

json rename(const Symbols& s, const std::string& uri, Position at, const std::string& new_name) {
  const Word* w = word_at(s, at);
  if (!w) throw Refusal{"there is no name here to rename"};
  const Variable& v = renamed(s, *w);
  check_new_name(s, v, new_name);
  json edits = json::array();
  // The edits all refer to the text before the rename, so a new name of another length needs no
  // shifting of the later ranges.
  for (size_t use : v.uses) edits.push_back({{"range", s.range_of(use)}, {"newText", new_name}});
  return {{"changes", {{uri, edits}}}};
}

}  // namespace velmor::lsp

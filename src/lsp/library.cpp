/*
 * Turns the interpreter's argument lists and expression functions into the entries that completion
 * and hover show, so that signatures, snippets and errors follow the interpreter's own tables.
 * Each of the two lists is built on its first use and then kept unchanged, and lookups hand out
 * pointers into it. In an edition other than full both lists are empty and each lookup by name
 * gives nullptr. Numbered results are the special case throughout: their full name is known only
 * at run time, so they are matched by prefix.
 */
#include "lsp/library.hpp"

#include "interp/arguments.hpp"
#include "interp/interp.hpp"

namespace velmor::lsp {

namespace {

// rand and rand_range name their result after the size of the store.
constexpr std::string_view RAND_RESULTS = NUMBERED_RESULT;

#if VELMOR_EDITION == VELMOR_EDITION_FULL

// A message of the table as a reader sees it: each value it names is "…".
std::string shown(const char* form) {
  // Takes a directive as "%" and one character: "%s is 5%%" becomes "… is 5%". A longer one such
  // as "%zu" would leave its tail in the text.
  std::string out;
  for (const char* p = form; *p; ++p) {
    if (*p != '%') {
      out += *p;
    } else if (p[1] == '%') {
      out += '%';
      ++p;
    } else if (p[1]) {
      out += "…";
      ++p;
    }
  }
  return out;
}

// Null stands for no message. Duplicates are judged on the shown text, so two forms that differ
// only in "%s" against "%d" are listed once.
void add_error(Entry& e, const char* message) {
  if (!message) return;
  std::string text = shown(message);
  for (const std::string& known : e.errors)
    if (known == text) return;
  e.errors.push_back(std::move(text));
}

// How one argument reads in a signature, and in a snippet as placeholder n.
std::string argument_shown(const Param& p) {
  std::string name = p.name;
  switch (p.kind) {
    // A parameter called text reads as "text" in quotes here, and as ["text"] for a PROMPT.
    case Arg::LITERAL: return name.insert(0, 1, '"') + '"';
    case Arg::PROMPT: return name.insert(0, "[\"") + "\"]";
    default: return name;
  }
}

// The brackets of a PROMPT belong to the signature only; in a snippet it is quoted just as a
// LITERAL is. A LITERAL called path in second place gives "${2:path}" with its quotes.
std::string argument_snippet(const Param& p, size_t n) {
  std::string placeholder = "${" + std::to_string(n) + ":" + p.name + "}";
  bool quoted = p.kind == Arg::LITERAL || p.kind == Arg::PROMPT;
  return quoted ? placeholder.insert(0, 1, '"') + '"' : placeholder;
}

// Walks the call from left to right, and the errors keep that order: opening, each argument with
// its comma, closing, semicolon, then the built-in's own. For a word w with a LITERAL a and a
// NUMBER b, the signature is w("a", b) and the snippet w("${1:a}", ${2:b});$0.
Entry entry_of(const ArgumentList& list) {
  Entry e;
  e.word = list.word;
  e.summary = list.about.summary;
  std::string signature, snippet;
  add_error(e, list.open);
  for (size_t k = 0; k < list.count; ++k) {
    const Param& p = list.params[k];
    if (k > 0) {
      signature += ", ";
      snippet += ", ";
    }
    signature += argument_shown(p);
    // Placeholders count from 1 because $0 is where the cursor ends up.
    snippet += argument_snippet(p, k + 1);
    add_error(e, p.bad);
    if (p.kind == Arg::NUMBER) add_error(e, message::STRING_IN_EXPRESSION);
    if (p.kind == Arg::STRING) add_error(e, message::UNDEFINED_STRING);
    if (p.kind == Arg::ARRAY) {
      add_error(e, message::UNDEFINED_ARRAY);
      add_error(e, message::NOT_AN_ARRAY);
    }
    add_error(e, p.comma);
  }
  e.signature = e.word + "(" + signature + ")";
  e.snippet = e.word + "(" + snippet + ");$0";
  add_error(e, list.close);
  add_error(e, list.semicolon);
  for (const char* own : list.about.errors) add_error(e, own);
  switch (list.result) {
    case BuiltinResult::NONE: break;
    // The N is for the reader only; no variable in a script is matched against this name.
    case BuiltinResult::NUMBERED: e.result = std::string(RAND_RESULTS) + "N"; break;
    default:
      e.result = list.result_name;
      e.result_kind = list.result == BuiltinResult::STRING  ? Kind::string
                      : list.result == BuiltinResult::ARRAY ? Kind::array
                                                            : Kind::number;
  }
  // For a fixed name the key equals the result, and completion and hover tell a numbered result by
  // the two being different. Without a result both stay empty.
  e.result_key = list.result == BuiltinResult::NUMBERED ? std::string(RAND_RESULTS) : e.result;
  if (list.result != BuiltinResult::NONE) add_error(e, message::TOO_MANY_VARIABLES);
  return e;
}

// ryn and rym: a command, then the name or address it takes.
Entry entry_of(const argument_lists::CommandList& list, const char* semicolon) {
  Entry e;
  e.word = list.word;
  e.summary = list.summary;
  std::string commands, choices;  // "install|update|…", and the snippet's "install,update,…"
  add_error(e, list.open);
  add_error(e, list.no_command);
  add_error(e, list.unknown);
  for (const argument_lists::Command& c : list.commands) {
    // An entry without a word is passed over whole, so it leaves no stray separator.
    if (!c.word) continue;
    if (!commands.empty()) {
      commands += '|';
      choices += ',';
    }
    commands += c.word;
    choices += c.word;
    add_error(e, c.bad_name);
  }
  e.signature = e.word + "(" + commands + " name)";
  // In snippet syntax a choice stands between bars with commas inside, hence the second list
  // beside the signature's.
  e.snippet = e.word + "(${1|" + choices + "|} ${2:name});$0";
  add_error(e, list.close);
  add_error(e, semicolon);
  return e;
}

std::vector<Entry> make_statements() {
  // These two have lists of another type, with an overload of entry_of that takes the semicolon's
  // message separately; the macro below adds the others.
  std::vector<Entry> list = {entry_of(argument_lists::ryn, builtin_names<TOKEN_RYN>.semicolon),
                             entry_of(argument_lists::rym, builtin_names<TOKEN_RYM>.semicolon)};
#define VELMOR_LSP_LIST(name) list.push_back(entry_of(argument_lists::name));
  VELMOR_ARGUMENT_LISTS(VELMOR_LSP_LIST)
#undef VELMOR_LSP_LIST
  return list;
}

std::vector<Entry> make_functions() {
  std::vector<Entry> list;
  for (const Function& f : velmor::expression_functions()) {
    Entry e;
    e.word = f.name;
    e.summary = f.summary;
    // A function with of_literal set takes a quoted text, any other a number; signature, snippet
    // and first error all follow from this.
    bool literal = f.of_literal != nullptr;
    e.signature = e.word + (literal ? "(\"text\")" : "(number)");
    // No ";$0" at the end, unlike a statement's snippet, since the call is part of a larger
    // expression.
    e.snippet = e.word + (literal ? "(\"${1:text}\")" : "(${1:number})");
    add_error(e, literal ? message::CALL_STRING : message::STRING_IN_EXPRESSION);
    add_error(e, message::EXPECTED_RPAREN);
    if (f.writes) {
      e.result = e.result_key = f.writes;
      e.result_kind = Kind::string;
      add_error(e, message::TOO_MANY_VARIABLES);
    }
    list.push_back(std::move(e));
  }
  return list;
}

#else

// The reduced editions have neither built-in statements nor expression
// functions.
std::vector<Entry> make_statements() { return {}; }
std::vector<Entry> make_functions() { return {}; }

#endif

const Entry* find(const std::vector<Entry>& list, std::string_view word) {
  for (const Entry& e : list)
    if (e.word == word) return &e;
  return nullptr;
}

// "__rand_" and a number.
bool is_rand_result(std::string_view name) {
  // The bare prefix is no result: "__rand_12" passes, "__rand_" and "__rand_1x" do not.
  if (!name.starts_with(RAND_RESULTS) || name.size() == RAND_RESULTS.size()) return false;
  for (char c : name.substr(RAND_RESULTS.size()))
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

const char* kind_name(Kind kind) {
  return kind == Kind::string ? "string" : kind == Kind::array ? "array" : "number";
}

const std::vector<Entry>& builtin_statements() {
  // Must not change once built, as callers keep pointers to its entries.
  static const std::vector<Entry> list = make_statements();
  return list;
}

const std::vector<Entry>& expression_functions_shown() {
  static const std::vector<Entry> list = make_functions();
  return list;
}

const Entry* builtin_statement(std::string_view word) { return find(builtin_statements(), word); }
const Entry* expression_function(std::string_view word) { return find(expression_functions_shown(), word); }

// Gives "__rand_3" and "__rand_12" the one key "__rand_", the same that entry_of stores as
// result_key; any other name is its own key.
std::string result_key(std::string_view name) {
  return std::string(is_rand_result(name) ? RAND_RESULTS : name);
}

const Entry* writer_of(std::string_view name) {
  // Has to come first, because the entry's result ends in a literal N and would not equal a real
  // name. The entry of rand also answers for names rand_range made.
  if (is_rand_result(name)) return builtin_statement("rand");
  // Statements are searched before functions, so a statement wins where both write the same name.
  for (const std::vector<Entry>* list : {&builtin_statements(), &expression_functions_shown()})
    for (const Entry& e : *list)
      if (!e.result.empty() && e.result == name) return &e;
  return nullptr;
}

bool is_reserved(std::string_view word) {
  // The table ends at an entry whose word is null.
  for (const Keyword* k = keywords; k->word; ++k)
    if (word == k->word) return true;
  return false;
}

}  // namespace velmor::lsp

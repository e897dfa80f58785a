// The statements, walked in the order the statement loop takes them: each
// handler's grammar is followed token by token, nothing is evaluated, and
// the walk ends where the run would stop with an error.
#include <algorithm>
#include <map>

#include "interp/interp.hpp"
#include "interp/arguments.hpp"
#include "interp/characters.hpp"
#include "interp/grammar.hpp"
#include "lint/check.hpp"

namespace velmor::lint {

namespace {

constexpr bool full_edition = VELMOR_EDITION == VELMOR_EDITION_FULL;

// What a built-in statement leaves behind: its result variable (null for
// none) and whether that holds a string.
struct BuiltIn {
  const char* word;
  const char* result;
  bool string_result;
};

// velmor's built-ins in every edition (the reduced ones meet their result
// names only as plain variables): those of the keyword lines, and the two
// named by an identifier and "(".
#define VELMOR_LINT_NAMES(name, code, word, kind) constexpr BuiltinNames name##_names{TOKEN_EOF, word};
VELMOR_FULL_TOKENS(VELMOR_NO_TOKEN, VELMOR_NO_WORD, VELMOR_LINT_NAMES, VELMOR_NO_ALIAS)
#undef VELMOR_LINT_NAMES

// The variable a built-in's result lands in, when its name is fixed.
constexpr const char* named_result(BuiltinResult kind, const char* name) {
  return kind == BuiltinResult::NONE || kind == BuiltinResult::NUMBERED ? nullptr : name;
}

constexpr BuiltIn builtins[] = {
    {"input", "__input_result", true},
    {"str", "__str_result", true},
#define VELMOR_LINT_ROW(name, code, word, kind) \
  {word, named_result(BuiltinResult::kind, name##_names.result), BuiltinResult::kind == BuiltinResult::STRING},
    VELMOR_FULL_TOKENS(VELMOR_NO_TOKEN, VELMOR_NO_WORD, VELMOR_LINT_ROW, VELMOR_NO_ALIAS)
#undef VELMOR_LINT_ROW
};

// str() inside an expression stores its text here.
constexpr const char* CALL_RESULT = CALL_STR_RESULT;

// rand and rand_range name their result after the size of the store, so
// every "__rand_N" counts as theirs.
constexpr const char* RAND_RESULTS = NUMBERED_RESULT;

std::string result_key(const std::string& name) {
  return name.starts_with(RAND_RESULTS) ? RAND_RESULTS : name;
}

// Whether b is a with one byte added, dropped or changed.
bool one_edit_apart(std::string_view a, std::string_view b) {
  if (a.size() > b.size()) std::swap(a, b);
  if (b.size() - a.size() > 1 || a == b) return false;
  size_t i = 0;
  while (i < a.size() && a[i] == b[i]) ++i;
  size_t skip = a.size() == b.size() ? 1 : 0;  // changed, else added
  return a.substr(i + skip) == b.substr(i + 1);
}

const BuiltIn* builtin_named(std::string_view word) {
  for (const BuiltIn& b : builtins)
    if (word == b.word) return &b;
  return nullptr;
}

const BuiltIn* builtin_writing(std::string_view result) {
  for (const BuiltIn& b : builtins)
    if (b.result && result == b.result) return &b;
  return nullptr;
}

// A keyword of this edition's table: a word the lexer never makes an identifier.
bool is_keyword(const Token& t) {
  return t.type != TOKEN_IDENTIFIER && t.type != TOKEN_STRING && !t.text.empty() && is_name_start(t.text[0]);
}

// A built-in statement's keyword, or for input and str their identifier
// followed by "(".
const BuiltIn* builtin_at(int k) {
  if constexpr (!full_edition) return nullptr;
  const Token& t = tokens[k];
  if (t.type == TOKEN_IDENTIFIER) {
    if (t.text != "input" && t.text != "str") return nullptr;
    return k + 1 < token_count && tokens[k + 1].type == TOKEN_LPAREN ? builtin_named(t.text) : nullptr;
  }
  return is_keyword(t) ? builtin_named(t.text) : nullptr;
}

struct Stop {};  // the run would stop here

// An operand of a comparison: the identifier token when it is a single
// variable, else -1.
struct Operand {
  int variable = -1;
};

struct Declared {
  int name_token;
  bool read = false;
  // Given str()'s 0: the variable is how the script calls str() for the
  // text it leaves in __tmp_str_result, so it need not be read.
  bool takes_str = false;
};

class Walker {
 public:
  Walker(const SourceMap& map, Findings& out) : map_(map), out_(out) { survey(); }

  void run() {
    bool stopped = false;
    try {
      while (!is(TOKEN_EOF)) statement();
    } catch (const Stop&) {
      stopped = true;
    }
    // A walk cut short cannot tell what the rest of the script reads.
    if (!stopped && !packages_) report_unused();
  }

 private:
  // ---- tokens ----

  const Token& at(int i) const { return tokens[i < token_count ? i : token_count - 1]; }
  bool is(TokenType type) const { return at(k_).type == type; }
  bool is_at(int i, TokenType type) const { return at(i).type == type; }

  [[noreturn]] void stop(int token, const char* rule, std::string message, Fix fix = {}) {
    out_.at_token(token < token_count ? token : token_count - 1, Severity::error, rule, std::move(message),
                  std::move(fix));
    throw Stop{};
  }
  [[noreturn]] void stop_got(const std::string& message, Fix fix = {}) {
    std::string text = got(message, at(k_));
    if (message == message::ELSE_LBRACE && is(TOKEN_IF)) {
      text += ": there is no 'else if'; nest the if in the else's braces, as in else { if (...) { ... } }";
      fix = nest_else_ifs(k_);
    }
    stop(k_, "syntax-error", std::move(text), std::move(fix));
  }
  void expect(TokenType type, const std::string& message) {
    if (is(type)) {
      ++k_;
      return;
    }
    // A ";" left out: it belongs right after the statement's last token,
    // whatever stands after that.
    Fix fix;
    if (type == TOKEN_SEMICOLON && k_ > 0) fix = {"Insert ';'", {out_.after_token(k_ - 1, ";")}};
    stop_got(message, std::move(fix));
  }

  // The "else if"s of the chain whose first one has its "if" at k, each
  // nested in braces of its else: "{ " before each such if, and as many
  // " }" after the chain's last block. No fix when a part is not whole.
  Fix nest_else_ifs(int k) const {
    Fix fix{"Nest the if in braces of its else", {}};
    int nested = 0;
    for (;;) {
      fix.edits.push_back(out_.before_token(k, "{ "));
      ++nested;
      // "if" "(" condition ")" "{": the condition's parentheses balance.
      int close = k + 1;
      if (!is_at(close, TOKEN_LPAREN)) return {};
      for (int depth = 0; close < token_count; ++close) {
        if (is_at(close, TOKEN_LPAREN)) ++depth;
        if (is_at(close, TOKEN_RPAREN) && --depth == 0) break;
      }
      if (!is_at(close + 1, TOKEN_LBRACE) || at(close + 1).block_end < 0) return {};
      int after = at(close + 1).block_end;  // just after the block's "}"
      if (is_at(after, TOKEN_ELSE) && is_at(after + 1, TOKEN_IF)) {
        k = after + 1;
        continue;
      }
      if (is_at(after, TOKEN_ELSE)) {
        if (!is_at(after + 1, TOKEN_LBRACE) || at(after + 1).block_end < 0) return {};
        after = at(after + 1).block_end;
      }
      std::string closing;
      for (int n = 0; n < nested; ++n) closing += " }";
      fix.edits.push_back(out_.after_token(after - 1, closing));
      return fix;
    }
  }
  void semicolon(const std::string& message) { expect(TOKEN_SEMICOLON, message); }

  // A keyword where a name is wanted, and the run's own message for it.
  void reserved(const std::string& stops_with) {
    if (!is_keyword(at(k_))) return;
    std::string word = at(k_).text;
    std::string why = word.size() == 1 ? " (a short form of a ryn command)" : "";
    stop(k_, "reserved-word",
         format("'%s' is a reserved word%s and cannot name a variable; the run stops with \"%s\"", word.c_str(),
                why.c_str(), stops_with.c_str()),
         rename(word));
  }

  // Whether the keyword token k stands where a name would: not a statement's
  // or call's word before its "(", an else before its "{", a word before a
  // name (var, a package command and its name), nor a command right after
  // ryn's or rym's "(".
  bool as_name(int k) const {
    const Token& next = at(k + 1);
    if (next.type == TOKEN_LPAREN || next.type == TOKEN_LBRACE || next.type == TOKEN_IDENTIFIER ||
        next.type == TOKEN_STRING || next.type == TOKEN_NUMBER || is_keyword(next))
      return false;
    return !(k >= 2 && is_at(k - 1, TOKEN_LPAREN) && (at(k - 2).text == "ryn" || at(k - 2).text == "rym"));
  }

  // The keyword renamed, wherever it stands as a name, to the first of
  // word_, word_2, word_3... that no token of the script spells. Only for a
  // word the script declares or assigns: renaming one that is only read
  // would leave it undefined.
  Fix rename(const std::string& word) const {
    std::vector<int> places;
    bool named = false;
    for (int k = 0; k < token_count; ++k) {
      if (tokens[k].text != word || !is_keyword(tokens[k]) || !as_name(k)) continue;
      places.push_back(k);
      named = named || (k > 0 && is_at(k - 1, TOKEN_VAR)) || is_at(k + 1, TOKEN_ASSIGN);
    }
    if (!named) return {};
    std::string name = word + "_";
    for (int n = 2; std::any_of(tokens.begin(), tokens.begin() + token_count,
                                [&](const Token& t) { return t.text == name; });
         ++n)
      name = word + "_" + std::to_string(n);
    Fix fix{format("Rename '%s' to '%s' everywhere", word.c_str(), name.c_str()), {}};
    for (int k : places) fix.edits.push_back(out_.replace_token(k, name));
    return fix;
  }

  [[noreturn]] void lacks(int token, const std::string& what, const std::string& instead) {
    stop(token, "edition-construct", format("%s has no %s%s", edition_program, what.c_str(), instead.c_str()));
  }

  // ---- what the whole script holds ----

  void survey() {
    for (int k = 0; k + 1 < token_count; ++k) {
      const Token& t = tokens[k];
      if (t.type == TOKEN_VAR && tokens[k + 1].type == TOKEN_IDENTIFIER && !declared_later_.count(tokens[k + 1].text))
        declared_later_[tokens[k + 1].text] = k + 1;
      if (const BuiltIn* b = builtin_at(k); b && b->result) written_later_.insert(b->result);
      if (const BuiltIn* b = builtin_at(k); b && std::string_view(b->word).starts_with("rand"))
        written_later_.insert(RAND_RESULTS);
      if (t.type == TOKEN_IDENTIFIER && t.text == "str" && tokens[k + 1].type == TOKEN_LPAREN)
        written_later_.insert(CALL_RESULT);
      if (is_keyword(t) && (t.text == "ryn" || t.text == "rym")) packages_ = true;
      // var NAME = "...", or NAME = "...": a record of the name may hold a string.
      if (t.type == TOKEN_IDENTIFIER && tokens[k + 1].type == TOKEN_ASSIGN && k + 2 < token_count &&
          tokens[k + 2].type == TOKEN_STRING)
        may_hold_string_.insert(t.text);
      if (t.type == TOKEN_LBRACE && t.block_end < 0) unclosed_block(k);
    }
  }

  void unclosed_block(int k) {
    if constexpr (VELMOR_EDITION == VELMOR_EDITION_BETA) {
      out_.at_token(k, Severity::error, "unclosed-block",
                    format("this '{' is never closed: velmor-beta stops at the end of the file, with \"%s\" or "
                           "\"%s\"; add its '}'",
                           message::EXPECTED_RBRACE, message::EXPECTED_EXPRESSION));
    } else {
      out_.at_token(k, Severity::warning, "unclosed-block",
                    "this '{' is never closed: its block runs to the end of the file (or is skipped to it), "
                    "and the script still ends with status 0; add its '}'");
    }
  }

  // ---- names ----

  void new_record(int token) {
    if (++records_ != MAX_VARIABLES + 1) return;
    out_.at_token(token, Severity::error, "too-many-variables",
                  format("this needs variable record number %d, but the store holds %d: the run stops with \"%s\"",
                         records_, MAX_VARIABLES, format(message::TOO_MANY_VARIABLES, MAX_VARIABLES).c_str()));
  }

  void wrote_result(const char* name, bool string, int token) {
    if (results_.insert(name).second) new_record(token);
    strings_[name] = string;
  }

  // A name read (or assigned, when `assigned`) at token n; when it does not
  // exist the run stops with `form`, a finding at token `report` (n itself
  // when -1).
  void use(int n, bool assigned, bool must_exist = true, const char* form = message::UNDEFINED_VARIABLE,
           int report = -1) {
    const std::string& name = at(n).text;
    const std::string undefined = format(form, name.c_str());
    if (report < 0) report = n;
    if (auto d = declared_.find(name); d != declared_.end()) {
      if (!assigned) d->second.read = true;
      return;
    }
    const std::string key = result_key(name);
    if (results_.count(key) || !must_exist || !reported_.insert(name).second) return;
    Severity severity = packages_ ? Severity::warning : Severity::error;
    if (const BuiltIn* b = key == RAND_RESULTS ? builtin_named("rand") : builtin_writing(name)) {
      bool later = written_later_.count(key) > 0;
      out_.at_token(report, later ? Severity::warning : severity, "result-before-builtin",
                    format("'%s' is read before any %s(...) has run%s: the run stops with \"%s\"", name.c_str(),
                           b->word, later ? " (one only comes later)" : "", undefined.c_str()));
      return;
    }
    if (name == CALL_RESULT) return;
    if (declared_later_.count(name)) read_early_.insert(name);
    if (auto later = declared_later_.find(name); later != declared_later_.end() && later->second < n) {
      // The name's first var is the statement being read: its record is
      // appended only after its value.
      out_.at_token(report, severity, "undefined-variable",
                    format("'%s' is read in its own declaration, before its record exists: the run stops "
                           "with \"%s\"",
                           name.c_str(), undefined.c_str()));
      return;
    }
    if (auto later = declared_later_.find(name); later != declared_later_.end()) {
      out_.at_token(report, Severity::warning, "undefined-variable",
                    format("'%s' is used before its declaration on line %d: when this runs first, it stops with "
                           "\"%s\"",
                           name.c_str(), map_.of_token(later->second).line, undefined.c_str()));
      return;
    }
    std::string near = nearest_name(name);
    Fix fix;
    if (!near.empty()) fix = {format("Change '%s' to '%s'", name.c_str(), near.c_str()), {out_.replace_token(n, near)}};
    out_.at_token(report, severity, "undefined-variable",
                  format("no var declares '%s': the run stops here with \"%s\"%s%s", name.c_str(), undefined.c_str(),
                         packages_ ? ", unless a package's code declares it" : "",
                         near.empty() ? "" : format("; did you mean '%s'?", near.c_str()).c_str()),
                  std::move(fix));
  }

  // A declared variable or a result variable one edit away from `name`
  // (a byte added, dropped or changed), or "".
  std::string nearest_name(const std::string& name) const {
    for (const auto& [declared, k] : declared_later_)
      if (one_edit_apart(name, declared)) return declared;
    for (const BuiltIn& b : builtins)
      if (b.result && one_edit_apart(name, b.result)) return b.result;
    if (one_edit_apart(name, CALL_RESULT)) return CALL_RESULT;
    return "";
  }

  void record_declaration(int var_token, int name_token, bool string) {
    const std::string& name = at(name_token).text;
    auto first = declared_.find(name);
    if (loops_ > 0) {
      out_.at_token(var_token, Severity::warning, "var-in-loop",
                    format("this var runs on every pass of the loop and appends a new record of '%s' each time; "
                           "every lookup finds the first one, so its value never changes, and the store of %d "
                           "records soon fills; declare it before the loop and assign it here",
                           name.c_str(), MAX_VARIABLES));
    } else if (first != declared_.end()) {
      out_.at_token(var_token, Severity::warning, "redeclaration",
                    format("'%s' is already declared on line %d: this var appends a second record that is "
                           "never read or assigned; write an assignment '%s = ...' instead",
                           name.c_str(), map_.of_token(first->second.name_token).line, name.c_str()));
    }
    new_record(var_token);
    if (loops_ == 0 && branches_ == 0) surely_declared_.insert(name);
    if (first == declared_.end()) {
      declared_.emplace(name, Declared{name_token});
      strings_[name] = string;
    }
  }

  void report_unused() {
    for (const auto& [name, d] : declared_) {
      if (d.read || d.takes_str || read_early_.count(name)) continue;
      out_.at_token(d.name_token, Severity::warning, "unused-variable",
                    format("'%s' is declared but never read", name.c_str()));
    }
  }

  bool holds_string(const Operand& o) const {
    if (o.variable < 0) return false;
    auto s = strings_.find(at(o.variable).text);
    return s != strings_.end() && s->second;
  }

  // ---- statements ----

  void statement() {
    const Token& t = at(k_);
    if (const BuiltIn* b = builtin_at(k_)) return builtin_statement(*b);
    switch (t.type) {
      case TOKEN_EOF: return;
      case TOKEN_IDENTIFIER: return identifier_statement();
      case TOKEN_PRINT:
        ++k_;
        grammar::print_arguments(*this);
        return semicolon(message::PRINT_SEMICOLON);
      case TOKEN_VAR: ++k_; return grammar::var_statement(*this);
      case TOKEN_IF: ++k_; return if_statement();
      case TOKEN_WHILE: ++k_; return while_statement();
      case TOKEN_FOR: ++k_; return for_statement();
      default: return other_statement();
    }
  }

  void other_statement() {
    if constexpr (edition.expression_statements) {
      expression();
      return semicolon(message::EXPECTED_SEMICOLON);
    }
    const std::string unexpected = format(message::UNEXPECTED_TOKEN, at(k_).text.c_str());
    if (is_keyword(at(k_)) && is_at(k_ + 1, TOKEN_ASSIGN)) reserved(unexpected);
    stop(k_, "syntax-error", unexpected);
  }

  void identifier_statement() {
    int name = k_++;
    const std::string& text = at(name).text;
    const std::string unexpected = edition.found_text ? format(message::UNEXPECTED_IDENTIFIER, text.c_str())
                                                      : message::UNEXPECTED_IDENTIFIER_UNNAMED;
    if (!full_edition && (text == "for" || text == "else") && !is(TOKEN_ASSIGN))
      lacks(name, format("'%s'", text.c_str()), format("; the run stops with \"%s\"", unexpected.c_str()));
    if (is(TOKEN_ASSIGN)) return grammar::assignment(*this, name);
    if (text == "sg" && is(TOKEN_LT))
      stop(name, "misplaced-header",
           format("a header line counts only as the first line of the file: here it is read as code, and the "
                  "run stops with \"%s\"",
                  unexpected.c_str()));
    if (!full_edition && is(TOKEN_LPAREN))
      lacks(name, "built-in statements", format("; the run stops with \"%s\"", unexpected.c_str()));
    stop(name, "syntax-error", unexpected);
  }

  void builtin_statement(const BuiltIn& b) {
    int word = k_++;
    array_name_ = -1;
    grammar::argument_list_of(*this, b.word);
    if (array_name_ >= 0) array_looked_up(b, array_name_, k_ - 1);
    semicolon(message::SEMICOLON_AFTER + std::string(b.word));
    if (b.result) wrote_result(b.result, b.string_result, word);
    if (std::string_view(b.word).starts_with("rand")) {
      results_.insert(RAND_RESULTS);
      new_record(word);
    }
  }

  // A block run by its closing brace.
  void block() {
    while (!is(TOKEN_RBRACE) && !is(TOKEN_EOF)) statement();
    if (is(TOKEN_RBRACE)) ++k_;
  }

  // A loop body run by its position; the cursor ends after its "}".
  void body(int first, int end) {
    ++loops_;
    k_ = first;
    while (k_ < end - 1 && !is(TOKEN_EOF)) statement();
    --loops_;
  }

  void if_statement() {
    grammar::if_header(*this);
    ++branches_;
    block();
    if (grammar::else_header(*this)) block();
    --branches_;
  }

  void while_statement() {
    int condition = grammar::while_header(*this);
    int condition_end = k_ - 1;  // its ")"
    int first = k_ + 1, end = block_end(k_);
    body(first, end);
    k_ = end;
    unchanging({condition, condition_end}, {{first, end}});
  }

  void for_statement() {
    ForShape h = for_shape(k_ - 1);
    if (h.fault >= 0) {
      k_ = h.fault;
      if (h.fault == h.init && h.init_end == h.init && is_keyword(at(k_)) && is_at(k_ + 1, TOKEN_ASSIGN))
        reserved(got(h.message, at(k_)));
      stop_got(h.message);
    }
    int init = h.init, init_end = h.init_end, condition = h.condition, condition_end = h.condition_end;
    int update = h.update, update_end = h.update_end, first = h.body, end = h.end;
    k_ = init;
    while (k_ < init_end) statement();
    if (condition < condition_end) {
      k_ = condition;
      expression();
    }
    body(first, end);
    ++loops_;
    k_ = update;
    in_update_ = true;
    while (k_ < update_end && !is(TOKEN_EOF)) statement();
    in_update_ = false;
    --loops_;
    k_ = end;
    if (condition == condition_end) {
      out_.at_token(condition, Severity::warning, "unchanging-condition",
                    "an empty condition is always true: with no break in the language, this loop ends only "
                    "when an error stops the script");
      return;
    }
    unchanging({condition, condition_end}, {{first, end}, {update, update_end}});
  }

  // ---- loop conditions ----

  struct Range {
    int first, end;
  };

  // Whether a statement in one of the ranges may change the first record of name.
  bool changes(const std::string& name, std::initializer_list<Range> ranges) const {
    for (Range r : ranges) {
      for (int k = r.first; k < r.end && k < token_count; ++k) {
        const Token& t = tokens[k];
        if (t.type == TOKEN_IDENTIFIER && t.text == name && is_at(k + 1, TOKEN_ASSIGN) &&
            !(k > 0 && tokens[k - 1].type == TOKEN_VAR))
          return true;
        const BuiltIn* b = builtin_at(k);
        if (b && b->result && name == b->result) return true;
        if (b && std::string_view(b->word).starts_with("rand") && name.starts_with(RAND_RESULTS)) return true;
        if (t.type == TOKEN_IDENTIFIER && t.text == "str" && is_at(k + 1, TOKEN_LPAREN) && name == CALL_RESULT)
          return true;
      }
    }
    return false;
  }

  void unchanging(Range condition, std::initializer_list<Range> loop) {
    if (packages_) return;  // a package's code may assign anything
    std::string names;
    for (int k = condition.first; k < condition.end; ++k) {
      const Token& t = tokens[k];
      if (t.type != TOKEN_IDENTIFIER || is_at(k + 1, TOKEN_LPAREN)) continue;
      if (changes(t.text, loop)) return;
      if (names.find("'" + t.text + "'") == std::string::npos) names += (names.empty() ? "'" : ", '") + t.text + "'";
    }
    std::string message =
        names.empty() ? "this condition holds no variable, so it never changes: once the loop is entered, it "
                        "runs until an error stops the script, since the language has no break"
                      : format("nothing inside this loop assigns %s, so the condition never changes: once the loop "
                               "is entered, it runs until an error stops the script",
                               names.c_str());
    out_.at_token(condition.first, Severity::warning, "unchanging-condition", message);
  }

  // ---- expressions ----

  Operand expression() { return grammar::expression(*this); }

 public:
  // The grammar's actions (interp/grammar.hpp): nothing is computed; the
  // names read count, and a single variable operand is kept for the
  // comparisons.
  using Value = Operand;

  const Token& peek() const { return at(k_); }
  void take() { ++k_; }
  int position() const { return k_; }
  void expect(TokenType type, const char* message) { expect(type, std::string(message)); }

  Operand number(const Token&) { return {}; }
  Operand variable(const Token&) {
    int name = k_ - 1;
    if constexpr (!edition.calls)
      if (is(TOKEN_LPAREN)) lacks(name, "function calls", "");
    use(name, false);
    return {name};
  }
  Operand prefix(Op, Operand) { return {}; }
  void operator_taken(Op op, int token) {
    if (!is_spelled(TOKEN_GE) && (op == Op::LT || op == Op::GT) && is(TOKEN_ASSIGN))
      lacks(token, format("'%s=' operator", at(token).text.c_str()), "; write the two comparisons with ||");
  }
  Operand binary(Op op, Operand left, Operand right, int token) {
    if (level_of(op) == Level::COMPARISON) string_comparison(token, left, right);
    return {};
  }
  Operand group() { return expression(); }
  Operand call(const Function& f, Operand, int name) {
    if (std::string_view(f.name) == "str") wrote_result(CALL_RESULT, true, name);
    return {};
  }
  Operand literal_call(const Function&, const Token&) { return {}; }
  void expression_ended() {
    if (!edition.logical && (is(TOKEN_AND) || is(TOKEN_OR)))
      lacks(k_, format("'%s' operator", at(k_).text.c_str()), ": the expression ends before it");
  }
  grammar::NoGuard nest() { return {}; }

  [[noreturn]] void fail(int token, const char* message) { stop(token, "syntax-error", message); }
  [[noreturn]] void fail(int token, const char* form, const char* text) { stop(token, "syntax-error", format(form, text)); }
  [[noreturn]] void fail_got(const char* message) { stop_got(message); }
  // ---- statements ----

  Operand value() { return expression(); }
  [[noreturn]] void missing_name(const char* message) {
    const std::string found = got(message, at(k_));
    reserved(found);
    stop(k_, "syntax-error", found);
  }

  void declaring() {}
  void declare(int name, const Token* literal, Operand) {
    record_declaration(name - 1, name, literal != nullptr);
    took_value(name);
  }

  int target(int name) {
    use(name, true);
    return name;
  }
  void assign(int name, const Token* literal, Operand) {
    strings_[at(name).text] = literal != nullptr;
    took_value(name);
  }

  // After the value of "NAME = value": whether that value is one call of
  // str() alone.
  void took_value(int name) {
    int call = name + 2;
    if (!(at(call).type == TOKEN_IDENTIFIER && at(call).text == "str" && is_at(call + 1, TOKEN_LPAREN))) return;
    int depth = 0;
    for (int k = call + 1; k < k_; ++k) {
      if (at(k).type == TOKEN_LPAREN) {
        ++depth;
      } else if (at(k).type == TOKEN_RPAREN && --depth == 0) {
        if (k != k_ - 1) return;
        break;
      }
    }
    if (auto d = declared_.find(at(name).text); d != declared_.end()) d->second.takes_str = true;
  }
  void assignment_end() {
    if (!in_update_) semicolon(message::ASSIGNMENT_SEMICOLON);
  }

  // A built-in's arguments (interp/arguments.hpp): the names they read
  // count, and a token of the wrong kind stops the run with the list's
  // message for it.
  void number_argument(size_t) { expression(); }
  void string_argument(size_t, const char* bad, bool) {
    if (is(TOKEN_IDENTIFIER))
      string_looked_up(k_);
    else if (!is(TOKEN_STRING))
      stop(k_, "syntax-error", bad);
    take();
  }
  void literal_argument(size_t, const char* bad) {
    if (!is(TOKEN_STRING)) stop(k_, "syntax-error", bad);
    take();
  }
  // The array is looked for once the whole list is read.
  void array_argument(size_t, const char* bad) {
    if (!is(TOKEN_IDENTIFIER)) stop(k_, "syntax-error", bad);
    array_name_ = k_;
    take();
  }
  void prompt_argument(size_t) {
    if (is(TOKEN_STRING)) take();
  }
  // type_of asks what a name is: a missing one is no error.
  void token_argument(size_t, const char* bad) {
    if (is(TOKEN_IDENTIFIER))
      use(k_, false, false);
    else if (!is(TOKEN_NUMBER) && !is(TOKEN_STRING))
      stop(k_, "syntax-error", bad);
    take();
  }

  // A package's name or a repository's address is no variable.
  template <class Command>
  void command_done(const Command&, const Token*) {}

  void print_literal(const Token&, bool) {}
  void print_variable(const Token&, bool) { use(k_ - 1, false); }
  void print_value(Operand, bool) {}
  [[noreturn]] void unexpected_in_print(const Token& t) {
    const std::string unexpected = edition.found_text ? format(message::UNEXPECTED_IN_PRINT, t.text.c_str())
                                                      : message::UNEXPECTED_IN_PRINT_UNNAMED;
    reserved(unexpected);
    stop(k_, "syntax-error", unexpected);
  }
  // The variable on the left of an arithmetic argument is never an error.
  Operand arithmetic_left(const Token&) {
    use(k_ - 1, false, false);
    return {k_ - 1};
  }
  Operand unchecked(Op op, Operand left, Operand right, int token) { return binary(op, left, right, token); }

  [[noreturn]] void missing_value(const char* message) {
    if (!edition.unary && (is(TOKEN_MINUS) || is(TOKEN_NOT)))
      lacks(k_, format("prefix '%s'", at(k_).text.c_str()), is(TOKEN_MINUS) ? "; write (0 - x)" : "; write (x == 0)");
    const std::string found = got(message, at(k_));
    reserved(found);
    stop(k_, "syntax-error", found);
  }

 private:
  // ---- what a built-in finds under a name ----

  // A name the run's result variables may stand for, whose kind follows
  // the built-ins that ran: left to the other checks.
  bool result_name(const std::string& name) const {
    return builtin_writing(name) || name.starts_with(RAND_RESULTS) || name == CALL_RESULT;
  }

  // A string argument's name, taken by the run at once: the first record of
  // it that holds a string. Declared, yet no var or assignment anywhere ever
  // gives it a string: there is none, whichever branch ran.
  void string_looked_up(int n) {
    const std::string& name = at(n).text;
    use(n, false, true, message::UNDEFINED_STRING);
    if (packages_ || !declared_.count(name) || may_hold_string_.count(name) || result_name(name)) return;
    out_.at_token(n, Severity::error, "argument-kind",
                  format("no var or assignment gives '%s' a string, and a built-in's string argument is a literal "
                         "or a variable that holds one: the run stops with \"%s\"",
                         name.c_str(), format(message::UNDEFINED_STRING, name.c_str()).c_str()));
  }

  // An array argument's name, looked for after the list's ")" (token
  // `close`), where the run reports it: the name's first record must be an
  // array, and a var never makes one. Certain only when a var of the name
  // ran outside any branch or loop.
  void array_looked_up(const BuiltIn& b, int n, int close) {
    const std::string& name = at(n).text;
    int report = at(n).line == at(close).line ? n : close;
    use(n, false, true, message::UNDEFINED_ARRAY, report);
    if (packages_ || !surely_declared_.count(name) || result_name(name)) return;
    out_.at_token(report, Severity::error, "argument-kind",
                  format("'%s' is a variable of var, which holds a number or a string, never an array (only "
                         "split() makes one): %s() stops the run with \"%s\"",
                         name.c_str(), b.word,
                         format(message::NOT_AN_ARRAY, name.c_str()).c_str()));
  }

  void string_comparison(int op, Operand left, Operand right) {
    bool l = holds_string(left), r = holds_string(right);
    if (!l && !r) return;
    const char* name = at(l ? left.variable : right.variable).text.c_str();
    std::string who = l && r ? format("'%s' and '%s' hold strings", name, at(right.variable).text.c_str())
                             : format("'%s' holds a string", name);
    out_.at_token(op, Severity::warning, "string-comparison",
                  format("%s, but '%s' compares numbers: a string's number is 0 unless a number was assigned to "
                         "it before, so the texts play no part",
                         who.c_str(), at(op).text.c_str()));
  }

  const SourceMap& map_;
  Findings& out_;
  int k_ = 0;
  int loops_ = 0;
  int branches_ = 0;  // the if and else blocks the walk is in, which may not run
  int array_name_ = -1;  // the array argument of the built-in being read
  bool in_update_ = false;
  bool packages_ = false;
  int records_ = 0;
  std::map<std::string, Declared> declared_;
  std::map<std::string, int> declared_later_;  // each name's first var, wherever it stands
  std::set<std::string> written_later_;        // the result variables some statement writes
  std::set<std::string> results_;              // the result variables written so far
  std::set<std::string> reported_;
  std::set<std::string> read_early_;           // names read before their var
  std::map<std::string, bool> strings_;        // whether a name's first record holds a string now
  std::set<std::string> may_hold_string_;      // names some var or assignment gives a string literal
  std::set<std::string> surely_declared_;      // names of a var run so far outside any branch or loop
};

}  // namespace

void check_statements(const SourceMap& map, Findings& out) {
  if (token_count == 0) return;
  Walker(map, out).run();
}

}  // namespace velmor::lint

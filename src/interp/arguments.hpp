// The built-ins' argument lists, as data, and the grammar that reads them.
// Each built-in's row says what each of its arguments is, what the run
// stops with when one is not, and the texts of the "(", "," and ")" around
// them. The built-ins read their arguments through it (builtins/args.hpp)
// and velmor-lint checks them through it, so a list is stated once.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "interp/cursor.hpp"
#include "interp/messages.hpp"
#include "interp/token_list.hpp"

namespace velmor {

// What an argument is.
enum class Arg : unsigned char {
  NUMBER,   // an expression
  STRING,   // a string literal, or the name of a variable that holds a string
  LITERAL,  // a string literal
  ARRAY,    // the name of an array variable (looked for once the whole list is read)
  PROMPT,   // a string literal, or nothing
  TOKEN,    // a name, a number or a string literal, taken as it is (type_of)
};

// One argument: its kind, what it stands for (as a signature names it),
// what the run stops with when the token is no such argument, and (for all
// but the last) the message of a missing "," after it.
struct Param {
  Arg kind;
  const char* name = nullptr;
  const char* bad = nullptr;
  const char* comma = nullptr;
};

// A built-in's whole list, from "(" to ")". Lists of up to three arguments
// exist; a built-in's handler gets them by position.
inline constexpr size_t MAX_ARGUMENTS = 3;
// A built-in's own work stops the run in up to this many ways.
inline constexpr size_t MAX_OWN_ERRORS = 2;

// What an editor tells of a built-in: what it does, in one line, and the
// messages its own work can stop the run with (null-padded); those of its
// arguments follow from the list.
struct About {
  const char* summary;
  const char* errors[MAX_OWN_ERRORS] = {};
};

struct ArgumentList {
  const char* open;
  Param params[MAX_ARGUMENTS];
  size_t count;
  const char* close;
  const char* word;
  const char* semicolon;
  BuiltinResult result;
  const char* result_name;  // "__<word>_result"; unused for NONE, and NUMBERED ones name theirs at run time
  About about;
};

template <size_t N>
constexpr ArgumentList arguments(const BuiltinNames<N>& names, std::initializer_list<Param> params,
                                 const char* close, About about,
                                 BuiltinResult result = BuiltinResult::NONE) {
  if (names.type != TOKEN_IDENTIFIER) result = builtin_result(names.type);
  ArgumentList list{names.open, {}, params.size(), close, names.word, names.semicolon, result, names.result, about};
  size_t k = 0;
  for (const Param& p : params) list.params[k++] = p;
  return list;
}

namespace grammar {

// The argument list at the cursor, the built-in's word taken: "(", each
// argument by its kind with a "," between, ")". A reader R of expressions
// also has, for the argument at `index`:
//   void number_argument(size_t index);
//   void string_argument(size_t index, const char* bad, bool copied);   copied: an
//       expression after it might change the variable it names
//   void literal_argument(size_t index, const char* bad);
//   void array_argument(size_t index, const char* bad);
//   void prompt_argument(size_t index);
//   void token_argument(size_t index, const char* bad);
template <const ArgumentList& list, size_t index = 0, class R>
void argument_list(R& r) {
  if constexpr (index == 0) r.expect(TOKEN_LPAREN, list.open);
  if constexpr (index < list.count) {
    constexpr Param p = list.params[index];
    if constexpr (p.kind == Arg::NUMBER) {
      r.number_argument(index);
    } else if constexpr (p.kind == Arg::STRING) {
      constexpr bool copied = [] {
        for (size_t k = index + 1; k < list.count; ++k)
          if (list.params[k].kind == Arg::NUMBER) return true;
        return false;
      }();
      r.string_argument(index, p.bad, copied);
    } else if constexpr (p.kind == Arg::LITERAL) {
      r.literal_argument(index, p.bad);
    } else if constexpr (p.kind == Arg::ARRAY) {
      r.array_argument(index, p.bad);
    } else if constexpr (p.kind == Arg::PROMPT) {
      r.prompt_argument(index);
    } else {
      r.token_argument(index, p.bad);
    }
    if constexpr (index + 1 < list.count) r.expect(TOKEN_COMMA, p.comma);
    argument_list<list, index + 1>(r);
  } else {
    r.expect(TOKEN_RPAREN, list.close);
  }
}

}  // namespace grammar

#if VELMOR_EDITION == VELMOR_EDITION_FULL

// velmor's built-ins, but for ryn and rym, whose first argument is a
// command that says what follows (src/pkg/statements.cpp reads them).
namespace argument_lists {

using enum Arg;
namespace m = message;
template <TokenType T>
constexpr const auto& names = builtin_names<T>;

inline constexpr BuiltinNames input_names{TOKEN_IDENTIFIER, "input"};
inline constexpr BuiltinNames str_names{TOKEN_IDENTIFIER, "str"};

inline constexpr ArgumentList input =
    arguments(input_names, {{PROMPT, "prompt"}}, m::EXPECTED_RPAREN,
              {"Writes the prompt, then reads one line of standard input, without its line feed",
               {m::INPUT_FAILED}},
              BuiltinResult::STRING);
inline constexpr ArgumentList str = arguments(str_names, {{NUMBER, "number"}}, m::EXPECTED_RPAREN,
                                              {"Writes the number as text, in %g form"}, BuiltinResult::STRING);
inline constexpr ArgumentList sleep =
    arguments(names<TOKEN_SLEEP>, {{NUMBER, "seconds"}}, m::EXPECTED_RPAREN,
              {"Pauses for the number of seconds, fractions included"});
inline constexpr ArgumentList sleepms = arguments(names<TOKEN_SLEEPMS>, {{NUMBER, "milliseconds"}},
                                                  m::EXPECTED_RPAREN, {"Pauses for milliseconds"});
inline constexpr ArgumentList clear =
    arguments(names<TOKEN_CLEAR>, {}, m::EXPECTED_RPAREN, {"Clears the terminal (runs the command clear)"});
inline constexpr ArgumentList getch = arguments(names<TOKEN_GETCH>, {}, m::EXPECTED_RPAREN,
                                                {"Reads one key from standard input, without waiting for Enter"});
inline constexpr ArgumentList rand =
    arguments(names<TOKEN_RAND>, {}, m::EXPECTED_RPAREN, {"Draws a random number from 0 to 1"});
inline constexpr ArgumentList rand_range =
    arguments(names<TOKEN_RAND_RANGE>, {{NUMBER, "low", nullptr, m::ARGUMENTS_COMMA}, {NUMBER, "high"}},
              m::EXPECTED_RPAREN, {"Draws a random whole number from low to high", {m::EMPTY_RANGE}});
inline constexpr ArgumentList upper =
    arguments(names<TOKEN_UPPER>, {{STRING, "string", m::UPPER_STRING}}, names<TOKEN_UPPER>.close,
              {"Makes the ASCII letters of the string upper case"});
inline constexpr ArgumentList lower =
    arguments(names<TOKEN_LOWER>, {{STRING, "string", m::LOWER_STRING}}, names<TOKEN_LOWER>.close,
              {"Makes the ASCII letters of the string lower case"});
inline constexpr ArgumentList trim =
    arguments(names<TOKEN_TRIM>, {{STRING, "string", m::TRIM_STRING}}, names<TOKEN_TRIM>.close,
              {"Drops the white space at both ends of the string"});
inline constexpr ArgumentList substring = arguments(
    names<TOKEN_SUBSTRING>,
    {{STRING, "string", m::SUBSTRING_STRING, m::STRING_COMMA}, {NUMBER, "start", nullptr, m::START_COMMA},
     {NUMBER, "count"}},
    names<TOKEN_SUBSTRING>.close, {"Takes count bytes of the string from byte start (counting from 0)"});
inline constexpr ArgumentList char_at =
    arguments(names<TOKEN_CHAR_AT>, {{STRING, "string", m::CHAR_AT_STRING, m::STRING_COMMA}, {NUMBER, "index"}},
              names<TOKEN_CHAR_AT>.close,
              {"Takes the byte of the string at index (counting from 0)", {m::INDEX_OUT_OF_BOUNDS}});
inline constexpr ArgumentList replace = arguments(names<TOKEN_REPLACE>,
                                                  {{STRING, "string", m::REPLACE_STRING, m::STRING_COMMA},
                                                   {LITERAL, "old", m::REPLACE_OLD, m::OLD_STRING_COMMA},
                                                   {LITERAL, "new", m::REPLACE_NEW}},
                                                  names<TOKEN_REPLACE>.close,
                                                  {"Replaces every occurrence of old in the string with new"});
inline constexpr ArgumentList split = arguments(
    names<TOKEN_SPLIT>,
    {{STRING, "string", m::SPLIT_STRING, m::STRING_COMMA}, {LITERAL, "delimiter", m::SPLIT_DELIMITER}},
    names<TOKEN_SPLIT>.close,
    {"Cuts the string at each delimiter and keeps the pieces' numbers as an array",
     {m::EMPTY_DELIMITER, m::ARRAY_FULL}});
inline constexpr ArgumentList push =
    arguments(names<TOKEN_PUSH>, {{ARRAY, "array", m::PUSH_ARRAY, m::ARRAY_COMMA}, {NUMBER, "value"}},
              names<TOKEN_PUSH>.close, {"Adds the value at the end of the array", {m::ARRAY_FULL}});
inline constexpr ArgumentList pop =
    arguments(names<TOKEN_POP>, {{ARRAY, "array", m::POP_ARRAY}}, names<TOKEN_POP>.close,
              {"Takes the last element off the array", {m::ARRAY_EMPTY}});
inline constexpr ArgumentList contains =
    arguments(names<TOKEN_CONTAINS>, {{ARRAY, "array", m::CONTAINS_ARRAY, m::ARRAY_COMMA}, {NUMBER, "value"}},
              names<TOKEN_CONTAINS>.close, {"Tells whether the array holds the value: 1 if so, else 0"});
inline constexpr ArgumentList length = arguments(names<TOKEN_LENGTH>, {{ARRAY, "array", m::LENGTH_ARRAY}},
                                                 names<TOKEN_LENGTH>.close, {"Counts the elements of the array"});
inline constexpr ArgumentList read_file =
    arguments(names<TOKEN_READ_FILE>, {{STRING, "filename", m::READ_FILE_NAME}}, names<TOKEN_READ_FILE>.close,
              {"Reads the file's first bytes, as many as a string holds", {m::READ_OPEN_FAILED, m::READ_FAILED}});
inline constexpr ArgumentList write_file = arguments(
    names<TOKEN_WRITE_FILE>,
    {{STRING, "filename", m::WRITE_FILE_NAME, m::FILENAME_COMMA}, {STRING, "content", m::WRITE_FILE_CONTENT}},
    names<TOKEN_WRITE_FILE>.close,
    {"Replaces the file's content with the string", {m::WRITE_OPEN_FAILED, m::WRITE_FAILED}});
inline constexpr ArgumentList append_file = arguments(
    names<TOKEN_APPEND_FILE>,
    {{STRING, "filename", m::APPEND_FILE_NAME, m::FILENAME_COMMA}, {STRING, "content", m::APPEND_FILE_CONTENT}},
    names<TOKEN_APPEND_FILE>.close,
    {"Adds the string at the end of the file", {m::APPEND_OPEN_FAILED, m::APPEND_FAILED}});
inline constexpr ArgumentList time = arguments(names<TOKEN_TIME>, {}, names<TOKEN_TIME>.close,
                                               {"Gives the local date and time as YYYY-MM-DD HH:MM:SS"});
inline constexpr ArgumentList timestamp = arguments(names<TOKEN_TIMESTAMP>, {}, names<TOKEN_TIMESTAMP>.close,
                                                    {"Gives the seconds since 1970-01-01 00:00:00 UTC"});
inline constexpr ArgumentList type_of =
    arguments(names<TOKEN_TYPE_OF>, {{TOKEN, "value", m::TYPE_OF_VALUE}}, names<TOKEN_TYPE_OF>.close,
              {"Names the kind of a variable, number or string literal: number, string, array or unknown"});

// The package managers' statements: a command, the name or address it
// takes (a name or a string literal, as written), ")". The command's work
// runs before its ")" is looked for.
struct Command {
  const char* word;
  const char* short_word;  // "" for none
  const char* bad_name;    // the message of a missing name or address; null: the command takes none
};

struct CommandList {
  const char* word;
  const char* summary;
  const char* open;
  TokenType keywords[3];  // besides a plain name, the tokens a command's word may be
  const char* no_command;
  const char* unknown;     // the format of an unknown command, given its word
  Command commands[4];
  const char* close;
};

inline constexpr CommandList ryn = {
    names<TOKEN_RYN>.word,
    "Installs, updates, removes or lists packages, as the command ryn does",
    names<TOKEN_RYN>.open,
    {TOKEN_INSTALL, TOKEN_UPDATE, TOKEN_REMOVE},
    m::RYN_COMMAND,
    m::UNKNOWN_RYN_COMMAND,
    {{"install", "i", m::INSTALL_NAME}, {"update", "u", m::UPDATE_NAME}, {"remove", "r", m::REMOVE_NAME},
     {"list", "ls", nullptr}},
    names<TOKEN_RYN>.close,
};

inline constexpr CommandList rym = {
    names<TOKEN_RYM>.word,
    "Adds or lists package repositories, as the command rym does",
    names<TOKEN_RYM>.open,
    {TOKEN_MIRROR, TOKEN_MIRROR, TOKEN_MIRROR},
    m::RYM_COMMAND,
    m::UNKNOWN_RYM_COMMAND,
    {{"mirror", "", m::MIRROR_URL}, {"list", "ls", nullptr}},
    names<TOKEN_RYM>.close,
};

}  // namespace argument_lists

// Every list, named after its built-in's word.
#define VELMOR_ARGUMENT_LISTS(X)                                                                           \
  X(input) X(str) X(sleep) X(sleepms) X(clear) X(getch) X(rand) X(rand_range) X(upper) X(lower) X(trim)  \
  X(substring) X(char_at) X(replace) X(split) X(push) X(pop) X(contains) X(length) X(read_file)          \
  X(write_file) X(append_file) X(time) X(timestamp) X(type_of)

// Whether the built-in of this word has a list: all but the package
// managers' statements.
constexpr bool has_argument_list(std::string_view word) {
#define VELMOR_HAS_LIST(name) if (word == #name) return true;
  VELMOR_ARGUMENT_LISTS(VELMOR_HAS_LIST)
#undef VELMOR_HAS_LIST
  return false;
}

// A new built-in gets its list here (ryn and rym have their commands).
static_assert([] {
#define VELMOR_LISTED(name, code, word, kind) \
  if (!has_argument_list(word) && std::string_view(word) != "ryn" && std::string_view(word) != "rym") return false;
  VELMOR_FULL_TOKENS(VELMOR_NO_TOKEN, VELMOR_NO_WORD, VELMOR_LISTED, VELMOR_NO_ALIAS)
#undef VELMOR_LISTED
  return true;
}(), "a built-in of the token list has no argument list");

// Editors show each list's summary and name each argument in signatures.
static_assert([] {
#define VELMOR_DESCRIBED(list)                            \
  if (!argument_lists::list.about.summary) return false;  \
  for (size_t k = 0; k < argument_lists::list.count; ++k) \
    if (!argument_lists::list.params[k].name) return false;
  VELMOR_ARGUMENT_LISTS(VELMOR_DESCRIBED)
#undef VELMOR_DESCRIBED
  return true;
}(), "a built-in's list lacks its summary or an argument's name");

namespace grammar {

// A package manager's statement from its "(": the command, its name or
// address, `command_done` with both (the command runs there), then ")". A
// reader has its cursor (peek, take, position, expect) and
//   void command_done(const Command&, const Token* name);   name: null for a command without one
//   [[noreturn]] void fail(int token, const char* message[, const char* text]);
template <const argument_lists::CommandList& list, class R>
void command_list(R& r) {
  r.expect(TOKEN_LPAREN, list.open);
  const Token& word = r.peek();
  bool keyword = word.type == list.keywords[0] || word.type == list.keywords[1] || word.type == list.keywords[2];
  if (word.type != TOKEN_IDENTIFIER && !keyword) r.fail(r.position(), list.no_command);
  r.take();
  const argument_lists::Command* command = nullptr;
  for (const argument_lists::Command& c : list.commands) {
    if (c.word && (word.text == c.word || (*c.short_word && word.text == c.short_word))) {
      command = &c;
      break;
    }
  }
  if (!command) r.fail(r.position() - 1, list.unknown, word.text.c_str());
  const Token* name = nullptr;
  if (command->bad_name) {
    name = &r.peek();
    if (name->type != TOKEN_IDENTIFIER && name->type != TOKEN_STRING) r.fail(r.position(), command->bad_name);
    r.take();
  }
  r.command_done(*command, name);
  r.expect(TOKEN_RPAREN, list.close);
}

// The list of the built-in with this word, read by R; false for a
// built-in that has none.
template <class R>
bool argument_list_of(R& r, std::string_view word) {
  if (word == "ryn") return command_list<argument_lists::ryn>(r), true;
  if (word == "rym") return command_list<argument_lists::rym>(r), true;
#define VELMOR_READ_LIST(name)                          \
  if (word == #name) {                                  \
    argument_list<argument_lists::name>(r);             \
    return true;                                        \
  }
  VELMOR_ARGUMENT_LISTS(VELMOR_READ_LIST)
#undef VELMOR_READ_LIST
  return false;
}

}  // namespace grammar

#else

namespace grammar {

// The reduced editions have no built-in statements.
template <class R>
bool argument_list_of(R&, std::string_view) {
  return false;
}

}  // namespace grammar

#endif

}  // namespace velmor

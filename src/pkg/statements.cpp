// The ryn(...) and rym(...) statements: a command word and at most one
// argument, handed to the package and repository operations. Their results
// are ignored; the script goes on either way.
#include "builtins/args.hpp"
#include "pkg/pkg.hpp"
#include "pkg/statements.hpp"

namespace velmor {

namespace {

// The package name or address: one identifier or string token, taken as
// written; nothing is evaluated.
std::string word_argument(const char* bad) {
  const Token& t = peek();
  if (t.type != TOKEN_IDENTIFIER && t.type != TOKEN_STRING) error("%s", bad);
  take();
  return t.text;
}

bool is(const std::string& word, const char* a, const char* b = nullptr) { return word == a || (b && word == b); }

void execute_ryn() {
  constexpr auto& names = builtin_names<TOKEN_RYN>;
  consume(TOKEN_LPAREN, names.open);
  const Token& command = peek();
  TokenType type = command.type;
  if (type != TOKEN_IDENTIFIER && type != TOKEN_INSTALL && type != TOKEN_UPDATE && type != TOKEN_REMOVE)
    error(message::RYN_COMMAND);
  take();
  std::string word = command.text;
  if (is(word, "install", "i")) {
    install_package(word_argument(message::INSTALL_NAME).c_str());
  } else if (is(word, "update", "u")) {
    update_package(word_argument(message::UPDATE_NAME).c_str());
  } else if (is(word, "remove", "r")) {
    remove_package(word_argument(message::REMOVE_NAME).c_str());
  } else if (is(word, "list", "ls")) {
    list_packages();
  } else {
    error(message::UNKNOWN_RYN_COMMAND, word.c_str());
  }
  consume(TOKEN_RPAREN, names.close);
  check_output();  // the operations print; a script must not run on past a failed write
}

void execute_rym() {
  constexpr auto& names = builtin_names<TOKEN_RYM>;
  consume(TOKEN_LPAREN, names.open);
  const Token& command = peek();
  if (command.type != TOKEN_IDENTIFIER && command.type != TOKEN_MIRROR) error(message::RYM_COMMAND);
  take();
  std::string word = command.text;
  if (is(word, "mirror")) {
    add_repository(word_argument(message::MIRROR_URL).c_str());
  } else if (is(word, "list", "ls")) {
    list_repositories();
  } else {
    error(message::UNKNOWN_RYM_COMMAND, word.c_str());
  }
  consume(TOKEN_RPAREN, names.close);
  check_output();
}

}  // namespace

std::span<const StatementRow> package_statements() {
  static constexpr StatementRow rows[] = {
      builtin_row(builtin_names<TOKEN_RYN>, execute_ryn),
      builtin_row(builtin_names<TOKEN_RYM>, execute_rym),
  };
  return rows;
}

}  // namespace velmor

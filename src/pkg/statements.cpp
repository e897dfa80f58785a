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
// The walker's actions for a package manager's statement: the command
// runs as soon as it and its name are read, before the ")".
struct CommandReader : RunningReader {
  void command_done(const argument_lists::Command& command, const Token* name) {
    std::string_view word = command.word;
    const char* text = name ? name->text.c_str() : nullptr;
    if (word == "install")
      install_package(text);
    else if (word == "update")
      update_package(text);
    else if (word == "remove")
      remove_package(text);
    else if (word == "mirror")
      add_repository(text);
    else if (list == &argument_lists::ryn)
      list_packages();
    else
      list_repositories();
  }

  const argument_lists::CommandList* list;
};

void execute_ryn() {
  CommandReader reader{{}, &argument_lists::ryn};
  grammar::command_list<argument_lists::ryn>(reader);
  check_output();  // the operations print; a script must not run on past a failed write
}

void execute_rym() {
  CommandReader reader{{}, &argument_lists::rym};
  grammar::command_list<argument_lists::rym>(reader);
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

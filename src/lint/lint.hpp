// velmor-lint: what a script's author wants to know before the run, found
// with the lexer and header scans of the edition this library is built for.
// Nothing here runs a statement of the script.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::lint {

enum class Severity { warning, error };

// One change to the file's text: the bytes from (line, column) up to
// (end_line, end_column) become `text`; an insertion has both places equal.
// Places count as a Finding's do.
struct Edit {
  int line = 1, column = 1;
  int end_line = 1, end_column = 1;
  std::string text;
};

// The one obvious way to mend a finding, where there is one: what an editor
// offers (`title`) and the edits it makes, all on the text as it is, none
// overlapping another. No edits: the finding has no such fix.
struct Fix {
  std::string title;
  std::vector<Edit> edits;
};

struct Finding {
  int line = 1;    // of the file, counting from 1
  int column = 1;  // bytes from the start of the line, counting from 1
  Severity severity = Severity::warning;
  const char* rule = "";
  std::string message;
  Fix fix = {};
};

struct Rule {
  const char* name;
  const char* summary;
};

// Every rule, in the order docs/lint.md explains them.
std::span<const Rule> rules();
bool is_rule(std::string_view name);

// The edition this library checks for: "full", "core" or "beta", and the
// program that checks for it.
const char* edition_name();
const char* program_for(std::string_view edition);

// The version of the interpreter this library checks for, as its -v shows it.
std::string velmor_version();

// The findings of one script text, in the order of their positions. A NUL
// byte ends the text, as it ends a script that is run.
std::vector<Finding> lint_text(const std::string& text);

}  // namespace velmor::lint

// The usage and version texts.
#include <cstdio>

#include "cli/cli.hpp"

namespace velmor {

namespace {

// Prints the help and version texts to standard output, leaving the exit status to the caller. The
// help is cut into tables so that both forms of print_usage share the common parts and differ only
// in the lines printed between and after them.
constexpr const char* options_head[] = {
    "Usage: velmor [options] <script>",
    "Options:",
    "  -v, --version   Show version information",
    "  -u [version]    Update to latest or specified version",
};

// The first entry still belongs to the options list, so this table must follow the -d and -i lines
// directly.
constexpr const char* manager_help[] = {
    "  <script.vlm>    Run an Velmor script file",
    "",
    "RYN Package Manager:",
    "  ryn install <package>   Install a package",
    "  ryn i <package>         Install a package (short)",
    "  ryn update <package>    Update a package",
    "  ryn u <package>         Update a package (short)",
    "  ryn remove <package>    Remove a package",
    "  ryn r <package>         Remove a package (short)",
    "  ryn list                List installed packages",
    "  ryn ls                  List installed packages (short)",
    "",
    "RYN Repository Manager:",
    "  rym mirror <url>        Add a mirror repository",
    "  rym list                List repositories",
    "  rym ls                  List repositories (short)",
};

constexpr const char* script_help[] = {
    "",
    "In scripts:",
    "  ryn(install package), ryn(update package), ryn(remove package), ryn(list)",
    "  rym(mirror url), rym(list)",
};

template <size_t N>
void print_lines(const char* const (&lines)[N]) {
  // The array's size comes from its type, so a table can grow without a count to update; puts adds
  // each line feed, and an empty entry prints a blank line.
  for (const char* line : lines) std::puts(line);
}

}  // namespace

// Without arguments the text ends with the script statements; when the
// arguments fit no form it names -i instead.
void print_usage(bool with_script_help) {
  std::printf("Velmor %s\n", VERSION_STRING);
  print_lines(options_head);
  if (with_script_help) {
    std::puts("  -d <url>        Download and save a file (e.g., .vinc library)");
  } else {
    std::puts("  -d <url>        Download and save a file");
    std::puts("  -i <url>        Download and install a .vinc library");
  }
  print_lines(manager_help);
  if (with_script_help) print_lines(script_help);
}

void print_version() {
  // The updater's trial run (try_run in update.cpp) reads this first line: it must start with
  // "Velmor " and hold at least one more character, or the release is refused.
  std::printf("Velmor %s\n", VERSION_STRING);
  std::puts("A simple interpreted programming language");
}

}  // namespace velmor

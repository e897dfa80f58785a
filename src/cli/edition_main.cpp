// The entry point of the reduced editions, velmor-core and velmor-beta: run
// one script, or show the version or the usage.
#include <cstdio>
#include <cstring>

#include "interp/profile.hpp"
#include "interp/run.hpp"
#include "platform/diagnostics.hpp"

namespace velmor {

namespace {

// The core edition heads its usage with the version line and shows it
// whole also when the arguments fit no form; the beta edition has no
// version line there and leaves out the script line on a usage error.
#if VELMOR_EDITION == VELMOR_EDITION_CORE
constexpr bool version_heads_usage = true;
constexpr const char* usage_lines[] = {
    "Usage: velmor [options] <script>",
    "Options:",
    "  -v, --version   Show version information",
    "  <script.vlm>    Run an Velmor script file",
};
constexpr size_t usage_error_lines = 4;
#else
constexpr bool version_heads_usage = false;
constexpr const char* usage_lines[] = {
    "Usage: velmor [options] [script]",
    "Options:",
    "  -v, --version   Show version information",
    "  <script>        Run an Velmor script file",
};
constexpr size_t usage_error_lines = 3;
#endif

void print_version_line() { std::printf("Velmor Re+%s\n", edition.version); }

int usage(size_t lines, int status) {
  if (version_heads_usage) print_version_line();
  for (size_t k = 0; k < lines; ++k) std::puts(usage_lines[k]);
  return status;
}

int choose_job(int argc, char** argv) {
  if (argc == 1) return usage(std::size(usage_lines), 0);
  if (argc > 2) return usage(usage_error_lines, 1);
  if (std::strcmp(argv[1], "-v") == 0 || std::strcmp(argv[1], "--version") == 0) {
    print_version_line();
    std::puts("A simple interpreted programming language");
    return 0;
  }
  run_file(argv[1]);
  return 0;
}

}  // namespace

int edition_main(int argc, char** argv) {
  guard_standard_streams();
  return finish_output(run_job([&] { return choose_job(argc, argv); }));
}

}  // namespace velmor

int main(int argc, char** argv) { return velmor::edition_main(argc, argv); }

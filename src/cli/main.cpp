// velmor's entry point: prepares the process, picks the one job the
// arguments name and hands its result back as the exit status.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "cli/cli.hpp"
#include "interp/run.hpp"
#include "pkg/pkg.hpp"
#include "platform/diagnostics.hpp"
#include "platform/interrupt.hpp"

namespace velmor {

namespace {

// Routes a command line to one job and turns its outcome into an exit status. velmor_main runs
// choose_job inside run_job; choose_job passes ryn and rym on to their own functions, serves an
// option, or runs a lone argument as a path. Throughout, n counts the arguments after the
// program's name while args still begins with that name, so args[n] is the last one and n must be
// checked before args is read.
bool is(const char* arg, const char* a, const char* b = nullptr) {
  // A word without a second spelling leaves b null, which strcmp must not be given.
  return std::strcmp(arg, a) == 0 || (b && std::strcmp(arg, b) == 0);
}

// The usage error of a subcommand: two lines, exit status 1.
int usage_error(const char* error, const char* usage) {
  std::puts(error);
  std::puts(usage);
  return 1;
}

using PackageOperation = int (*)(const char*);

int package_command(int n, char** args, PackageOperation operation, const char* usage) {
  // For "velmor ryn install foo" n is 3 and args[3] is "foo"; without the name n is 2 and args[3]
  // is the null that ends argv.
  if (n < 3) return usage_error("Error: Package name required", usage);
  return operation(args[3]);
}

int ryn_command(int n, char** args) {
  if (n < 2) return usage_error("Error: RYN command required", "Usage: velmor ryn <command> [args]");
  const char* command = args[2];
  if (is(command, "install", "i")) return package_command(n, args, install_package, "Usage: velmor ryn install <package>");
  if (is(command, "update", "u")) return package_command(n, args, update_package, "Usage: velmor ryn update <package>");
  if (is(command, "remove", "r")) return package_command(n, args, remove_package, "Usage: velmor ryn remove <package>");
  if (is(command, "list", "ls")) return list_packages();
  std::printf("Error: Unknown RYN command: %s\n", command);
  std::puts("Available commands: install, update, remove, list");
  return 1;
}

int rym_command(int n, char** args) {
  if (n < 2) return usage_error("Error: RYM command required", "Usage: velmor rym <command> [args]");
  const char* command = args[2];
  if (is(command, "mirror")) {
    if (n < 3) return usage_error("Error: Repository URL required", "Usage: velmor rym mirror <url>");
    return add_repository(args[3]);
  }
  if (is(command, "list", "ls")) return list_repositories();
  std::printf("Error: Unknown RYM command: %s\n", command);
  std::puts("Available commands: mirror, list");
  return 1;
}

// Only the part from the last "." on decides.
bool is_package_file(const char* path) {
  const char* dot = std::strrchr(path, '.');
  // "a.b.vlp" matches, "a.vlp.txt" does not; without a dot strrchr gives null, so dot is tested
  // first.
  return dot && std::strcmp(dot, ".vlp") == 0;
}

int run_path(const char* path) {
  if (is_package_file(path)) return execute_vlp_package(path);
  run_file(path);
  return 0;
}

int choose_job(int n, char** args) {
  if (n == 0) {
    print_usage(true);
    return 0;
  }
  // Tested ahead of the argument count, so a bare "ryn" gets its own usage error; a script of that
  // name needs a path such as ./ryn.
  if (is(args[1], "ryn")) return ryn_command(n, args);
  if (is(args[1], "rym")) return rym_command(n, args);
  if (n == 1) {
    if (is(args[1], "-v", "--version")) {
      print_version();
      return 0;
    }
    if (is(args[1], "-u")) return update_velmor(nullptr);
    return run_path(args[1]);
  }
  // From here n is at least 2, so args[2] exists.
  if (is(args[1], "-u")) return update_velmor(args[2]);
  if (is(args[1], "-d")) return download_file(args[2]);
  if (is(args[1], "-i")) return install_library(args[2]);
  print_usage(false);
  return 1;
}

}  // namespace

int velmor_main(int argc, char** argv) {
  guard_standard_streams();
  int status;
  try {
    status = run_job([&] {
      std::srand(static_cast<unsigned>(std::time(nullptr)));
      // Comes before the arguments are looked at, so even -v does it.
      init_ryn();
      return choose_job(argc - 1, argv);
    });
  } catch (const Interrupted& e) {
    // Death by a signal skips the flush of a normal exit, so buffered output goes out first.
    std::fflush(stdout);
    end_by_signal(e.signal);
  }
  // A signal noticed while another error unwound still ends the process.
  if (int signal = pending_interrupt()) {
    std::fflush(stdout);
    end_by_signal(signal);
  }
  return finish_output(status);
}

}  // namespace velmor

int main(int argc, char** argv) { return velmor::velmor_main(argc, argv); }

/*
 * Gives fuzz inputs a temporary directory to run in and turns a broken interpreter invariant into
 * an abort, which libFuzzer records as a crash. make_scratch has to run first, since it sets the
 * path and the descriptor that InScratch uses to enter and leave. write_file takes its name
 * relative to the working directory, so it reaches the scratch directory only while an InScratch
 * lives.
 */
#include "harness.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "interp/interp.hpp"

namespace fuzz {

namespace {

std::filesystem::path scratch;
int started_in = -1;  // the directory libFuzzer was started in

const char* temp_root() {
  if (const char* dir = std::getenv("TMPDIR"); dir && *dir) return dir;
  // tmpfs, where the fsync of the state files costs nothing
  return access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
}

}  // namespace

void make_scratch() {
  // mkdtemp overwrites the six X's in place, so the path is kept only after the call.
  std::string name = std::string(temp_root()) + "/velmor-fuzz-XXXXXX";
  require(mkdtemp(name.data()) != nullptr, "cannot create the scratch directory");
  scratch = name;
  started_in = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  require(started_in >= 0, "cannot open the starting directory");
  require(std::freopen("/dev/null", "r", stdin) != nullptr, "cannot redirect standard input");
  require(std::freopen("/dev/null", "w", stdout) != nullptr, "cannot redirect standard output");
  // The directory goes when the fuzzer ends normally.
  std::atexit([] {
    // The error_code overload reports failure without throwing; an exception leaving an exit
    // handler would terminate the process.
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
  });
}

InScratch::InScratch() {
  require(chdir(scratch.c_str()) == 0, "cannot enter the scratch directory");
  // Only the entries go, not the directory itself, which is already the working directory.
  for (const auto& entry : std::filesystem::directory_iterator(scratch)) std::filesystem::remove_all(entry.path());
}

InScratch::~InScratch() { require(fchdir(started_in) == 0, "cannot return to the starting directory"); }

void write_file(const char* name, const std::string& content) {
  FILE* f = std::fopen(name, "wb");
  require(f != nullptr, "cannot write into the scratch directory");
  std::fwrite(content.data(), 1, content.size(), f);
  std::fclose(f);
}

std::string as_text(const uint8_t* data, size_t size) { return std::string(reinterpret_cast<const char*>(data), size); }

// abort skips the atexit handler, so the scratch directory stays behind after a finding.
void require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "velmor fuzz check failed: %s\n", what);
  std::abort();
}

void check_interpreter() {
  using namespace velmor;
  require(token_count >= 0 && token_count <= MAX_TOKENS, "token count out of bounds");
  require(static_cast<size_t>(token_count) == tokens.size(), "token count and token array disagree");
  require(var_count >= 0 && var_count <= MAX_VARIABLES, "variable count out of bounds");
  // Walks the whole table, not just the used part: with var_count 2, records 0 and 1 are held to
  // the limits and those from 2 on must be empty.
  for (int k = 0; k < MAX_VARIABLES; ++k) {
    const Variable& v = vars[k];
    if (k >= var_count) {
      require(v.name.empty() && v.string.empty() && v.elements.empty(), "a record past the count was written");
      continue;
    }
    require(!v.name.empty() && v.name.size() <= static_cast<size_t>(edition_limits.max_name), "variable name length");
    require(v.string.size() <= static_cast<size_t>(edition_limits.max_text), "string value longer than a string may be");
    require(v.elements.size() <= static_cast<size_t>(MAX_ELEMENTS), "array longer than an array may be");
  }
  require(print_newline == 0 || print_newline == 1, "print setting is neither on nor off");
}

}  // namespace fuzz

// The differential harness: each input runs as a script through both ways
// of running (differential.hpp), each in an emptied scratch directory with
// the same random seed and the same clock; standard output, the error line,
// the exit status and the variable store must agree. A run that the step
// limit stopped on either side is inconclusive: neither a finding nor an
// input worth keeping in the corpus.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "differential.hpp"
#include "harness.hpp"
#include "interp/interp.hpp"

// The clock stands still, so that a second that ends between the two runs
// cannot make time() or an installation time differ.
extern "C" std::time_t time(std::time_t* out) noexcept {
  constexpr std::time_t fixed = 1700000000;
  if (out) *out = fixed;
  return fixed;
}

namespace {

int captured = -1;  // the file standard output goes to while a side runs

struct Run {
  differential::Outcome outcome;
  std::string output;
};

// A side's run with its standard output taken into memory.
template <class Side>
Run run(Side side, const std::string& text) {
  fuzz::InScratch in_scratch;
  std::fflush(stdout);
  fuzz::require(ftruncate(captured, 0) == 0 && lseek(captured, 0, SEEK_SET) == 0, "cannot empty the output");
  int quiet = dup(1);
  fuzz::require(quiet >= 0 && dup2(captured, 1) == 1, "cannot redirect standard output");
  Run r;
  r.outcome = side(text);
  std::fflush(stdout);
  fuzz::require(dup2(quiet, 1) == 1 && close(quiet) == 0, "cannot restore standard output");
  off_t size = lseek(captured, 0, SEEK_END);
  r.output.resize(static_cast<size_t>(size));
  fuzz::require(pread(captured, r.output.data(), r.output.size(), 0) == size, "cannot read the output");
  return r;
}

void report(const char* what, const std::string& prepared, const std::string& plain) {
  std::fprintf(stderr, "%s differs\n--- prepared\n%s\n--- plain\n%s\n", what, prepared.c_str(), plain.c_str());
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::make_scratch();
  captured = memfd_create("velmor-fuzz-output", MFD_CLOEXEC);
  fuzz::require(captured >= 0, "cannot create the output file");
  fuzz::start_side();
  fuzz_plain::start_side();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text = fuzz::as_text(data, size);
  Run prepared = run(fuzz::run_side, text);
  Run plain = run(fuzz_plain::run_side, text);
  if (prepared.outcome.step_limit || plain.outcome.step_limit) return -1;
  bool same = true;
  auto compare = [&same](const char* what, const std::string& a, const std::string& b) {
    if (a == b) return;
    report(what, a, b);
    same = false;
  };
  compare("standard output", prepared.output, plain.output);
  compare("error line", prepared.outcome.error_line, plain.outcome.error_line);
  compare("exit status", std::to_string(prepared.outcome.status), std::to_string(plain.outcome.status));
  compare("variable store", joined(prepared.outcome.store), joined(plain.outcome.store));
  fuzz::require(same, "the prepared forms and the plain token walker disagree");
  return 0;
}

// A script run in-process, the way the command line runs a script file. The
// same file is built once per edition; the interpreter library it links
// decides which. In the full edition every download serves the input itself
// as a package, so ryn(install ...) runs it again as a nested package run.
#include <cstdlib>

#include "harness.hpp"
#include "interp/interp.hpp"

#if VELMOR_EDITION == VELMOR_EDITION_FULL
#include "pkg/pkg.hpp"
#endif

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::make_scratch();
  // The first run seeds the random generator from the clock; after it the
  // harness seeds it alike for every input.
  velmor::run("");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text = fuzz::as_text(data, size);
  fuzz::InScratch in_scratch;
  fuzz::write_file("script.vlm", text);
#if VELMOR_EDITION == VELMOR_EDITION_FULL
  fuzz::reset_package_manager();
  fuzz::serve_package("velmor:\n" + text);
#endif
  std::srand(1);
  velmor::reset_interpreter();
  velmor::fuzz_steps_left = fuzz::STEP_BUDGET;
  try {
    velmor::run_file("script.vlm");
  } catch (const velmor::ScriptError&) {
    // the one-line error a malformed script ends with
  }
  fuzz::check_interpreter();
#if VELMOR_EDITION == VELMOR_EDITION_FULL
  fuzz::check_package_tables();
#endif
  return 0;
}

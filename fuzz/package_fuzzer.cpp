// A package file run as the command line runs one (velmor NAME.vlp). Every
// download inside it serves the same file, so ryn(install ...) in its code
// runs it again as a nested package run.
#include "harness.hpp"
#include "interp/interp.hpp"
#include "pkg/pkg.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::make_scratch();
  velmor::run("");  // seeds the random generator once, as the first run does
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string content = fuzz::as_text(data, size);
  fuzz::InScratch in_scratch;
  fuzz::reset_package_manager();
  fuzz::write_file("input.vlp", content);
  fuzz::serve_package(content);
  std::srand(1);
  velmor::reset_interpreter();
  velmor::fuzz_steps_left = fuzz::STEP_BUDGET;
  try {
    velmor::execute_vlp_package("input.vlp");
  } catch (const velmor::ScriptError&) {
  }
  fuzz::check_interpreter();
  fuzz::check_package_tables();
  return 0;
}

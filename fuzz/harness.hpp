// What the harnesses share: a private scratch directory to run in, quiet
// standard streams, the package a fake download serves, and the checks that
// an input left every fixed table within its bounds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// Statements and loop passes one input may run, nested package runs
// included, so that a script looping forever by design ends. It leaves room
// to fill an array by a loop (three steps an element) and to nest
// statements through package runs up to their limit; a smaller budget makes
// the inputs that loop forever, which are many, cheaper.
inline constexpr long STEP_BUDGET = 5000;

// Makes a new private directory for the inputs to run in, reads standard
// input from /dev/null and sends standard output there.
void make_scratch();

// While one lives, the scratch directory, emptied of whatever the last input
// left there, is the working directory. libFuzzer itself reads and writes
// its files outside it, relative to where it was started; a crash found
// inside writes its artifact there only when -artifact_prefix is absolute.
class InScratch {
 public:
  InScratch();
  ~InScratch();
  InScratch(const InScratch&) = delete;
  InScratch& operator=(const InScratch&) = delete;
};
void write_file(const char* name, const std::string& content);
std::string as_text(const uint8_t* data, size_t size);

// The file every download receives from now on (see sandbox.cpp).
void serve_package(std::string content);

// A fresh package manager as a process start sees it: no package, the
// default repository, and a state directory to download into.
void reset_package_manager();

// A failed check is a finding: it prints what broke and aborts.
void require(bool ok, const char* what);
void check_interpreter();
void check_package_tables();

}  // namespace fuzz

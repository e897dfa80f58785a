// The native program's waits and screen clearing. A fuzzing build never
// waits and starts no program.
#include "platform/screen.hpp"

#include <unistd.h>

#include <cstdlib>

namespace velmor {

void pause_program([[maybe_unused]] unsigned microseconds) {
#ifndef VELMOR_FUZZ
  usleep(microseconds);
#endif
}

void clear_screen() {
#ifndef VELMOR_FUZZ
  [[maybe_unused]] int status = std::system("clear");
#endif
}

}  // namespace velmor

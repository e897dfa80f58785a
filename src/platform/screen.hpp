// Waiting and clearing the screen, for the console built-ins. The native
// program sleeps and runs clear(1); the playground page (src/web/page.cpp)
// shows the output so far and waits, or empties its output area.
#pragma once

namespace velmor {

void pause_program(unsigned microseconds);

void clear_screen();

}  // namespace velmor

// The playground page's waits and screen clearing: the worker spins for the
// time, as it has no way to block, and the page itself stays responsive.
#include <emscripten.h>

#include "platform/screen.hpp"

// The worker hands these hooks to the module it creates.
EM_JS(void, velmor_page_pause, (double milliseconds), { Module["velmorPause"](milliseconds); });
EM_JS(void, velmor_page_clear, (), { Module["velmorClear"](); });

namespace velmor {

// Shows the output written so far, then waits.
void pause_program(unsigned microseconds) { velmor_page_pause(microseconds / 1000.0); }

// Empties the page's output area, after showing what came before.
void clear_screen() { velmor_page_clear(); }

}  // namespace velmor

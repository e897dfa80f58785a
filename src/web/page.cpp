#include "web/page.hpp"

#include <emscripten.h>

// The worker hands these hooks to the module it creates.
EM_JS(void, velmor_page_pause, (double milliseconds), { Module["velmorPause"](milliseconds); });
EM_JS(void, velmor_page_clear, (), { Module["velmorClear"](); });

namespace velmor {

void page_pause(unsigned microseconds) { velmor_page_pause(microseconds / 1000.0); }

void page_clear() { velmor_page_clear(); }

}  // namespace velmor

// What the console built-ins do differently inside the playground page,
// where the interpreter runs in a Web Worker (web/worker.js).
#pragma once

namespace velmor {

// Shows the output written so far, then waits. The worker spins for the
// time: it has no way to block, and the page itself stays responsive.
void page_pause(unsigned microseconds);

// Empties the page's output area, after showing what came before.
void page_clear();

}  // namespace velmor

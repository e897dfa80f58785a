// The switch of the prepared forms. Built with VELMOR_PREPARED=OFF, every
// place where a prepared form may step in takes the plain path instead, and
// the interpreter is the token walker alone: expressions parsed from their
// tokens every time, names looked up every time, blocks skipped by counting
// braces. Both ways give the same output, errors and variables.
#pragma once

#ifndef VELMOR_PREPARED
#define VELMOR_PREPARED 1
#endif

namespace velmor {

inline constexpr bool prepared_forms = VELMOR_PREPARED != 0;

}  // namespace velmor

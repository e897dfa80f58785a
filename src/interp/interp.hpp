// The whole interpreter: the run API (run.hpp), the API of the built-ins
// (api.hpp) and the evaluator's own parts (internal.hpp). Code outside the
// core includes the smallest of these it needs; tests and tools that look
// inside may take them all here.
#pragma once

#include "interp/internal.hpp"

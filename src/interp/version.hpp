// The version velmor -v shows; velmor-lint names it too, as the version of
// the language it checks.
#pragma once

namespace velmor {

inline constexpr const char* VERSION_STRING = "Re+4.0.1-Release(ryn+1.0.100+fix)";

}  // namespace velmor

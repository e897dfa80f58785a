// What velmor's language is made of: the core statements, the built-in
// families and the package statements. The dispatcher builds its routing
// table from this list; a new family adds its rows here.
#include "editions/full_families.hpp"
#include "pkg/statements.hpp"

namespace velmor {

std::span<const std::span<const StatementRow>> statement_families() { return full_families<package_statements>(); }

}  // namespace velmor

// The statements of the package manager, ryn(...) and rym(...): the rows
// they add to the routing table.
#pragma once

#include <span>

#include "interp/api.hpp"

namespace velmor {

std::span<const StatementRow> package_statements();

}  // namespace velmor

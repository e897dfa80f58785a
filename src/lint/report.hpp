// Writing findings: one line each, as compilers write them, or JSON lines.
#pragma once

#include <cstdio>
#include <string>

#include "lint/lint.hpp"

namespace velmor::lint {

enum class Format { text, json };

void write_finding(std::FILE* out, Format format, const std::string& file, const Finding& f);

}  // namespace velmor::lint

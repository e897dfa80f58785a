// Number text as print and the conversions show it.
#include <cmath>
#include <cstdio>

#include "interp.hpp"

namespace velmor {

NumberText format_number(double value) {
  NumberText out;
  // printf writes "-nan" for a NaN whose sign bit is set, as sqrt of a
  // negative number gives here; the language shows every NaN alike.
  if (std::isnan(value)) value = std::fabs(value);
  std::snprintf(out.text, sizeof out.text, "%g", value);
  return out;
}

}  // namespace velmor

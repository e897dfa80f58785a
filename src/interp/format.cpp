// Number text as print and the conversions show it.
#include <cmath>
#include <cstdio>

#include "interp.hpp"

namespace velmor {

namespace {

// "%g" shows a whole number below a million in magnitude as its plain
// digits (and -0 as "-0"); writing them directly spares printf's general
// conversion, which dominates a loop that prints numbers.
bool format_whole(double value, NumberText& out) {
  if (!(std::fabs(value) < 1000000)) return false;
  long whole = static_cast<long>(value);
  if (static_cast<double>(whole) != value) return false;
  char digits[8];
  int n = 0;
  unsigned long rest = static_cast<unsigned long>(whole < 0 ? -whole : whole);
  do {
    digits[n++] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest);
  char* p = out.text;
  if (std::signbit(value)) *p++ = '-';
  while (n) *p++ = digits[--n];
  *p = '\0';
  return true;
}

}  // namespace

NumberText format_number(double value) {
  NumberText out;
  if (format_whole(value, out)) return out;
  // printf writes "-nan" for a NaN whose sign bit is set, as sqrt of a
  // negative number gives here; the language shows every NaN alike.
  if (std::isnan(value)) value = std::fabs(value);
  std::snprintf(out.text, sizeof out.text, "%g", value);
  return out;
}

}  // namespace velmor

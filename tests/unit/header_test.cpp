#include <gtest/gtest.h>

#include "interp/interp.hpp"

using namespace velmor;

namespace {

int newline_after(const char* text) {
  print_newline = 7;
  parse_config(text);
  return print_newline;
}

}  // namespace

TEST(Header, Detection) {
  struct Case {
    const char* text;
    int print_newline;
  };
  const Case cases[] = {
      {"sg<nel>\nprint(1);", 0},
      {" \t\r sg<nel>", 0},
      {"sg<channel>", 0},                           // n, e, l in a row
      {"sg<>\nprint(\"nel\");", 1},                  // the search stops at ">"
      {"sg<abc\nprint(\"nel\");", 0},                // no ">": the search runs on
      {"# note\nsg<nel>", 1},                       // a comment first: no header
      {"\nsg<nel>", 1},                             // an empty line first
      {"Sg<nel>", 1},
      {"sg nel", 1},
      {"", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(newline_after(c.text), c.print_newline) << c.text;
}

TEST(Header, Removal) {
  struct Case {
    const char* text;
    const char* stripped;
  };
  const Case cases[] = {
      {"sg<nel>\nprint(1);\n", "print(1);\n"},
      {"sg<nel> print(1);\nx", "x"},                // the whole header line goes
      {"# a\n  # b\nsg<nel>\ny", "# a\n  # b\ny"},  // comment lines before it stay
      {"\nsg<nel>\ny", "\nsg<nel>\ny"},             // an empty line stops the scan
      {"sg<nel>", ""},
      {"print(1);", "print(1);"},
  };
  for (const Case& c : cases) EXPECT_EQ(strip_config(c.text), c.stripped) << c.text;
}

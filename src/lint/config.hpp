// velmor-lint.toml: the settings of the scripts in its folder and below it.
#pragma once

#include <set>
#include <string>

namespace velmor::lint {

struct Config {
  std::string path;     // empty when no file was found
  std::string edition;  // empty when the file names none
  int edition_line = 0;
  bool has_enable = false;  // enable given: only its rules are checked
  std::set<std::string> enable;
  std::set<std::string> disable;

  // Whether the file lets a rule's findings through: enable, when given,
  // names it, and disable does not.
  bool shows(const std::string& rule) const { return (!has_enable || enable.count(rule)) && !disable.count(rule); }
};

// The configuration file in `folder` or the nearest folder above it, up to
// the root, or "" when there is none.
std::string find_config(const std::string& folder);

// Reads the file at c.path; false with "FILE:LINE: reason" in `why`.
bool read_config(Config& c, std::string& why);

}  // namespace velmor::lint

// velmor-lint.toml, read with toml++, which keeps each key's and value's
// place in the file, so that every fault names its line.
#include "lint/config.hpp"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <toml++/toml.h>

#include "interp/limits.hpp"
#include "lint/lint.hpp"

namespace velmor::lint {

namespace {

constexpr const char* file_name = "velmor-lint.toml";

// Gives the "FILE:LINE: " prefix of a fault, with the line toml++ recorded for the faulty node.
std::string at(const Config& c, const toml::source_region& where) {
  return c.path + ":" + std::to_string(where.begin.line) + ": ";
}

// A list of rule names; false with the reason in `why`.
bool read_rules(Config& c, const std::string& key, const toml::node& value, std::set<std::string>& into,
                std::string& why) {
  const toml::array* list = value.as_array();
  if (!list) {
    why = at(c, value.source()) + "'" + key + "' takes a list of rule names, as " + key + " = [\"unused-variable\"]";
    return false;
  }
  for (const toml::node& item : *list) {
    const toml::value<std::string>* name = item.as_string();
    if (!name) {
      why = at(c, item.source()) + "'" + key + "' takes rule names in double quotes";
      return false;
    }
    // Names before a bad one are already in `into` when this fails, so a false result can leave
    // the set partly filled.
    if (!is_rule(name->get())) {
      why = at(c, item.source()) + "no rule named '" + name->get() + "' (see velmor-lint --list-rules)";
      return false;
    }
    into.insert(name->get());
  }
  return true;
}

// The file's text, read as a regular file of a bounded size: the file is
// found by looking upward, in folders the user may not own, so a FIFO
// there must not stall the lint nor a huge file fill its memory.
bool read_text(const Config& c, std::string& text, std::string& why) {
  // Without O_NONBLOCK, opening a FIFO that has no writer would block here, before the type check
  // below could refuse it.
  int fd = open(c.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    why = c.path + ": " + std::strerror(errno);
    return false;
  }
  // Asks about the open descriptor rather than the path, so the type and size belong to the very
  // file that is read.
  struct stat info;
  bool ok = fstat(fd, &info) == 0;
  if (!ok) why = c.path + ": " + std::strerror(errno);
  if (ok && !S_ISREG(info.st_mode)) {
    why = c.path + ": not a regular file";
    ok = false;
  }
  if (ok && info.st_size > MAX_LINT_CONFIG_BYTES) {
    why = c.path + ": larger than " + std::to_string(MAX_LINT_CONFIG_BYTES) + " bytes";
    ok = false;
  }
  char piece[1 << 16];
  while (ok) {
    ssize_t got = read(fd, piece, sizeof piece);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      why = c.path + ": " + std::strerror(errno);
      ok = false;
    } else if (got == 0) {
      // Tested before appending, so `text` never exceeds the limit even if the file grows after
      // fstat; a file of exactly the limit passes.
      break;
    } else if (text.size() + static_cast<size_t>(got) > static_cast<size_t>(MAX_LINT_CONFIG_BYTES)) {
      why = c.path + ": larger than " + std::to_string(MAX_LINT_CONFIG_BYTES) + " bytes";  // it grew
      ok = false;
    } else {
      text.append(piece, static_cast<size_t>(got));
    }
  }
  close(fd);
  return ok;
}

}  // namespace

std::string find_config(const std::string& folder) {
  std::string dir = folder;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  for (;;) {
    // The root gives an empty prefix, so the path becomes "/velmor-lint.toml" and not one with two
    // slashes.
    std::string path = (dir == "/" ? "" : dir) + "/" + file_name;
    struct stat info;
    // A directory of this name is passed over and the search goes on upward. Other kinds are
    // returned, and read_text refuses those that are not regular files.
    if (stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) return path;
    size_t slash = dir.rfind('/');
    // From "/a/b" the folders tried are "/a/b", "/a" and "/", then "" is returned. A relative
    // "a/b" ends after "a", which has no slash left to cut at.
    if (slash == std::string::npos || dir == "/") return "";
    dir = slash == 0 ? "/" : dir.substr(0, slash);
  }
}

// Stops at the first fault, with the settings taken before it left in `c`.
bool read_config(Config& c, std::string& why) {
  std::string text;
  if (!read_text(c, text, why)) return false;
  toml::table table;
  try {
    table = toml::parse(text, c.path);
  } catch (const toml::parse_error& e) {
    why = at(c, e.source()) + std::string(e.description());
    return false;
  }
  for (auto&& [key, value] : table) {
    const std::string name(key.str());
    if (name == "edition") {
      const toml::value<std::string>* edition = value.as_string();
      if (!edition || !program_for(edition->get())) {
        why = at(c, value.source()) + "edition takes \"full\", \"core\" or \"beta\"";
        return false;
      }
      c.edition = edition->get();
      c.edition_line = static_cast<int>(value.source().begin.line);
    } else if (name == "enable") {
      if (!read_rules(c, name, value, c.enable, why)) return false;
      // Set even for an empty list: `enable = []` then makes Config::shows refuse every rule,
      // whereas leaving the key out lets through all that `disable` does not name.
      c.has_enable = true;
    } else if (name == "disable") {
      if (!read_rules(c, name, value, c.disable, why)) return false;
    } else {
      // An unknown key fails the whole read, so a misspelt "disable" is reported instead of being
      // silently ignored.
      why = at(c, key.source()) + "unknown key '" + name + "' (the keys are edition, enable and disable)";
      return false;
    }
  }
  return true;
}

}  // namespace velmor::lint

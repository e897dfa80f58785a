// The command line of velmor-lint: velmor-lint [OPTION]... FILE...
// Each edition has its own program, built on that edition's interpreter
// library; asked for another edition, a program hands the whole command
// line over to that edition's program, installed beside it.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "interp/limits.hpp"
#include "lint/beside.hpp"
#include "lint/config.hpp"
#include "lint/lint.hpp"
#include "lint/report.hpp"

namespace {

using namespace velmor::lint;

constexpr const char* usage_text =
    "Usage: velmor-lint [OPTION]... FILE...\n"
    "Reports what would go wrong in Velmor scripts, without running them.\n"
    "A FILE of - is standard input.\n"
    "\n"
    "  --format=text|json   one finding per line as FILE:LINE:COLUMN: warning: MESSAGE [rule]\n"
    "                       (the default), or one JSON object per line\n"
    "  --select=RULE[,RULE...]   report only these rules\n"
    "  --ignore=RULE[,RULE...], --disable=RULE[,RULE...]\n"
    "                       report nothing of these rules\n"
    "  --edition=full|core|beta  check for velmor (the default), velmor-core or velmor-beta\n"
    "  --stdin-filename=NAME\n"
    "                       the name standard input is shown by, and where its\n"
    "                       velmor-lint.toml is looked for\n"
    "  --list-rules         list the rules and stop\n"
    "  --version            show the version of Velmor checked for and stop\n"
    "  -h, --help           show this text and stop\n"
    "\n"
    "Settings are read from the first velmor-lint.toml found in the script's\n"
    "folder or above it (for standard input, from the current folder up).\n"
    "\n"
    "Exit status: 0 when nothing was found, 1 when something was, 2 when a file\n"
    "cannot be read or the command line or a velmor-lint.toml is wrong.\n";

struct Options {
  Format format = Format::text;
  std::set<std::string> disabled;
  bool has_select = false;
  std::set<std::string> selected;
  std::string edition = edition_name();
  bool edition_given = false;
  bool has_stdin_name = false;
  std::string stdin_name;
  std::vector<std::string> files;
};

int usage_error(const std::string& message) {
  std::fprintf(stderr, "velmor-lint: %s\n%s", message.c_str(), usage_text);
  return 2;
}

// Adds each rule of a comma-separated list; gives false at an unknown one.
bool add_rules(const std::string& text, std::set<std::string>& into, std::string& unknown) {
  std::string list = text + ",";
  for (size_t start = 0, comma; (comma = list.find(',', start)) != std::string::npos; start = comma + 1) {
    std::string rule = list.substr(start, comma - start);
    if (!is_rule(rule)) {
      unknown = rule;
      return false;
    }
    into.insert(rule);
  }
  return true;
}

// Parses the command line; gives the exit status when the program is to
// stop at once, or -1.
int parse(int argc, char** argv, Options& o) {
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    std::string unknown;
    if (!options || a.empty() || a[0] != '-' || a == "-") {
      o.files.push_back(a);
    } else if (a == "--") {
      options = false;
    } else if (a == "--help" || a == "-h") {
      std::fputs(usage_text, stdout);
      return 0;
    } else if (a == "--version") {
      std::printf("%s (Velmor %s)\n", program_for(edition_name()), velmor_version().c_str());
      return 0;
    } else if (a == "--list-rules") {
      for (const Rule& r : rules()) std::printf("%-22s %s\n", r.name, r.summary);
      return 0;
    } else if (a == "--format=text" || a == "--format=json") {
      o.format = a == "--format=json" ? Format::json : Format::text;
    } else if (a.starts_with("--edition=")) {
      o.edition = a.substr(10);
      o.edition_given = true;
      if (!program_for(o.edition)) return usage_error("no edition named '" + o.edition + "'");
    } else if (a.starts_with("--disable=") || a.starts_with("--ignore=")) {
      if (!add_rules(a.substr(a.find('=') + 1), o.disabled, unknown))
        return usage_error("no rule named '" + unknown + "' (see --list-rules)");
    } else if (a.starts_with("--select=")) {
      o.has_select = true;
      if (!add_rules(a.substr(9), o.selected, unknown))
        return usage_error("no rule named '" + unknown + "' (see --list-rules)");
    } else if (a == "--stdin-filename" || a.starts_with("--stdin-filename=")) {
      if (a.size() > 16) {
        o.stdin_name = a.substr(17);
      } else if (i + 1 < argc) {
        o.stdin_name = argv[++i];
      } else {
        return usage_error("--stdin-filename needs a name");
      }
      if (o.stdin_name.empty()) return usage_error("--stdin-filename needs a name");
      o.has_stdin_name = true;
    } else {
      return usage_error("unknown option '" + a + "'");
    }
  }
  if (o.files.empty()) return usage_error("no file given");
  if (std::count(o.files.begin(), o.files.end(), "-") > 1) return usage_error("standard input can be read only once");
  return -1;
}

// Runs the program of another edition with the same arguments.
int hand_over(const std::string& edition, char** argv) {
  const char* program = program_for(edition);
  exec_beside(program, argv);
  std::fprintf(stderr, "velmor-lint: cannot start %s: %s\n", program, std::strerror(errno));
  return 2;
}

// The text of the file, or of standard input for "-"; or false with the
// reason in `why`.
bool read_file(const std::string& path, std::string& text, std::string& why) {
  bool is_stdin = path == "-";
  std::FILE* f = is_stdin ? stdin : std::fopen(path.c_str(), "rb");
  if (!f) {
    why = std::strerror(errno);
    return false;
  }
  struct stat info;
  bool ok = fstat(fileno(f), &info) == 0 && !S_ISDIR(info.st_mode);
  if (!ok) why = "Is a directory";
  char piece[1 << 16];
  while (ok) {
    size_t got = std::fread(piece, 1, sizeof piece, f);
    if (got == 0) break;
    text.append(piece, got);
    // The interpreter refuses a larger script before reading it.
    if (text.size() > static_cast<size_t>(velmor::MAX_SCRIPT_BYTES)) {
      why = "larger than a script may be";
      ok = false;
    }
  }
  if (ok && std::ferror(f)) {
    why = std::strerror(errno);
    ok = false;
  }
  if (!is_stdin) std::fclose(f);
  return ok;
}

// Whether findings of a rule are shown: the command line's --select in
// place of the file's enable, and both lists of rules left out.
struct Selection {
  const Options& o;
  const Config& c;
  bool shows(const char* rule) const {
    if (o.disabled.count(rule)) return false;
    return o.has_select ? o.selected.count(rule) && !c.disable.count(rule) : c.shows(rule);
  }
};

#if VELMOR_LINT_CONFIG
// The folder a script's settings are looked for from, as an absolute
// path: the folder of the name it is shown by ("-", standard input without
// a name, is in the current folder).
std::string folder_of(const std::string& path) {
  std::string folder;
  if (size_t slash = path.rfind('/'); slash != std::string::npos) folder = path.substr(0, slash + 1);
  if (!folder.empty() && folder[0] == '/') return folder;
  char here[PATH_MAX];
  if (!getcwd(here, sizeof here)) return folder.empty() ? "." : folder;
  return std::string(here) + "/" + folder;
}

// The settings for a script in `folder`, each file read once; false, with
// the reason on standard error, when they cannot be used.
bool settings_for(const std::string& folder, const Options& o, std::map<std::string, Config>& read,
                  Config& settings) {
  std::string path = find_config(folder);
  if (path.empty()) {
    settings = Config();
    return true;
  }
  auto [known, fresh] = read.try_emplace(path);
  Config& c = known->second;
  std::string why;
  if (fresh) {
    c.path = path;
    if (!read_config(c, why)) c.path.clear();
    else if (!c.edition.empty() && !o.edition_given && c.edition != edition_name())
      why = path + ":" + std::to_string(c.edition_line) + ": edition \"" + c.edition + "\" is checked by " +
            program_for(c.edition) + ", not " + program_for(edition_name()) + ": run " + program_for(c.edition) +
            " (or give --edition=" + c.edition + ")";
    if (!why.empty()) {
      c.path.clear();
      std::fprintf(stderr, "velmor-lint: %s\n", why.c_str());
    }
  }
  settings = c;
  return !c.path.empty();
}
#endif

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (int status = parse(argc, argv, o); status >= 0) return status;
  if (o.edition != edition_name()) return hand_over(o.edition, argv);
  int status = 0;
  long shown = 0, files_with_findings = 0;
  std::map<std::string, Config> configs;
  for (const std::string& file : o.files) {
    const std::string name = file == "-" ? (o.has_stdin_name ? o.stdin_name : "-") : file;
    Config settings;
#if VELMOR_LINT_CONFIG
    if (!settings_for(folder_of(name), o, configs, settings)) {
      status = 2;
      continue;
    }
#endif
    std::string text, why;
    if (!read_file(file, text, why)) {
      std::fprintf(stderr, "velmor-lint: cannot read %s: %s\n", name.c_str(), why.c_str());
      status = 2;
      continue;
    }
    Selection selection{o, settings};
    long before = shown;
    for (const Finding& f : lint_text(text)) {
      if (!selection.shows(f.rule)) continue;
      write_finding(stdout, o.format, name, f);
      ++shown;
      if (status == 0) status = 1;
    }
    if (shown > before) ++files_with_findings;
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "velmor-lint: cannot write standard output\n");
    return 2;
  }
  if (shown > 0)
    std::fprintf(stderr, "%ld finding%s in %ld file%s\n", shown, shown == 1 ? "" : "s", files_with_findings,
                 files_with_findings == 1 ? "" : "s");
  return status;
}

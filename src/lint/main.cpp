// The command line of velmor-lint: velmor-lint [OPTION]... FILE...
// Each edition has its own program, built on that edition's interpreter
// library; asked for another edition, a program hands the whole command
// line over to that edition's program, installed beside it.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "interp/limits.hpp"
#include "lint/lint.hpp"
#include "lint/report.hpp"

namespace {

using namespace velmor::lint;

constexpr const char* usage_text =
    "Usage: velmor-lint [OPTION]... FILE...\n"
    "Reports what would go wrong in Velmor scripts, without running them.\n"
    "\n"
    "  --format=text|json   one finding per line as FILE:LINE:COLUMN: warning: MESSAGE [rule]\n"
    "                       (the default), or one JSON object per line\n"
    "  --disable=RULE[,RULE...]  report nothing of these rules\n"
    "  --edition=full|core|beta  check for velmor (the default), velmor-core or velmor-beta\n"
    "  --list-rules         list the rules and stop\n"
    "  --help               show this text and stop\n"
    "\n"
    "Exit status: 0 when nothing was found, 1 when something was, 2 when a file\n"
    "cannot be read or the command line is wrong.\n";

struct Options {
  Format format = Format::text;
  std::set<std::string> disabled;
  std::string edition = edition_name();
  std::vector<std::string> files;
};

int usage_error(const std::string& message) {
  std::fprintf(stderr, "velmor-lint: %s\n%s", message.c_str(), usage_text);
  return 2;
}

// Parses the command line; gives the exit status when the program is to
// stop at once, or -1.
int parse(int argc, char** argv, Options& o) {
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (!options || a.empty() || a[0] != '-' || a == "-") {
      o.files.push_back(a);
    } else if (a == "--") {
      options = false;
    } else if (a == "--help") {
      std::fputs(usage_text, stdout);
      return 0;
    } else if (a == "--list-rules") {
      for (const Rule& r : rules()) std::printf("%-22s %s\n", r.name, r.summary);
      return 0;
    } else if (a == "--format=text" || a == "--format=json") {
      o.format = a == "--format=json" ? Format::json : Format::text;
    } else if (a.starts_with("--edition=")) {
      o.edition = a.substr(10);
      if (!program_for(o.edition)) return usage_error("no edition named '" + o.edition + "'");
    } else if (a.starts_with("--disable=")) {
      std::string list = a.substr(10) + ",";
      for (size_t start = 0, comma; (comma = list.find(',', start)) != std::string::npos; start = comma + 1) {
        std::string rule = list.substr(start, comma - start);
        if (!is_rule(rule)) return usage_error("no rule named '" + rule + "' (see --list-rules)");
        o.disabled.insert(rule);
      }
    } else {
      return usage_error("unknown option '" + a + "'");
    }
  }
  if (o.files.empty()) return usage_error("no file given");
  return -1;
}

// Runs the program of another edition with the same arguments.
int hand_over(const std::string& edition, char** argv) {
  const char* program = program_for(edition);
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string dir;
  if (n > 0) {
    dir.assign(self, n);
  } else if (std::strchr(argv[0], '/')) {
    dir = argv[0];
  }
  if (size_t slash = dir.rfind('/'); slash != std::string::npos) {
    std::string path = dir.substr(0, slash + 1) + program;
    execv(path.c_str(), argv);
  } else {
    execvp(program, argv);
  }
  std::fprintf(stderr, "velmor-lint: cannot start %s: %s\n", program, std::strerror(errno));
  return 2;
}

// The file's text, or false with the reason in `why`.
bool read_file(const std::string& path, std::string& text, std::string& why) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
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
  std::fclose(f);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (int status = parse(argc, argv, o); status >= 0) return status;
  if (o.edition != edition_name()) return hand_over(o.edition, argv);
  int status = 0;
  for (const std::string& file : o.files) {
    std::string text, why;
    if (!read_file(file, text, why)) {
      std::fprintf(stderr, "velmor-lint: cannot read %s: %s\n", file.c_str(), why.c_str());
      status = 2;
      continue;
    }
    for (const Finding& f : lint_text(text)) {
      if (o.disabled.count(f.rule)) continue;
      write_finding(stdout, o.format, file, f);
      if (status == 0) status = 1;
    }
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "velmor-lint: cannot write standard output\n");
    return 2;
  }
  return status;
}

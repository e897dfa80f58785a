// The package and repository tables and their state files in .ryn. The
// files are read once at start-up and rewritten whole after every change.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "pkg/atomic_file.hpp"
#include "pkg/pkg.hpp"


namespace velmor {


Package installed_packages[MAX_PACKAGES];
int package_count = 0;
Repository repositories[MAX_REPOSITORIES];
int repo_count = 0;

namespace {

std::string state_path(const char* file) { return std::string(STATE_DIR) + "/" + file; }

// Fields are the runs of characters other than "|": empty fields are not
// kept, so the fields after one move up a place.
std::vector<std::string_view> split_fields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t p = 0;
  while (p < line.size()) {
    size_t end = line.find('|', p);
    if (end == std::string_view::npos) end = line.size();
    if (end > p) fields.push_back(line.substr(p, end - p));
    p = end + 1;
  }
  return fields;
}

void load_repositories() {
  FILE* f = std::fopen(state_path("repositories.txt").c_str(), "r");
  if (!f) {
    repositories[0] = {std::string(download_server) + "/download/ryn/", 0};
    repo_count = 1;
    return;
  }
  repo_count = 0;
  std::string line;
  while (repo_count < MAX_REPOSITORIES && read_state_line(f, line)) {
    if (line.empty()) continue;
    repositories[repo_count] = {cut_field(line, REPOSITORY_URL_SIZE), repo_count};
    ++repo_count;
  }
  std::fclose(f);
}

void load_packages() {
  FILE* f = std::fopen(state_path("packages.txt").c_str(), "r");
  if (!f) return;
  package_count = 0;
  std::string line;
  while (package_count < MAX_PACKAGES && read_state_line(f, line)) {
    std::vector<std::string_view> fields = split_fields(line);
    if (fields.empty()) continue;
    fields.resize(4);
    installed_packages[package_count++] = {
        cut_field(fields[0], PACKAGE_NAME_SIZE), cut_field(fields[1], PACKAGE_VERSION_SIZE),
        cut_field(fields[2], PACKAGE_REPOSITORY_SIZE), cut_field(fields[3], PACKAGE_TIME_SIZE)};
  }
  std::fclose(f);
}

}  // namespace

std::string cut_field(std::string_view text, int width) {
  return std::string(text.substr(0, static_cast<size_t>(width - 1)));
}

bool read_state_line(FILE* f, std::string& line) {
  char buffer[STATE_LINE_SIZE];
  if (!std::fgets(buffer, sizeof buffer, f)) return false;
  line.assign(buffer, std::strcspn(buffer, "\n"));
  return true;
}

void init_ryn() {
  mkdir(STATE_DIR, 0755);  // most often it exists already
  load_repositories();
  load_packages();
}

// A file that cannot be rewritten keeps what it held; the table in memory
// stands for the rest of the process.
void save_packages() {
  std::string text;
  for (int k = 0; k < package_count; ++k) {
    const Package& p = installed_packages[k];
    text += p.name + "|" + p.version + "|" + p.repository + "|" + p.installed_at + "\n";
  }
  write_file_atomically(state_path("packages.txt"), text);
}

void save_repositories() {
  std::string text;
  for (int k = 0; k < repo_count; ++k) text += repositories[k].url + "\n";
  write_file_atomically(state_path("repositories.txt"), text);
}

int is_package_installed(const char* name) {
  for (int k = 0; k < package_count; ++k)
    if (installed_packages[k].name == name) return 1;
  return 0;
}

}  // namespace velmor

// The package manager ryn and the repository manager rym: their tables and
// state files, the operations and the package files. The statements ryn(...)
// and rym(...) are in pkg/statements.hpp; this API needs no interpreter.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "interp/limits.hpp"
#include "pkg/state_lock.hpp"
#include "platform/download.hpp"

namespace velmor {

inline constexpr const char* STATE_DIR = ".ryn";
inline constexpr const char* PACKAGES_FILE = ".ryn/packages.txt";
inline constexpr const char* REPOSITORIES_FILE = ".ryn/repositories.txt";
// Whatever the umask: no one else may write what decides the code that runs.
inline constexpr mode_t STATE_DIR_MODE = 0755;
inline constexpr mode_t STATE_FILE_MODE = 0644;
inline constexpr const char* DEFAULT_VERSION = "1.0.0";

struct Package {
  std::string name;
  std::string version;
  std::string repository;
  std::string installed_at;
};

struct Repository {
  std::string url;
  int priority = 0;
};

// A state file's content as this process last read or wrote it. A file that
// still holds it is not parsed again: the table keeps what this process
// recorded, such as an empty version, which the file cannot tell from a
// skipped field.
struct SeenFile {
  bool known = false;
  bool exists = false;
  std::string text;

  bool holds(bool file_exists, const std::string& file_text) const {
    return known && exists == file_exists && text == file_text;
  }
  void remember(bool file_exists, const std::string& file_text) { *this = {true, file_exists, file_text}; }
};

// All of the package manager's state, in one place. It is global, as a
// process has one working directory and so one .ryn, but being one object
// it is made as a process start finds it by one assignment
// (reset_package_state).
struct PackageState {
  Package installed_packages[MAX_PACKAGES];
  int package_count = 0;
  Repository repositories[MAX_REPOSITORIES];
  int repo_count = 0;
  // Whether the package file last read held more rows than the table
  // keeps: a rewrite would drop them.
  bool packages_overflow = false;
  SeenFile packages_seen;
  SeenFile repositories_seen;
  int package_depth = 0;  // package runs in progress
};
extern PackageState package_state;

// Empty tables, nothing read and no package run; init_ryn then loads .ryn.
void reset_package_state();

// The names the package manager's parts use for the pieces of that state.
inline Package (&installed_packages)[MAX_PACKAGES] = package_state.installed_packages;
inline int& package_count = package_state.package_count;
inline Repository (&repositories)[MAX_REPOSITORIES] = package_state.repositories;
inline int& repo_count = package_state.repo_count;
inline bool& packages_overflow = package_state.packages_overflow;
inline SeenFile& packages_seen = package_state.packages_seen;
inline SeenFile& repositories_seen = package_state.repositories_seen;
inline int& package_depth = package_state.package_depth;

// ---- store ----
// Creates .ryn and loads both tables, quietly: a state that cannot be used
// is reported by the operation that needs it, and plain scripts run anyway.
void init_ryn();

// Reads .ryn and both state files again into the tables. False, after it
// has said why on standard error, when the state cannot be trusted or read:
// .ryn or a state file is a link, of another kind than a directory or a
// regular file, owned by another user, writable by group or others, or
// larger than its rows can need.
bool load_state();

// Writes a table whole to its file. False after it has named the file and
// the system's reason on standard error.
bool save_packages();
bool save_repositories();
int is_package_installed(const char* name);

// One change of the state files: while it lives this process alone changes
// them, and the tables are what the files held when it began. A save that
// fails puts the table back as read.
class StateChange {
 public:
  // Checks .ryn, takes the lock and reads the state again; false after it
  // has said why it cannot.
  bool begin();
  // Refuses to rewrite a file that held more rows than its table keeps.
  bool save_packages();
  // Whether save_packages would rewrite the file; false after saying why not.
  bool may_save_packages() const;
  bool save_repositories();

 private:
  void put_back();

  StateLock lock_;
  std::vector<Package> packages_;
  int package_count_ = 0;
  std::vector<Repository> repositories_;
  int repo_count_ = 0;
};

// The messages of a state path that is refused or that fails:
// "拒绝使用 PATH: REASON" and "WHAT PATH: the system's reason", line ended.
std::string refusal(const char* path, const std::string& reason);
std::string system_failure(const char* what, const char* path, int error_number);
// The refusal of a path that another user than the effective one owns, or
// empty.
std::string owner_refusal(const char* path, uid_t owner);

// Reads one line as the package files are read: at most STATE_LINE_SIZE - 1
// bytes, cut at its line feed (a longer line arrives in pieces). False at
// the end of the file.
bool read_package_line(FILE* f, std::string& line);

// ---- operations ----
int download_package(const char* name, const char* repository);
// The version that install records from a version line ("version: 1.2.0").
std::string recorded_version(std::string_view line);
int install_package(const char* name);
int update_package(const char* name);
int remove_package(const char* name);
int list_packages();
int add_repository(const char* address);
int list_repositories();

// ---- package files ----
int execute_vlp_package(const char* path);

// Text cut to a fixed field's width less one byte.
std::string cut_field(std::string_view text, int width);

}  // namespace velmor

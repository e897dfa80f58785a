// The package manager ryn and the repository manager rym: their tables and
// state files, the download step, the operations and the package files.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "interp/interp.hpp"

namespace velmor {

inline constexpr int MAX_PACKAGES = 100;            // rows of the package table
inline constexpr int MAX_REPOSITORIES = 10;         // rows of the repository table
inline constexpr int PACKAGE_NAME_SIZE = 64;        // field widths, NUL included
inline constexpr int PACKAGE_VERSION_SIZE = 32;
inline constexpr int PACKAGE_REPOSITORY_SIZE = 1024;
inline constexpr int PACKAGE_TIME_SIZE = 64;
inline constexpr int REPOSITORY_URL_SIZE = 1024;
inline constexpr int STATE_LINE_SIZE = 1024;        // one read of a state or package file line, NUL included
inline constexpr int MAX_PACKAGE_CODE = 40959;      // bytes of a package's code text
inline constexpr int MAX_PACKAGE_NESTING = 32;      // package runs inside package runs

inline constexpr const char* STATE_DIR = ".ryn";
inline constexpr const char* DEFAULT_VERSION = "1.0.0";

// The project's download server: scheme and host, no trailing slash.
extern const char* const download_server;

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

extern Package installed_packages[MAX_PACKAGES];
extern int package_count;
extern Repository repositories[MAX_REPOSITORIES];
extern int repo_count;

// ---- store ----
void init_ryn();
void save_packages();
void save_repositories();
int is_package_installed(const char* name);

// Reads one line as the state and package files are read: at most
// STATE_LINE_SIZE - 1 bytes, cut at its line feed (a longer line arrives in
// pieces). False at the end of the file.
bool read_state_line(FILE* f, std::string& line);

// ---- download ----
// Seconds a download may wait for a connection or for its next byte: a
// build setting.
extern const int net_timeout;

// Fetches the address into the path; a body over max_bytes is not kept.
// 0 when fetched, 1 when not (the reason is told on standard error).
int download_file_to_path(const char* address, const char* path, std::uint64_t max_bytes);

// Fetches a short text (curl alone, no redirections) of at most max_bytes.
// False when it did not arrive (the reason is told on standard error).
bool download_text(const char* address, size_t max_bytes, std::string& text);

// ---- operations ----
int download_package(const char* name, const char* repository);
int install_package(const char* name);
int update_package(const char* name);
int remove_package(const char* name);
void list_packages();
int add_repository(const char* address);
void list_repositories();

// ---- package files ----
int execute_vlp_package(const char* path);

// ---- statements ----
std::span<const StatementRow> package_statements();
void execute_ryn();
void execute_rym();

// Text cut to a fixed field's width less one byte.
std::string cut_field(std::string_view text, int width);

}  // namespace velmor

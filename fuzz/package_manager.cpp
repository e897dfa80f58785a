// The package manager's side of the harnesses: the fake download, the reset
// of its tables and their checks.
#include <sys/stat.h>

#include <cstdio>

#include "harness.hpp"
#include "pkg/pkg.hpp"
#include "platform/process.hpp"

namespace fuzz {

namespace {

std::string served;

bool within(const std::string& field, int width) {
  return field.size() < static_cast<size_t>(width) && field.find_first_of("\n|", 0) == std::string::npos &&
         field.find('\0') == std::string::npos;
}

}  // namespace

void serve_package(std::string content) { served = std::move(content); }

void reset_package_manager() {
  using namespace velmor;
  mkdir(STATE_DIR, 0755);
  reset_package_state();
  repositories[0] = {std::string(download_server) + "/download/ryn/", 0};
  repo_count = 1;
}

void check_package_tables() {
  using namespace velmor;
  require(package_count >= 0 && package_count <= MAX_PACKAGES, "package count out of bounds");
  require(repo_count >= 0 && repo_count <= MAX_REPOSITORIES, "repository count out of bounds");
  for (int k = 0; k < package_count; ++k) {
    const Package& p = installed_packages[k];
    require(!p.name.empty() && within(p.name, PACKAGE_NAME_SIZE), "package name");
    require(within(p.version, PACKAGE_VERSION_SIZE), "package version");
    require(within(p.repository, PACKAGE_REPOSITORY_SIZE), "package repository");
    require(within(p.installed_at, PACKAGE_TIME_SIZE), "package installation time");
  }
  for (int k = 0; k < repo_count; ++k) {
    const Repository& r = repositories[k];
    // An empty address may be added (rym(mirror "")); loading skips it.
    require(r.url.size() < static_cast<size_t>(REPOSITORY_URL_SIZE) && r.url.find('\n') == std::string::npos,
            "repository address");
    require(r.priority == k, "repository priority is not its row");
  }
  for (int k = package_count; k < MAX_PACKAGES; ++k)
    require(installed_packages[k].name.empty(), "a package row past the count was written");
  for (int k = repo_count; k < MAX_REPOSITORIES; ++k)
    require(repositories[k].url.empty(), "a repository row past the count was written");
}

}  // namespace fuzz

// In place of src/platform/process.cpp: the harnesses list this file before the
// interpreter library, so the linker never takes that library's process
// object and no program is ever started. A download by curl receives the
// served package on its standard output instead; every other program, and
// wget, fails as one that cannot be started.
namespace velmor {

ProgramRun run_program(const std::vector<std::string>& args, const ProgramOptions& options) {
  ProgramRun run;
  if (args.empty() || args[0] != "curl" || !options.output) return run;
  run.end = (*options.output)(fuzz::served) ? ProgramRun::End::exited : ProgramRun::End::refused;
  run.status = 0;
  return run;
}

std::string describe(const ProgramRun&) { return "did not run"; }

}  // namespace velmor

// -u: the self-update from the project's download server.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "cli/cli.hpp"
#include "pkg/pkg.hpp"
#include "pkg/process.hpp"
#include "platform/diagnostics.hpp"

namespace velmor {

namespace {

inline constexpr size_t MAX_LATEST_VERSION = 127;  // characters of the server's version text kept
inline constexpr size_t MAX_VERSION = 100;         // characters of a usable version

// A version becomes part of a file name, an address and the terminal's
// output, so only plain version characters pass.
bool valid_version(const std::string& version) {
  if (version.empty() || version.size() > MAX_VERSION) return false;
  for (char c : version) {
    bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                   c == '-' || c == '_' || c == '+';
    if (!allowed) return false;
  }
  return true;
}

void fail(const char* message) { write_error(message); }

struct Platform {
  const char* name;
  const char* directory;
  const char* extension;
};

// The build allows only linux, macos and windows; linux serves as the fallback.
Platform platform() {
  if (std::strcmp(platform_name, "windows") == 0) return {platform_name, "/exe/", ".exe"};
  if (std::strcmp(platform_name, "macos") == 0) return {platform_name, "/pkg/", ".pkg"};
  return {platform_name, "/deb/", ".tar.gz"};
}

// The server's latest version, or empty when the query gave nothing usable.
// False when the query could not be run at all.
bool query_latest(std::string& latest) {
  std::string output;
  // An error page must never be taken for a version, hence --fail.
  std::string address = std::string(download_server) + "/download/version.txt";
  if (!read_program_output({"curl", "-s", "--fail", "--", address}, output)) return false;
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  latest = output.substr(0, MAX_LATEST_VERSION);
  if (!valid_version(latest)) latest.clear();
  return true;
}

void install(const Platform& p, const std::string& dir, const std::string& file) {
  if (std::strcmp(p.name, "macos") == 0) {
    std::puts("Installing package...");
    run_program({"sudo", "installer", "-pkg", file, "-target", "/"});
  } else if (std::strcmp(p.name, "linux") == 0) {
    std::puts("Extracting...");
    if (run_program({"tar", "-xzf", file}, dir.c_str()) == 0)
      run_program({"sudo", "cp", "velmor", "/usr/local/bin/"}, dir.c_str());
  }
}

}  // namespace

int update_velmor(const char* target_version) {
  std::puts("Checking for updates...");
  std::string latest;
  if (!query_latest(latest)) {
    fail("Error: Cannot fetch version information.\nPlease check your internet connection.\n");
    return 1;
  }
  std::printf("Current version: %s\n", VERSION_STRING);
  std::printf("Latest version: %s\n", latest.c_str());
  bool has_target = target_version != nullptr;
  std::string target = has_target ? target_version : "";
  if (has_target && valid_version(target)) std::printf("Target version specified: %s\n", target.c_str());
  Platform p = platform();
  std::printf("Detected OS: %s\n", p.name);

  std::string version = has_target ? target : latest;
  if (!valid_version(version)) {
    fail("Error: No valid version to install (1 to 100 letters, digits, '.', '-', '_' or '+').\n");
    return 1;
  }
  std::string release = "Velmor-" + version + p.extension;
  std::string address = std::string(download_server) + "/download" + p.directory + release;
  std::printf("Downloading: %s\n", address.c_str());

  // A private directory, so nothing another user planted in /tmp is used.
  char dir_template[] = "/tmp/velmor-update-XXXXXX";
  const char* dir = mkdtemp(dir_template);
  std::string file = dir ? std::string(dir) + "/" + release : "";
  if (!dir || download_file_to_path(address.c_str(), file.c_str()) != 0) {
    if (dir) rmdir(dir);
    fail("Error: Failed to download update.\n");
    return 1;
  }
  std::printf("Downloaded to: %s\n", file.c_str());
  install(p, dir, file);
  std::puts("Installation complete!");
  return 0;
}

}  // namespace velmor

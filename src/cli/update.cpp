// -u: the self-update from the project's download server.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "cli/cli.hpp"
#include "interp/limits.hpp"
#include "platform/process.hpp"
#include "platform/diagnostics.hpp"
#include "platform/download.hpp"
#include "platform/interrupt.hpp"

namespace velmor {

namespace {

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

void fail(const std::string& message) { write_error(message); }

// A step that did not succeed: which one, how its program ended, and what
// the program said about it.
bool step_failed(const char* step, const char* program, const ProgramRun& run) {
  std::string said = run.errors.substr(std::min(run.errors.size(), run.errors.find_first_not_of('\n')));
  std::string text = std::string("Error: ") + step + " failed: " + program + " " + describe(run) + ".\n" + said;
  if (!said.empty() && said.back() != '\n') text += '\n';
  fail(text);
  return false;
}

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

// The server's latest version, or empty when the text that arrived is not
// one. False when the query itself failed (its reason is told already).
bool query_latest(std::string& latest) {
  std::string output;
  std::string address = std::string(download_server) + "/download/version.txt";
  if (!download_text(address.c_str(), MAX_VERSION_TEXT, output)) return false;
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  latest = output.substr(0, MAX_LATEST_VERSION);
  if (!valid_version(latest)) latest.clear();
  return true;
}

// A private directory in /tmp, so nothing another user planted there is
// used. A failed or interrupted update removes it with all it holds; a
// finished one leaves it, with the release, for the user.
class PrivateDir {
 public:
  PrivateDir() {
    char name[] = "/tmp/velmor-update-XXXXXX";
    if (mkdtemp(name)) path_ = name;
  }
  ~PrivateDir() {
    std::error_code ignored;
    if (!kept_ && !path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  PrivateDir(const PrivateDir&) = delete;
  PrivateDir& operator=(const PrivateDir&) = delete;

  bool ok() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  void keep() { kept_ = true; }

 private:
  std::string path_;
  bool kept_ = false;
};

// The archive decides what tar writes; only a regular file of its own, not
// a link to something else (symbolic or hard), a directory or a device, may
// go on to run as root.
bool is_plain_file(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1;
}

bool install_linux(const std::string& dir, const std::string& file) {
  std::puts("Extracting...");
  ProgramRun tar = run_program({"tar", "-xzf", file}, {.working_dir = dir.c_str()});
  if (!tar.ok()) return step_failed("Extracting the release", "tar", tar);
  std::string velmor = dir + "/velmor";
  if (!is_plain_file(velmor)) {
    fail("Error: The release archive holds no regular file named velmor; nothing was installed.\n");
    return false;
  }
  // Executable by everyone, writable only by its owner, whatever the
  // archive said; cp gives a new file this mode.
  if (chmod(velmor.c_str(), 0755) != 0) {
    fail("Error: Cannot make " + velmor + " executable: " + std::strerror(errno) + ".\n");
    return false;
  }
  ProgramRun cp = run_program({"sudo", "cp", "velmor", "/usr/local/bin/"},
                              {.working_dir = dir.c_str(), .show_errors = true});
  return cp.ok() || step_failed("Copying velmor to /usr/local/bin/", "sudo cp", cp);
}

bool install_macos(const std::string& file) {
  std::puts("Installing package...");
  ProgramRun installer = run_program({"sudo", "installer", "-pkg", file, "-target", "/"}, {.show_errors = true});
  return installer.ok() || step_failed("Installing the package", "sudo installer", installer);
}

bool install(const Platform& p, const std::string& dir, const std::string& file) {
  if (std::strcmp(p.name, "macos") == 0) return install_macos(file);
  if (std::strcmp(p.name, "linux") == 0) return install_linux(dir, file);
  return true;  // windows: the release stays where it was downloaded
}

}  // namespace

// An interrupt at any step ends the program then running, removes the
// private directory and ends velmor as the signal would.
int update_velmor(const char* target_version) {
  InterruptGuard guard;
  std::puts("Checking for updates...");
  bool has_target = target_version != nullptr;
  std::string target = has_target ? target_version : "";
  std::string latest;
  if (!query_latest(latest)) {
    // Without a version asked for, the query was the only source of one.
    if (!has_target) {
      fail("Error: Cannot fetch version information.\nPlease check your internet connection.\n");
      return 1;
    }
    fail("Warning: Cannot fetch version information; going on with the version asked for.\n");
  }
  std::printf("Current version: %s\n", VERSION_STRING);
  std::printf("Latest version: %s\n", latest.c_str());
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

  PrivateDir dir;
  std::string file = dir.path() + "/" + release;
  if (!dir.ok() || download_file_to_path(address.c_str(), file.c_str(), max_download) != 0) {
    fail("Error: Failed to download update.\n");
    return 1;
  }
  std::printf("Downloaded to: %s\n", file.c_str());
  if (!install(p, dir.path(), file)) return 1;
  dir.keep();
  std::puts("Installation complete!");
  return 0;
}

}  // namespace velmor

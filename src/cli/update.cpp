// -u: the self-update from the project's download server.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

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

// Removes the tree at path, giving each directory of ours its owner's
// rights first, so a mode an archive gave one cannot keep it there.
void remove_tree(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  std::error_code ignored;
  if (fs::is_directory(fs::symlink_status(path, ignored))) {
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(path, ignored), end; it != end; it.increment(ignored)) entries.push_back(it->path());
    for (const fs::path& entry : entries) remove_tree(entry);
  }
  fs::remove(path, ignored);
}

// A private directory in /tmp, so nothing another user planted there is
// used. It goes with all it holds when the update ends, however it ends;
// only a release that no step installs (windows) is left for the user.
class PrivateDir {
 public:
  PrivateDir() {
    char name[] = "/tmp/velmor-update-XXXXXX";
    if (mkdtemp(name)) path_ = name;
  }
  ~PrivateDir() {
    if (!kept_ && !path_.empty()) remove_tree(path_);
  }
  PrivateDir(const PrivateDir&) = delete;
  PrivateDir& operator=(const PrivateDir&) = delete;

  bool ok() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  // The random part of its name, unique among the updates now running.
  std::string tag() const { return path_.substr(path_.rfind('-') + 1); }
  void keep() { kept_ = true; }

 private:
  std::string path_;
  bool kept_ = false;
};

// "velmor", "./velmor" or "/velmor" alike: the name tar extracts it as.
std::string_view extracted_name(std::string_view name) {
  for (;;) {
    if (name.substr(0, 2) == "./") {
      name.remove_prefix(2);
    } else if (name.substr(0, 1) == "/") {
      name.remove_prefix(1);
    } else {
      return name;
    }
  }
}

// The archive's velmor, as its table of contents (tar -tv) tells it.
struct Member {
  std::string name;  // as stored, to name it to tar
  char type = 0;     // '-' for a regular file
  std::uint64_t size = 0;
};

// Reads one line of tar -tv: type and mode, owner, size, date, time, then
// the name (with " -> target" or " link to target" after it for a link).
// Names come escaped, so every member is one line.
bool read_member(std::string_view line, Member& member) {
  std::string_view fields[5];
  for (std::string_view& field : fields) {
    size_t start = line.find_first_not_of(' ');
    if (start == std::string_view::npos) return false;
    line.remove_prefix(start);
    field = line.substr(0, line.find(' '));
    line.remove_prefix(field.size());
  }
  if (line.empty() || fields[0].empty()) return false;
  member.name = line.substr(1);
  member.type = fields[0][0];
  auto [end, error] = std::from_chars(fields[2].data(), fields[2].data() + fields[2].size(), member.size);
  if (error != std::errc() || end != fields[2].data() + fields[2].size()) member.size = UINT64_MAX;
  return true;
}

void refuse_release(const std::string& why) { fail("Error: " + why + "; nothing was installed.\n"); }

// Finds the archive's one velmor before anything is extracted: a regular
// file no larger than a program may be. Any other member of that name (a
// link, a directory, a second copy) is refused, as tar would extract it too.
bool find_velmor(const std::string& file, Member& velmor) {
  std::string listing;
  OutputSink sink = capped_sink(listing, MAX_RELEASE_LISTING);
  ProgramRun tar = run_program({"tar", "--numeric-owner", "--quoting-style=escape", "-tvzf", file}, {.output = &sink});
  if (listing.size() > MAX_RELEASE_LISTING) {
    refuse_release("The release archive lists more than " + std::to_string(MAX_RELEASE_LISTING) + " bytes of members");
    return false;
  }
  if (!tar.ok()) return step_failed("Extracting the release", "tar", tar);
  int found = 0;
  for (size_t start = 0; start < listing.size();) {
    size_t end = std::min(listing.find('\n', start), listing.size());
    Member member;
    std::string_view line = std::string_view(listing).substr(start, end - start);
    start = end + 1;
    if (!read_member(line, member)) continue;
    std::string_view name = extracted_name(member.name);
    if (name != "velmor" && name.substr(0, 7) != "velmor/" && name.substr(0, 7) != "velmor ") continue;
    ++found;
    velmor = member;
  }
  if (found != 1 || velmor.type != '-' || extracted_name(velmor.name) != "velmor") {
    refuse_release("The release archive holds no single regular file named velmor");
    return false;
  }
  if (velmor.size > MAX_RELEASE_PROGRAM) {
    refuse_release("The release's velmor is larger than the limit of " + std::to_string(MAX_RELEASE_PROGRAM) +
                   " bytes");
    return false;
  }
  return true;
}

// The archive decides what tar writes; only a regular file of our own, not
// a link to something else (symbolic or hard), a directory or a device, may
// go on to run as root.
bool is_plain_file(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1 &&
         info.st_uid == geteuid() && static_cast<std::uint64_t>(info.st_size) <= MAX_RELEASE_PROGRAM;
}

// Only the one member leaves the archive, into a directory of its own that
// no member can name, owned by us with our umask's modes.
bool extract_velmor(const std::string& file, const std::string& into, std::string& velmor) {
  Member member;
  if (!find_velmor(file, member)) return false;
  if (mkdir(into.c_str(), 0700) != 0) {
    fail("Error: Cannot make " + into + ": " + std::strerror(errno) + ".\n");
    return false;
  }
  ProgramRun tar = run_program({"tar", "--no-same-owner", "--no-same-permissions", "--no-recursion", "-xzf", file, "--",
                                member.name},
                               {.working_dir = into.c_str()});
  if (!tar.ok()) return step_failed("Extracting the release", "tar", tar);
  velmor = into + "/velmor";
  if (!is_plain_file(velmor)) {
    refuse_release("The release archive holds no single regular file named velmor");
    return false;
  }
  // Ours to run whatever mode the archive gave it; install gives the
  // installed copy its own.
  if (chmod(velmor.c_str(), 0700) != 0) {
    fail("Error: Cannot make " + velmor + " executable: " + std::strerror(errno) + ".\n");
    return false;
  }
  return true;
}

// The ELF identity (magic, class, byte order, version) and machine of a
// program: the first 20 bytes of its header, less the ABI fields.
bool elf_identity(const char* path, std::string& identity) {
  char header[20];
  std::FILE* f = std::fopen(path, "rbe");
  if (!f) return false;
  bool whole = std::fread(header, 1, sizeof header, f) == sizeof header;
  std::fclose(f);
  if (!whole || std::memcmp(header, "\x7f" "ELF", 4) != 0) return false;
  identity = std::string(header, 7) + std::string(header + 18, 2);
  return true;
}

// A program built for this machine, as the running velmor is: the kernel
// would refuse any other, or an emulator would run it.
bool for_this_machine(const std::string& velmor) {
  std::string ours;
  std::string theirs;
  return elf_identity("/proc/self/exe", ours) && elf_identity(velmor.c_str(), theirs) && ours == theirs;
}

// What became of the new program's trial run, or empty when it printed a
// version line and ended well.
std::string try_run(const std::string& velmor, const std::string& dir) {
  std::string output;
  OutputSink sink = capped_sink(output, MAX_TRY_OUTPUT);
  ProgramRun run = run_program({velmor, "-v"}, {.working_dir = dir.c_str(), .output = &sink,
                                                .deadline = std::chrono::steady_clock::now() +
                                                            std::chrono::seconds(TRY_RUN_SECONDS)});
  if (run.end == ProgramRun::End::overdue)
    return "it did not end within " + std::to_string(TRY_RUN_SECONDS) + " seconds";
  if (run.end == ProgramRun::End::refused) return "it printed more than a version";
  if (!run.ok()) return "it " + describe(run);
  std::string_view first = std::string_view(output).substr(0, output.find('\n'));
  if (first.substr(0, 7) != "Velmor " || first.size() == 7) return "it printed no version line";
  return "";
}

// Run once, where its .ryn lands in the private directory, before root is
// asked to install it.
bool tried(const std::string& velmor, const std::string& dir) {
  if (!for_this_machine(velmor)) {
    refuse_release("The release's velmor is not a program for this machine");
    return false;
  }
  std::string failure = try_run(velmor, dir);
  if (failure.empty()) return true;
  refuse_release("The release's velmor does not run here: " + failure);
  return false;
}

// The new program goes in beside the old under a name of its own, then
// takes the old one's name in one rename: a running velmor keeps its file,
// and a copy that fails half-way (a full disk, a signal) leaves the old
// program whole. What is left of the copy is removed.
bool replace_installed(const std::string& velmor, const std::string& tag) {
  std::string dir = install_dir;
  std::string temp = dir + "/.velmor.new-" + tag;
  ProgramRun run;
  const char* program = "sudo install";
  try {
    run = run_program({"sudo", "install", "-m", "0755", "--", velmor, temp}, {.show_errors = true});
    if (run.ok()) {
      program = "sudo mv";
      run = run_program({"sudo", "mv", "-f", "-T", "--", temp, dir + "/velmor"}, {.show_errors = true});
    }
  } catch (const Interrupted&) {
    unlink(temp.c_str());  // no program starts now, so only what velmor may remove itself
    throw;
  }
  if (run.ok()) return true;
  struct stat info;
  if (unlink(temp.c_str()) != 0 && lstat(temp.c_str(), &info) == 0)
    run_program({"sudo", "rm", "-f", "--", temp}, {.show_errors = true});
  step_failed(("Copying velmor to " + dir + "/").c_str(), program, run);
  fail("The installed velmor is unchanged.\n");
  return false;
}

bool install_linux(const PrivateDir& dir, const std::string& file) {
  std::puts("Extracting...");
  std::string velmor;
  return extract_velmor(file, dir.path() + "/program", velmor) && tried(velmor, dir.path() + "/program") &&
         replace_installed(velmor, dir.tag());
}

bool install_macos(const std::string& file) {
  std::puts("Installing package...");
  ProgramRun installer = run_program({"sudo", "installer", "-pkg", file, "-target", "/"}, {.show_errors = true});
  return installer.ok() || step_failed("Installing the package", "sudo installer", installer);
}

bool install(const Platform& p, PrivateDir& dir, const std::string& file) {
  if (std::strcmp(p.name, "macos") == 0) return install_macos(file);
  if (std::strcmp(p.name, "linux") == 0) return install_linux(dir, file);
  dir.keep();  // windows: the release stays where it was downloaded
  return true;
}

}  // namespace

// An interrupt at any step ends the program then running, removes the
// private directory and ends velmor as the signal would.
int update_velmor(const char* target_version) {
  if (!self_update) {
    fail("Error: This velmor is managed by the system's package manager; velmor -u does not replace it.\n"
         "Update it with the package manager (Debian, Ubuntu: sudo apt update && sudo apt install --only-upgrade "
         "velmor).\n");
    return 1;
  }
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
  if (!install(p, dir, file)) return 1;
  std::puts("Installation complete!");
  return 0;
}

}  // namespace velmor

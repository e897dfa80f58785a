// The operations of ryn and rym: install, update, remove and list packages,
// add and list repositories. Their messages go to standard output, the
// failures of the state files to standard error; the failures are results
// (0 or -1), not script errors. The lock is taken only around reading a
// state file again, changing it and writing it: never across a download or
// a package's code, which may itself install packages.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "interp/api.hpp"
#include "pkg/pkg.hpp"
#include "platform/diagnostics.hpp"
#include "platform/signal_cleanup.hpp"

namespace velmor {

namespace {

std::string package_file_path(const char* name) { return std::string(STATE_DIR) + "/" + name + ".vlp"; }

// A name decides a path under .ryn, so it must stay a plain file name there.
bool valid_package_name(const char* name) {
  size_t n = 0;
  for (const char* p = name; *p; ++p, ++n) {
    char c = *p;
    bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                   c == '-' || c == '.';
    if (!allowed) return false;
  }
  return n >= 1 && n < PACKAGE_NAME_SIZE && name[0] != '.';
}

bool refuse_bad_name(const char* name) {
  if (valid_package_name(name)) return false;
  std::fputs("无效的包名: 只能包含字母、数字、_、- 和 .，长度为 1 到 63，且不能以 . 开头\n", stdout);
  return true;
}

// A line feed, carriage return or "|" would break the state files apart.
bool valid_repository(const char* address) {
  for (const char* p = address; *p; ++p)
    if (*p == '\n' || *p == '\r' || *p == '|') return false;
  return true;
}

std::string local_time() {
  std::time_t now = std::time(nullptr);
  char text[PACKAGE_TIME_SIZE] = "";
  if (const std::tm* local = std::localtime(&now)) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", local);
  return text;
}

// The last "version:" line wins.
std::string version_of(const std::string& path) {
  std::string version = DEFAULT_VERSION;
  FILE* f = std::fopen(path.c_str(), "re");
  if (!f) return version;
  std::string line;
  while (read_package_line(f, line))
    if (line.compare(0, 8, "version:") == 0) version = recorded_version(line);
  std::fclose(f);
  return version;
}

bool is_readable(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "re");
  if (f) std::fclose(f);
  return f != nullptr;
}

int find_row(const std::string& name) {
  for (int k = 0; k < package_count; ++k)
    if (installed_packages[k].name == name) return k;
  return -1;
}

void drop_row(int row) {
  for (int k = row; k + 1 < package_count; ++k) installed_packages[k] = std::move(installed_packages[k + 1]);
  installed_packages[--package_count] = Package();
}

void say_table_full() { std::fputs("已安装的包数量已达上限\n", stdout); }

// Records a package whose code has just run. That code, or another process
// meanwhile, may have installed it or filled the table, so the row is
// added only to what the file holds now, and never twice.
int record_package(const Package& package) {
  enum { added, present, full } outcome;
  {
    StateChange change;
    if (!change.begin()) return -1;
    if (is_package_installed(package.name.c_str())) {
      outcome = present;
    } else if (package_count == MAX_PACKAGES) {
      outcome = full;
    } else {
      installed_packages[package_count++] = package;
      if (!change.save_packages()) return -1;
      outcome = added;
    }
  }
  const char* name = package.name.c_str();
  if (outcome == full) {
    say_table_full();
    return -1;
  }
  if (outcome == present) std::printf("包 %s 已经安装\n", name);
  else std::printf("包 %s 版本 %s 安装成功\n", name, package.version.c_str());
  return 0;
}

// The new version of a package being updated, downloaded and run under a
// name of its own (package files never start with "."), while the old row
// and file stay as they are; recording it replaces both in one locked step.
// An error in the new code, a failed download or save, or a signal at any
// point before that step leaves the old version untouched and removes the
// new file: the interpreter does not poll for signals while the code runs,
// so a RemoveOnSignal does it then.
class NewVersion {
 public:
  explicit NewVersion(const char* name);
  ~NewVersion() {
    if (!path_.empty()) unlink(path_.c_str());
  }
  NewVersion(const NewVersion&) = delete;
  NewVersion& operator=(const NewVersion&) = delete;

  bool ok() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  // Puts the package's row at the end of the table, as a reinstall does,
  // and the new file in place of the old: 0, or -1 after a message.
  int record(const Package& package);

 private:
  RemoveOnSignal removal_;
  std::string name_;
  std::string path_;  // emptied once the file has its final name
};

NewVersion::NewVersion(const char* name) : name_(name) {
  std::string path = std::string(STATE_DIR) + "/." + name_ + ".vlp.XXXXXX";
  SignalsHeld held;  // no signal between making the file and arming its removal
  int fd = mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) {
    write_error(system_failure("无法创建新版本的包文件", path.c_str(), errno));
    return;
  }
  close(fd);
  path_ = path;
  removal_.arm(path_);
}

// Whatever happened to the row meanwhile (another process removed or
// reinstalled the package), the update leaves the version it ran. The row
// and the file change with the signals held back, so a signal finds either
// the old pair or the new one.
int NewVersion::record(const Package& package) {
  StateChange change;
  if (!change.begin()) return -1;
  int row = find_row(name_);
  if (row < 0 && package_count == MAX_PACKAGES) {
    say_table_full();
    return -1;
  }
  SignalsHeld held;
  if (row >= 0) drop_row(row);
  installed_packages[package_count++] = package;
  if (!change.save_packages()) return -1;
  std::string target = package_file_path(name_.c_str());
  bool renamed = std::rename(path_.c_str(), target.c_str()) == 0;
  int error_number = errno;
  removal_.disarm();
  std::string kept = std::move(path_);
  path_.clear();
  // The row names the new version now, so its file stays where it is.
  if (!renamed) {
    std::string text = system_failure("无法替换旧的包文件", target.c_str(), error_number);
    write_error(text.insert(text.size() - 1, "; 新版本的包文件保存在 " + kept));
    return -1;
  }
  std::printf("包 %s 版本 %s 安装成功\n", name_.c_str(), package.version.c_str());
  return 0;
}

// Before an update downloads anything: the row is still there (another
// process may have removed it) and the table can be written.
bool still_installed(const char* name) {
  bool found;
  {
    StateChange change;
    if (!change.begin()) return false;
    found = find_row(name) >= 0;
    if (found && !change.may_save_packages()) return false;
  }
  if (!found) std::printf("包 %s 未安装\n", name);
  return found;
}

// Downloads the package into the path, saying so with its final name.
int download_into(const char* name, const char* repository, const std::string& path) {
  std::string address = std::string(repository) + name + ".vlp";
  std::printf("正在下载 %s 从 %s...\n", name, address.c_str());
  if (download_file_to_path(address.c_str(), path.c_str(), MAX_PACKAGE_DOWNLOAD) != 0) return -1;
  std::printf("下载成功: %s\n", package_file_path(name).c_str());
  return 0;
}

// Tries the repositories in turn until one delivers the package into the
// path, then runs its code: false, after saying so, when none delivers.
// What was said is on its way before the code runs, which a signal may end.
bool fetch_and_run(const char* name, const std::string& path, Package& package) {
  for (int k = 0; k < repo_count; ++k) {
    std::string url = repositories[k].url;  // the package's code may change the table
    if (download_into(name, url.c_str(), path) != 0 || !is_readable(path)) continue;
    chmod(path.c_str(), STATE_FILE_MODE);  // it decides what runs, whatever the umask
    package = {name, version_of(path), cut_field(url, PACKAGE_REPOSITORY_SIZE), ""};
    std::puts("执行包中的 Lua 代码...");
    std::fflush(stdout);
    execute_vlp_package(path.c_str());
    package.installed_at = local_time();
    return true;
  }
  std::printf("无法找到包 %s\n", name);
  return false;
}

}  // namespace

// The version starts after the character that follows the colon. A "|"
// would shift the fields of the package table, so the version ends before
// one; the carriage return of a CR LF line is no part of it, and any other
// control byte, which every listing would send to the terminal, is
// recorded as "?".
std::string recorded_version(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::string version = cut_field(line.size() >= 10 ? line.substr(9) : "", PACKAGE_VERSION_SIZE);
  version.resize(std::min(version.size(), version.find('|')));
  for (char& c : version)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  return version;
}

int download_package(const char* name, const char* repository) {
  return download_into(name, repository, package_file_path(name));
}

int install_package(const char* name) {
  if (refuse_bad_name(name) || !load_state()) return -1;
  if (is_package_installed(name)) {
    std::printf("包 %s 已经安装\n", name);
    return 0;
  }
  // A full table could not record the package; nothing is downloaded or run.
  if (package_count == MAX_PACKAGES) {
    say_table_full();
    return -1;
  }
  Package package;
  if (!fetch_and_run(name, package_file_path(name), package)) return -1;
  return record_package(package);
}

int update_package(const char* name) {
  if (refuse_bad_name(name) || !load_state()) return -1;
  if (!is_package_installed(name)) {
    std::printf("包 %s 未安装\n", name);
    return -1;
  }
  std::printf("正在更新包 %s...\n", name);
  if (!still_installed(name)) return -1;
  // Said as a reinstall says it, although the old row and file stay until
  // the new version is recorded.
  std::printf("包 %s 已移除\n", name);
  NewVersion fresh(name);
  Package package;
  if (!fresh.ok() || !fetch_and_run(name, fresh.path(), package)) return -1;
  return fresh.record(package);
}

// The row goes first: a file whose row cannot be removed stays with it.
int remove_package(const char* name) {
  if (refuse_bad_name(name)) return -1;
  bool found;
  {
    StateChange change;
    if (!change.begin()) return -1;
    int row = find_row(name);
    found = row >= 0;
    if (found) {
      drop_row(row);
      if (!change.save_packages()) return -1;
      unlink(package_file_path(name).c_str());  // a file deleted by hand is no error
    }
  }
  if (!found) {
    std::printf("包 %s 未安装\n", name);
    return -1;
  }
  std::printf("包 %s 已移除\n", name);
  return 0;
}

int list_packages() {
  if (!load_state()) return -1;
  if (package_count == 0) {
    std::puts("没有安装任何包");
    return 0;
  }
  std::printf("已安装的包 (%d):\n", package_count);
  for (int k = 0; k < package_count; ++k)
    std::printf("  - %s (版本: %s)\n", installed_packages[k].name.c_str(), installed_packages[k].version.c_str());
  return 0;
}

int add_repository(const char* address) {
  if (!valid_repository(address)) {
    std::fputs("无效的仓库地址: 不能包含换行符、回车符或 |\n", stdout);
    return -1;
  }
  std::string url = cut_field(address, REPOSITORY_URL_SIZE);
  enum { added, present, full } outcome = added;
  {
    StateChange change;
    if (!change.begin()) return -1;
    if (repo_count == MAX_REPOSITORIES) outcome = full;
    for (int k = 0; k < repo_count && outcome == added; ++k)
      if (repositories[k].url == url) outcome = present;
    if (outcome == added) {
      repositories[repo_count] = {url, repo_count};
      ++repo_count;
      if (!change.save_repositories()) return -1;
    }
  }
  if (outcome == full) {
    std::puts("仓库数量已达上限");
    return -1;
  }
  if (outcome == present) std::puts("仓库已存在");
  else std::printf("仓库已添加: %s\n", url.c_str());
  return 0;
}

int list_repositories() {
  if (!load_state()) return -1;
  std::printf("配置的仓库 (%d):\n", repo_count);
  for (int k = 0; k < repo_count; ++k)
    std::printf("  - %s (优先级: %d)\n", repositories[k].url.c_str(), repositories[k].priority);
  return 0;
}

}  // namespace velmor

// The package and repository tables and their state files in .ryn. Every
// operation reads the files again, and every change is a read-modify-write
// under the lock, so processes sharing a directory lose nothing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/atomic_file.hpp"
#include "pkg/pkg.hpp"
#include "platform/diagnostics.hpp"

namespace velmor {

PackageState package_state;

void reset_package_state() { package_state = PackageState(); }

namespace {

struct StateFile {
  bool exists = false;
  std::string text;
  std::string problem;  // the message when the file cannot be used
};

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Another user, or anyone of the group or all, could decide what runs.
std::string distrust(const char* path, const struct stat& info) {
  if (std::string foreign = owner_refusal(path, info.st_uid); !foreign.empty()) return foreign;
  if (info.st_mode & (S_IWGRP | S_IWOTH)) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%03o", static_cast<unsigned>(info.st_mode & 07777));
    return refusal(path, std::string("组或其他用户可以写入它 (权限 ") + mode + ")");
  }
  return "";
}

// A missing .ryn is no problem: there is nothing to read.
std::string check_state_dir() {
  struct stat info;
  if (lstat(STATE_DIR, &info) != 0) return errno == ENOENT ? "" : system_failure("无法读取", STATE_DIR, errno);
  if (S_ISLNK(info.st_mode)) return refusal(STATE_DIR, "它是符号链接");
  if (!S_ISDIR(info.st_mode)) return refusal(STATE_DIR, "它不是目录");
  return distrust(STATE_DIR, info);
}

std::string too_large(const char* path, long long size, long limit) {
  return refusal(path, "它有 " + std::to_string(size) + " 字节，超过其行数所需的上限 " + std::to_string(limit) + " 字节");
}

// Only a regular file is read, and never more than its rows can need:
// O_NOFOLLOW refuses a link, O_NONBLOCK keeps a FIFO from holding the open,
// and fstat on the opened file decides the rest.
StateFile read_state_file(const char* path, long limit) {
  StateFile file;
  Descriptor fd(open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ELOOP) file.problem = refusal(path, "它是符号链接");
    else if (errno != ENOENT) file.problem = system_failure("无法读取", path, errno);
    return file;
  }
  struct stat info;
  if (fstat(fd.get(), &info) != 0) {
    file.problem = system_failure("无法读取", path, errno);
    return file;
  }
  if (!S_ISREG(info.st_mode)) {
    file.problem = refusal(path, "它不是普通文件");
    return file;
  }
  file.problem = distrust(path, info);
  if (!file.problem.empty()) return file;
  if (info.st_size > limit) {
    file.problem = too_large(path, info.st_size, limit);
    return file;
  }
  // One byte more than the limit shows a file that grew since fstat.
  file.text.resize(static_cast<size_t>(limit) + 1);
  size_t done = 0;
  while (done < file.text.size()) {
    ssize_t n = read(fd.get(), file.text.data() + done, file.text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      file.problem = system_failure("无法读取", path, errno);
      return file;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  if (done > static_cast<size_t>(limit)) {
    file.problem = too_large(path, static_cast<long long>(done), limit);
    return file;
  }
  file.text.resize(done);
  file.exists = true;
  return file;
}

// The texts between the separators; nothing follows a final separator.
std::vector<std::string_view> pieces(std::string_view text, char separator) {
  std::vector<std::string_view> found;
  size_t p = 0;
  while (p < text.size()) {
    size_t end = std::min(text.find(separator, p), text.size());
    found.push_back(text.substr(p, end - p));
    p = end + 1;
  }
  return found;
}

// Every line feed ends a row, however long the row is; a NUL ends its text.
std::vector<std::string_view> rows_of(std::string_view text) {
  std::vector<std::string_view> rows = pieces(text, '\n');
  for (std::string_view& row : rows) row = row.substr(0, row.find('\0'));
  return rows;
}

// Fields are the runs of characters other than "|": empty fields are not
// kept, so the fields after one move up a place.
std::vector<std::string_view> split_fields(std::string_view row) {
  std::vector<std::string_view> fields;
  for (std::string_view field : pieces(row, '|'))
    if (!field.empty()) fields.push_back(field);
  return fields;
}

void fill_repositories(const StateFile& file) {
  for (Repository& r : repositories) r = Repository();
  repo_count = 0;
  if (!file.exists) {
    repositories[0] = {std::string(download_server) + "/download/ryn/", 0};
    repo_count = 1;
    return;
  }
  for (std::string_view row : rows_of(file.text)) {
    if (row.empty()) continue;
    if (repo_count == MAX_REPOSITORIES) break;
    repositories[repo_count] = {cut_field(row, REPOSITORY_URL_SIZE), repo_count};
    ++repo_count;
  }
}

void fill_packages(const StateFile& file) {
  for (Package& p : installed_packages) p = Package();
  package_count = 0;
  packages_overflow = false;
  for (std::string_view row : rows_of(file.text)) {
    std::vector<std::string_view> fields = split_fields(row);
    if (fields.empty()) continue;
    if (package_count == MAX_PACKAGES) {
      packages_overflow = true;
      break;
    }
    fields.resize(4);
    installed_packages[package_count++] = {
        cut_field(fields[0], PACKAGE_NAME_SIZE), cut_field(fields[1], PACKAGE_VERSION_SIZE),
        cut_field(fields[2], PACKAGE_REPOSITORY_SIZE), cut_field(fields[3], PACKAGE_TIME_SIZE)};
  }
}

// Both tables as the files hold them; the message when they cannot be read.
std::string read_state() {
  std::string problem = check_state_dir();
  if (!problem.empty()) return problem;
  StateFile repository_file = read_state_file(REPOSITORIES_FILE, REPOSITORIES_FILE_LIMIT);
  if (!repository_file.problem.empty()) return repository_file.problem;
  StateFile package_file = read_state_file(PACKAGES_FILE, PACKAGES_FILE_LIMIT);
  if (!package_file.problem.empty()) return package_file.problem;
  if (!repositories_seen.holds(repository_file.exists, repository_file.text)) fill_repositories(repository_file);
  if (!packages_seen.holds(package_file.exists, package_file.text)) fill_packages(package_file);
  repositories_seen.remember(repository_file.exists, repository_file.text);
  packages_seen.remember(package_file.exists, package_file.text);
  return "";
}

bool save(const char* path, const std::string& text, SeenFile& seen) {
  int error_number = write_file_atomically(path, text, STATE_FILE_MODE);
  if (error_number == 0) {
    seen.remember(true, text);
    return true;
  }
  write_error(system_failure("无法写入", path, error_number));
  return false;
}

bool refuse_overflow(const char* path, int limit) {
  write_error(std::string("拒绝修改 ") + path + ": 它有超过 " + std::to_string(limit) + " 行，改写会丢掉多出的行\n");
  return false;
}

}  // namespace

std::string cut_field(std::string_view text, int width) {
  return std::string(text.substr(0, static_cast<size_t>(width - 1)));
}

std::string refusal(const char* path, const std::string& reason) {
  return std::string("拒绝使用 ") + path + ": " + reason + "\n";
}

std::string owner_refusal(const char* path, uid_t owner) {
  if (owner == geteuid()) return "";
  return refusal(path, "它属于另一个用户 (uid " + std::to_string(owner) + ")");
}

std::string system_failure(const char* what, const char* path, int error_number) {
  return std::string(what) + " " + path + ": " + std::strerror(error_number) + "\n";
}

bool read_package_line(FILE* f, std::string& line) {
  char buffer[STATE_LINE_SIZE];
  if (!std::fgets(buffer, sizeof buffer, f)) return false;
  line.assign(buffer, std::strcspn(buffer, "\n"));
  return true;
}

// A .ryn made here gets its mode whatever the umask; one that exists is
// left as it is, and load_state refuses it if it is not to be trusted.
void init_ryn() {
  if (mkdir(STATE_DIR, STATE_DIR_MODE) == 0) chmod(STATE_DIR, STATE_DIR_MODE);
  packages_seen = SeenFile();
  repositories_seen = SeenFile();
  if (!read_state().empty()) {
    fill_repositories(StateFile());
    fill_packages(StateFile());
  }
}

bool load_state() {
  std::string problem = read_state();
  if (problem.empty()) return true;
  write_error(problem);
  return false;
}

bool save_packages() {
  std::string text;
  for (int k = 0; k < package_count; ++k) {
    const Package& p = installed_packages[k];
    text += p.name + "|" + p.version + "|" + p.repository + "|" + p.installed_at + "\n";
  }
  return save(PACKAGES_FILE, text, packages_seen);
}

bool save_repositories() {
  std::string text;
  for (int k = 0; k < repo_count; ++k) text += repositories[k].url + "\n";
  return save(REPOSITORIES_FILE, text, repositories_seen);
}

int is_package_installed(const char* name) {
  for (int k = 0; k < package_count; ++k)
    if (installed_packages[k].name == name) return 1;
  return 0;
}

// .ryn is checked before its lock file is opened, so a directory someone
// else controls never gets as far as the lock.
bool StateChange::begin() {
  if (std::string problem = check_state_dir(); !problem.empty()) {
    write_error(problem);
    return false;
  }
  if (!lock_.take() || !load_state()) return false;
  packages_.assign(installed_packages, installed_packages + MAX_PACKAGES);
  package_count_ = package_count;
  repositories_.assign(repositories, repositories + MAX_REPOSITORIES);
  repo_count_ = repo_count;
  return true;
}

// A table that holds the limit's rows from a longer file would drop the
// rest. (A full repository table takes no new row, so only the package file
// can get this far.)
bool StateChange::save_packages() {
  bool saved = packages_overflow ? refuse_overflow(PACKAGES_FILE, MAX_PACKAGES) : velmor::save_packages();
  if (!saved) put_back();
  return saved;
}

bool StateChange::may_save_packages() const {
  return !packages_overflow || refuse_overflow(PACKAGES_FILE, MAX_PACKAGES);
}

bool StateChange::save_repositories() {
  bool saved = velmor::save_repositories();
  if (!saved) put_back();
  return saved;
}

void StateChange::put_back() {
  std::copy(packages_.begin(), packages_.end(), installed_packages);
  package_count = package_count_;
  std::copy(repositories_.begin(), repositories_.end(), repositories);
  repo_count = repo_count_;
}

}  // namespace velmor

// The operations of ryn and rym: install, update, remove and list packages,
// add and list repositories. Their messages go to standard output; the
// failures are results (0 or -1), not script errors.
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "pkg/pkg.hpp"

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

// The last "version:" line wins; the version starts after the character that
// follows the colon. A "|" would shift the fields of the package table, so
// the version ends before one.
std::string version_of(const std::string& path) {
  std::string version = DEFAULT_VERSION;
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return version;
  std::string line;
  while (read_state_line(f, line)) {
    if (line.compare(0, 8, "version:") != 0) continue;
    version = cut_field(line.size() >= 10 ? std::string_view(line).substr(9) : "", PACKAGE_VERSION_SIZE);
    version.resize(std::min(version.size(), version.find('|')));
  }
  std::fclose(f);
  return version;
}

bool is_readable(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "r");
  if (f) std::fclose(f);
  return f != nullptr;
}

}  // namespace

int download_package(const char* name, const char* repository) {
  std::string address = std::string(repository) + name + ".vlp";
  std::string path = package_file_path(name);
  std::printf("正在下载 %s 从 %s...\n", name, address.c_str());
  if (download_file_to_path(address.c_str(), path.c_str(), MAX_PACKAGE_DOWNLOAD) != 0) return -1;
  std::printf("下载成功: %s\n", path.c_str());
  return 0;
}

int install_package(const char* name) {
  if (refuse_bad_name(name)) return -1;
  if (is_package_installed(name)) {
    std::printf("包 %s 已经安装\n", name);
    return 0;
  }
  // A full table could not record the package; nothing is downloaded or run.
  if (package_count == MAX_PACKAGES) {
    std::fputs("已安装的包数量已达上限\n", stdout);
    return -1;
  }
  std::string path = package_file_path(name);
  for (int k = 0; k < repo_count; ++k) {
    std::string url = repositories[k].url;  // the package's code may add repositories
    if (download_package(name, url.c_str()) != 0 || !is_readable(path)) continue;
    std::string version = version_of(path);
    std::puts("执行包中的 Lua 代码...");
    execute_vlp_package(path.c_str());
    // The package's own code may have filled the table meanwhile.
    if (package_count == MAX_PACKAGES) {
      std::fputs("已安装的包数量已达上限\n", stdout);
      return -1;
    }
    installed_packages[package_count++] = {name, version, cut_field(url, PACKAGE_REPOSITORY_SIZE), local_time()};
    save_packages();
    std::printf("包 %s 版本 %s 安装成功\n", name, version.c_str());
    return 0;
  }
  std::printf("无法找到包 %s\n", name);
  return -1;
}

int update_package(const char* name) {
  if (refuse_bad_name(name)) return -1;
  if (!is_package_installed(name)) {
    std::printf("包 %s 未安装\n", name);
    return -1;
  }
  std::printf("正在更新包 %s...\n", name);
  remove_package(name);
  return install_package(name);
}

int remove_package(const char* name) {
  if (refuse_bad_name(name)) return -1;
  int row = 0;
  while (row < package_count && installed_packages[row].name != name) ++row;
  if (row == package_count) {
    std::printf("包 %s 未安装\n", name);
    return -1;
  }
  unlink(package_file_path(name).c_str());  // a file deleted by hand is no error
  for (int k = row; k + 1 < package_count; ++k) installed_packages[k] = std::move(installed_packages[k + 1]);
  installed_packages[--package_count] = Package();
  save_packages();
  std::printf("包 %s 已移除\n", name);
  return 0;
}

void list_packages() {
  if (package_count == 0) {
    std::puts("没有安装任何包");
    return;
  }
  std::printf("已安装的包 (%d):\n", package_count);
  for (int k = 0; k < package_count; ++k)
    std::printf("  - %s (版本: %s)\n", installed_packages[k].name.c_str(), installed_packages[k].version.c_str());
}

int add_repository(const char* address) {
  if (!valid_repository(address)) {
    std::fputs("无效的仓库地址: 不能包含换行符、回车符或 |\n", stdout);
    return -1;
  }
  if (repo_count == MAX_REPOSITORIES) {
    std::puts("仓库数量已达上限");
    return -1;
  }
  std::string url = cut_field(address, REPOSITORY_URL_SIZE);
  for (int k = 0; k < repo_count; ++k) {
    if (repositories[k].url == url) {
      std::puts("仓库已存在");
      return 0;
    }
  }
  repositories[repo_count] = {url, repo_count};
  ++repo_count;
  save_repositories();
  std::printf("仓库已添加: %s\n", url.c_str());
  return 0;
}

void list_repositories() {
  std::printf("配置的仓库 (%d):\n", repo_count);
  for (int k = 0; k < repo_count; ++k)
    std::printf("  - %s (优先级: %d)\n", repositories[k].url.c_str(), repositories[k].priority);
}

}  // namespace velmor

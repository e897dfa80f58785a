// velmor-repo --check DIR reports what velmor's package manager would make
// of every package file in a repository folder; velmor-repo --index DIR
// checks the same way and, when every package passes, writes the folder's
// index.html. Exit status 0 when every package would install as written, 1
// when one would not (--index then writes nothing), 2 for a wrong command
// line, an unreadable folder or an index that cannot be written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "pkg/pkg.hpp"
#include "platform/atomic_file.hpp"
#include "repo/check.hpp"

namespace fs = std::filesystem;
using velmor::repo::PackageReport;

namespace {

constexpr const char* USAGE =
    "Usage: velmor-repo --check <folder>\n"
    "       velmor-repo --index <folder>\n"
    "--check  checks every NAME.vlp in the folder as velmor's package manager would\n"
    "         read it, and writes nothing\n"
    "--index  checks the same way and, when every package passes, writes the folder's\n"
    "         index.html listing them; when one fails it writes nothing\n"
    "Exit status: 0 every package passes, 1 one fails, 2 a wrong command line, an\n"
    "unreadable folder or an index that cannot be written.\n";

// Whether index.html is written after the check.
enum class Mode { check, index };

PackageReport unreadable(const std::string& file, const std::string& why) {
  PackageReport report;
  report.file = file;
  report.name = file.substr(0, file.size() - 4);
  report.findings.push_back({0, true, why});
  return report;
}

// A file larger than ryn downloads is never read whole: fstat tells its
// size, and at most one byte past the limit is read, which shows a file
// that grew meanwhile.
PackageReport check_entry(const fs::path& path) {
  std::string file = path.filename().string();
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    if (fd >= 0) close(fd);
    return unreadable(file, "not a readable regular file");
  }
  std::string content(velmor::MAX_PACKAGE_DOWNLOAD + 1, '\0');
  size_t done = 0;
  while (info.st_size <= static_cast<off_t>(velmor::MAX_PACKAGE_DOWNLOAD) && done < content.size()) {
    ssize_t n = read(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  long long size = std::max(static_cast<long long>(info.st_size), static_cast<long long>(done));
  if (size > static_cast<long long>(velmor::MAX_PACKAGE_DOWNLOAD))
    return unreadable(file, "the file has " + std::to_string(size) + " bytes; ryn downloads at most " +
                                std::to_string(velmor::MAX_PACKAGE_DOWNLOAD));
  content.resize(done);
  return velmor::repo::check_package(file, content);
}

void print_report(const PackageReport& report) {
  for (const auto& finding : report.findings) {
    const char* kind = finding.fatal ? "error" : "note";
    if (finding.line)
      std::printf("%s:%d: %s: %s\n", report.file.c_str(), finding.line, kind, finding.text.c_str());
    else
      std::printf("%s: %s: %s\n", report.file.c_str(), kind, finding.text.c_str());
  }
  if (report.ok()) std::printf("%s: ok, version %s\n", report.file.c_str(), report.version.c_str());
}

// The index is replaced whole through a private temporary file beside it,
// so a browser never sees half a page and a link planted at any name in the
// folder is never followed.
bool write_index(const fs::path& index, const std::vector<PackageReport>& reports) {
  int failed = velmor::write_file_atomically(index.string(), velmor::repo::index_page(reports), 0644);
  if (failed == 0) return true;
  std::fprintf(stderr, "velmor-repo: cannot write %s: %s\n", index.c_str(), std::strerror(failed));
  return false;
}

int run(Mode mode, const fs::path& folder) {
  std::error_code failed;
  fs::directory_iterator entries(folder, failed);
  if (failed) {
    std::fprintf(stderr, "velmor-repo: cannot read the folder %s\n", folder.c_str());
    return 2;
  }
  std::vector<PackageReport> reports;
  for (const auto& entry : entries) {
    std::string file = entry.path().filename().string();
    if (file.size() >= 4 && file.compare(file.size() - 4, 4, ".vlp") == 0) reports.push_back(check_entry(entry.path()));
  }
  std::sort(reports.begin(), reports.end(), [](const auto& a, const auto& b) { return a.file < b.file; });
  for (const auto& report : reports) print_report(report);
  long failing = std::count_if(reports.begin(), reports.end(), [](const auto& r) { return !r.ok(); });
  std::printf("%zu package%s, %ld with errors", reports.size(), reports.size() == 1 ? "" : "s", failing);
  fs::path index = folder / "index.html";
  if (mode == Mode::check || failing) {
    std::puts(mode == Mode::index ? "; index.html not written" : "");
    return failing ? 1 : 0;
  }
  std::fflush(stdout);
  if (!write_index(index, reports)) return 2;
  std::printf("; wrote %s\n", index.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--check") == 0) return run(Mode::check, argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "--index") == 0) return run(Mode::index, argv[2]);
  bool asked = argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
  std::fputs(USAGE, asked ? stdout : stderr);
  return asked ? 0 : 2;
}

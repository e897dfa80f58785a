// velmor-repo --check DIR: checks every package file of a repository folder
// and writes the folder's index.html. Exit status 0 when every package would
// install as written, 1 when one would not, 2 for a wrong command line or an
// unreadable folder.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "repo/check.hpp"

namespace fs = std::filesystem;
using velmor::repo::PackageReport;

namespace {

constexpr const char* USAGE =
    "Usage: velmor-repo --check <folder>\n"
    "Checks every NAME.vlp in the folder as velmor's package manager would read it,\n"
    "and writes the folder's index.html listing the packages that pass.\n";

bool read_whole(const fs::path& path, std::string& content) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  content = bytes.str();
  return static_cast<bool>(in);
}

// The index is replaced whole, so a browser never sees half a page.
bool write_index(const fs::path& folder, const std::string& page) {
  fs::path index = folder / "index.html", temporary = folder / ".index.html.tmp";
  std::error_code failed;
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << page;
    if (out.flush()) fs::rename(temporary, index, failed);
    else failed = std::make_error_code(std::errc::io_error);
  }
  if (!failed) return true;
  std::error_code ignored;
  fs::remove(temporary, ignored);
  return false;
}

PackageReport check_entry(const fs::directory_entry& entry) {
  std::string file = entry.path().filename().string(), content;
  std::error_code ignored;
  if (!entry.is_regular_file(ignored) || !read_whole(entry.path(), content)) {
    PackageReport unreadable;
    unreadable.file = file;
    unreadable.name = file.substr(0, file.size() - 4);
    unreadable.findings.push_back({0, true, "not a readable regular file"});
    return unreadable;
  }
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

int check_folder(const fs::path& folder) {
  std::error_code failed;
  fs::directory_iterator entries(folder, failed);
  if (failed) {
    std::fprintf(stderr, "velmor-repo: cannot read the folder %s\n", folder.c_str());
    return 2;
  }
  std::vector<PackageReport> reports;
  for (const auto& entry : entries) {
    std::string file = entry.path().filename().string();
    if (file.size() >= 4 && file.compare(file.size() - 4, 4, ".vlp") == 0) reports.push_back(check_entry(entry));
  }
  std::sort(reports.begin(), reports.end(), [](const auto& a, const auto& b) { return a.file < b.file; });
  for (const auto& report : reports) print_report(report);
  long failing = std::count_if(reports.begin(), reports.end(), [](const auto& r) { return !r.ok(); });
  if (!write_index(folder, velmor::repo::index_page(reports))) {
    std::fprintf(stderr, "velmor-repo: cannot write %s\n", (folder / "index.html").c_str());
    return 2;
  }
  std::printf("%zu package%s, %ld with errors; wrote %s\n", reports.size(), reports.size() == 1 ? "" : "s", failing,
              (folder / "index.html").c_str());
  return failing ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--check") == 0) return check_folder(argv[2]);
  bool asked = argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
  std::fputs(USAGE, asked ? stdout : stderr);
  return asked ? 0 : 2;
}

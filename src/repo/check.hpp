// The repository checker: what the package manager would make of every
// package file in a folder, said before the files are published.
#pragma once

#include <string>
#include <vector>

namespace velmor::repo {

struct Finding {
  int line;  // line of the package file, 0 for the file as a whole
  bool fatal;  // a fault that breaks installing or what is recorded; else a remark
  std::string text;
};

struct PackageReport {
  std::string file;     // NAME.vlp
  std::string name;     // NAME
  std::string version;  // the version ryn would record
  std::string summary;  // the file's first comment line, without its "#"
  std::vector<Finding> findings;
  bool ok() const;
};

// Checks one package file, given its file name and its bytes.
PackageReport check_package(const std::string& file, const std::string& content);

// The page that lists the packages that passed, for people who browse the
// repository.
std::string index_page(const std::vector<PackageReport>& packages);

}  // namespace velmor::repo

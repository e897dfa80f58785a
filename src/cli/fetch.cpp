// -d and -i: any file into /tmp, a library file into inc.
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/cli.hpp"
#include "interp/limits.hpp"
#include "platform/diagnostics.hpp"
#include "platform/download.hpp"

namespace velmor {

namespace {

// The part of the address after its last "/", unchanged; the fallback when
// there is no "/" at all.
std::string file_name_of(const std::string& address, const char* fallback) {
  size_t slash = address.rfind('/');
  return slash == std::string::npos ? fallback : address.substr(slash + 1);
}

}  // namespace

// Saved through a private temporary file renamed into place only when
// complete, so a link planted at the name is replaced, never followed.
int download_file(const char* address) {
  std::printf("Downloading: %s\n", address);
  std::string path = "/tmp/" + file_name_of(address, "download");
  std::printf("Saving to: %s\n", path.c_str());
  if (download_file_to_path(address, path.c_str(), max_download) != 0) {
    write_error("Download failed!\n");
    return 1;
  }
  std::puts("Download complete!");
  return 0;
}

int install_library(const char* address) {
  std::puts("Installing Velmor library...");
  std::string name = file_name_of(address, "library.vinc");
  if (name.find(".vinc") == std::string::npos) {
    write_error("Error: Only .vinc files are supported.\n");
    return 1;
  }
  std::string path = "inc/" + name;
  std::printf("Downloading: %s\n", address);
  std::printf("Installing to: %s\n", path.c_str());
  // inc is not created here: without it the download has nowhere to go.
  if (download_file_to_path(address, path.c_str(), MAX_PACKAGE_DOWNLOAD) != 0) {
    write_error("Installation failed!\n");
    return 1;
  }
  std::puts("Library installed successfully!");
  std::printf("Use '&inc<%s>' in your script to include it.\n", name.c_str());
  return 0;
}

}  // namespace velmor

// The velmor command line: usage and version texts, the self-update, file
// download and library install.
#pragma once

#include <cstdint>

#include "interp/version.hpp"

namespace velmor {

// The platform whose release the self-update installs: linux, macos or windows.
extern const char* const platform_name;

// The folder whose velmor the self-update replaces: an absolute path.
extern const char* const install_dir;

// False in a copy the system's package manager looks after: -u then tells
// how to update it instead.
extern const bool self_update;

// The largest file -d fetches and the largest release -u accepts, in bytes.
extern const std::uint64_t max_download;

void print_usage(bool with_script_help);
void print_version();

int update_velmor(const char* target_version);
int download_file(const char* address);
int install_library(const char* address);

int velmor_main(int argc, char** argv);

}  // namespace velmor

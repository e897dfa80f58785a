// Downloads: curl, then wget if curl fails, each bounded in time and size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace velmor {

// The project's download server: scheme and host, no trailing slash. A
// build setting.
extern const char* const download_server;

// Seconds a download may wait for a connection or for its next byte: a
// build setting.
extern const int net_timeout;

// Fetches the address into the path; a body over max_bytes is not kept.
// 0 when fetched, 1 when not (the reason is told on standard error).
int download_file_to_path(const char* address, const char* path, std::uint64_t max_bytes);

// Fetches a short text (curl alone, no redirections) of at most max_bytes.
// False when it did not arrive (the reason is told on standard error).
bool download_text(const char* address, size_t max_bytes, std::string& text);

}  // namespace velmor

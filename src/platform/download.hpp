// Downloads: curl, then wget if curl fails, each bounded in time and size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmor {

// The project's download server: scheme and host, no trailing slash. A
// build setting.
extern const char* const download_server;

// Seconds a download may wait for a connection or for its next byte: a
// build setting.
extern const int net_timeout;

// Seconds a whole download may take, however steadily it arrives: a build
// setting.
extern const int net_deadline;

// True when the address names http or https (in any case), or no scheme at
// all, which both programs take as http. Nothing else is ever fetched.
bool is_web_address(std::string_view address);

// Fetches the address into the path; a body over max_bytes is not kept, and
// an address that is no web address is refused before any program starts.
// 0 when fetched, 1 when not (the reason is told on standard error).
int download_file_to_path(const char* address, const char* path, std::uint64_t max_bytes);

// Fetches a short text (curl alone, no redirections) of at most max_bytes.
// False when it did not arrive (the reason is told on standard error).
bool download_text(const char* address, size_t max_bytes, std::string& text);

}  // namespace velmor

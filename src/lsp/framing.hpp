// The base protocol of a language server: each message is a header of
// "Name: value" lines ended by an empty line, then Content-Length bytes of
// JSON.
#pragma once

#include <cstdio>
#include <string>

namespace velmor::lsp {

enum class Read {
  message,    // `body` holds the next message
  malformed,  // the header was unusable or the body too large; `why` says how, the next header follows
  end,        // the input ended (between messages or inside one)
};

Read read_message(std::FILE* in, std::string& body, std::string& why);

// Writes one message and flushes it; false when the output is gone.
bool write_message(std::FILE* out, const std::string& body);

}  // namespace velmor::lsp

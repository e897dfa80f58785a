// The edition a server checks for. Each edition's checks are built into a
// server of their own (velmor-lsp, velmor-lsp-core, velmor-lsp-beta), since
// one process holds only one edition's lexer and tables; a session cannot
// change its edition once it runs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velmor::lsp {

// The server that checks for an edition ("full", "core" or "beta"), or
// nullptr for a name that is none.
const char* server_for(std::string_view edition);

// Why a script written for `edition` is not checked by this server, naming
// the one that checks it.
std::string other_server_note(const std::string& edition);

// The error the initialize request is answered with when its
// initializationOptions ask for an edition this server does not check, or
// for none there is; nothing when they ask for this one or for none.
std::optional<nlohmann::json> edition_refusal(const nlohmann::json& params);

}  // namespace velmor::lsp

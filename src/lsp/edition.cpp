/*
 * Compares the edition a client asks for with the one built into this server, and words the
 * refusal that names the server to start instead.
 */
#include "lsp/edition.hpp"

#include "lint/lint.hpp"

namespace velmor::lsp {

using nlohmann::json;

const char* server_for(std::string_view edition) {
  if (edition == "full") return "velmor-lsp";
  if (edition == "core") return "velmor-lsp-core";
  if (edition == "beta") return "velmor-lsp-beta";
  return nullptr;
}

std::string other_server_note(const std::string& edition) {
  // The edition must be one server_for knows: a std::string cannot be made from its nullptr.
  std::string other = server_for(edition);
  return "edition \"" + edition + "\" is checked by " + other + ", not " + server_for(lint::edition_name()) +
         ": start " + other + " (or velmor-lsp --edition=" + edition + ")";
}

std::optional<json> edition_refusal(const json& params) {
  auto options = params.find("initializationOptions");
  // Options that are missing or no object ask for no edition, so they are not refused.
  if (options == params.end() || !options->is_object()) return std::nullopt;
  auto edition = options->find("edition");
  if (edition == options->end() || edition->is_null()) return std::nullopt;
  std::string message;
  // The type is tested first, since get<std::string> throws on any other; an unknown name stops
  // here and does not reach other_server_note.
  if (!edition->is_string() || !server_for(edition->get<std::string>())) {
    message = "initializationOptions: edition takes \"full\", \"core\" or \"beta\"";
  } else if (edition->get<std::string>() != lint::edition_name()) {
    message = other_server_note(edition->get<std::string>());
  } else {
    return std::nullopt;
  }
  // InvalidParams; retry false: the same server, started again, would refuse again.
  return json{{"code", -32602}, {"message", message}, {"data", {{"retry", false}}}};
}

}  // namespace velmor::lsp

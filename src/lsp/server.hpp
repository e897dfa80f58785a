// The server's side of a session: the lifecycle (initialize, shutdown,
// exit), the open documents and their diagnostics. Each message read is
// handed over whole; answers and notifications go to `out` at once.
#pragma once

#include <cstdio>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "lsp/document.hpp"

namespace velmor::lsp {

class Server {
 public:
  explicit Server(std::FILE* out) : out_(out) {}

  void handle(const std::string& body);
  // A message that could not be read as one: answered with an error.
  void malformed(const std::string& why);

  // Whether the client sent exit, and the status the program ends with:
  // 0 after a shutdown, 1 without one (also when the input ends).
  bool exited() const { return exited_; }
  int exit_status() const { return shut_down_ ? 0 : 1; }
  // Whether everything written reached the output.
  bool output_ok() const { return output_ok_; }
  // The open document of a URI as the changes so far left it; null when
  // none is open.
  const Document* document(const std::string& uri) const {
    auto open = documents_.find(uri);
    return open == documents_.end() ? nullptr : &open->second.document;
  }

 private:
  struct Open {
    Document document;
    nlohmann::json version;
  };

  void request(const nlohmann::json& id, const std::string& method, const nlohmann::json& params);
  void notification(const std::string& method, const nlohmann::json& params);
  // A request about an open document's text; false for a method it is not.
  bool document_request(const nlohmann::json& id, const std::string& method, const nlohmann::json& params);
  void did_open(const nlohmann::json& params);
  void did_change(const nlohmann::json& params);
  void did_close(const nlohmann::json& params);
  void publish(const std::string& uri, const Open& open);

  void send(const nlohmann::json& message);
  void answer(const nlohmann::json& id, const nlohmann::json& result);
  void answer_error(const nlohmann::json& id, int code, const std::string& message);

  std::FILE* out_;
  bool initialized_ = false, shut_down_ = false, exited_ = false, output_ok_ = true;
  std::map<std::string, Open> documents_;
};

}  // namespace velmor::lsp

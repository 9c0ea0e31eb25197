#pragma once

// JSON-RPC 2.0 as the Language Server Protocol uses it: requests answered by a result or an
// error, notifications answered by nothing, and the protocol's lifecycle (initialize, shutdown,
// exit). It knows no language: the server registers a handler per method. Whatever a message
// holds, it gets an answer by the rules (a malformed request an error response, a malformed
// notification none) and the endpoint goes on.

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qx::lsp {

using Json = nlohmann::json;

// Error codes of JSON-RPC and the protocol.
enum class ErrorCode : std::int32_t {
  ParseError = -32700,
  InvalidRequest = -32600,
  MethodNotFound = -32601,
  InvalidParams = -32602,
  InternalError = -32603,
  ServerNotInitialized = -32002,
  RequestFailed = -32803,
};

// Thrown by a handler to answer its request with this error.
class RequestError : public std::runtime_error {
 public:
  RequestError(ErrorCode code, const std::string& message)
      : std::runtime_error(message), m_code(code) {}
  ErrorCode code() const { return m_code; }

 private:
  ErrorCode m_code;
};

enum class Lifecycle { Starting, Running, ShutDown, Exited };

class JsonRpcEndpoint {
 public:
  using RequestHandler = std::function<Json(const Json& params)>;
  using NotificationHandler = std::function<void(const Json& params)>;
  using Writer = std::function<void(std::string_view body)>;

  explicit JsonRpcEndpoint(Writer write) : m_write(std::move(write)) {}

  // "initialize" is a request like any other, but only the first one is served and nothing
  // else before it; "shutdown" and "exit" are the endpoint's own.
  void onRequest(const std::string& method, RequestHandler handler);
  void onNotification(const std::string& method, NotificationHandler handler);
  // Called before a request is answered and before exit, so that what the notifications before
  // it changed is told first.
  void beforeAnswer(std::function<void()> hook) { m_beforeAnswer = std::move(hook); }

  // Handles one message body.
  void handle(std::string_view body);
  // Answers a message whose header could not be read.
  void malformedHeader(const std::string& problem);
  // Sends a notification to the client.
  void notify(const std::string& method, Json params);

  Lifecycle lifecycle() const { return m_lifecycle; }
  // The exit code the protocol asks for: 0 after shutdown then exit, 1 otherwise.
  int exitCode() const { return m_exitCode; }

 private:
  void dispatch(const Json& message);
  void respond(const Json& id, Json result);
  void respondError(const Json& id, ErrorCode code, const std::string& message);
  void send(const Json& message);

  Writer m_write;
  std::map<std::string, RequestHandler, std::less<>> m_requests;
  std::map<std::string, NotificationHandler, std::less<>> m_notifications;
  std::function<void()> m_beforeAnswer;
  Lifecycle m_lifecycle = Lifecycle::Starting;
  int m_exitCode = 1;
};

// The body as JSON text: valid UTF-8 stays as it is; other bytes are read as a program file
// would be (Windows-1250), so a client that passes a file's bytes unchanged is still understood.
std::string bodyAsUtf8(std::string_view body);

}  // namespace qx::lsp

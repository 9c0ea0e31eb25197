/*
 * Takes JSON-RPC message bodies, routes them to registered handlers and writes the replies. A body
 * is brought to UTF-8, parsed and passed to dispatch, which checks its shape, then the lifecycle
 * state, then looks up the handler. The state gates what is accepted: initialize moves it to
 * Running, shutdown to ShutDown and exit to Exited, after which input is ignored. Messages with an
 * id are answered with a result or an error; well-formed notifications get no answer. Outgoing
 * messages go through send.
 */
#include "lsp/JsonRpc.h"

#include "compiler/ProgramEncoding.h"

namespace qx::lsp {

namespace {

// A null or fractional id does not count as valid; the error sent for such a request carries a
// null id.
bool isValidId(const Json& id) { return id.is_string() || id.is_number_integer(); }

}  // namespace

// The JSON parser rejects text that is not UTF-8, so other bodies are taken as Windows-1250 and
// converted before parsing.
std::string bodyAsUtf8(std::string_view body) {
  if (isValidUtf8(body)) return std::string(body);
  return windows1250ToUtf8(body);
}

// Registering a method again replaces its earlier handler.
void JsonRpcEndpoint::onRequest(const std::string& method, RequestHandler handler) {
  m_requests[method] = std::move(handler);
}

void JsonRpcEndpoint::onNotification(const std::string& method, NotificationHandler handler) {
  m_notifications[method] = std::move(handler);
}

void JsonRpcEndpoint::handle(std::string_view body) {
  if (m_lifecycle == Lifecycle::Exited) return;
  Json message = Json::parse(bodyAsUtf8(body), nullptr, /*allow_exceptions=*/false);
  if (message.is_discarded()) {
    respondError(nullptr, ErrorCode::ParseError, "the message is not JSON");
    return;
  }
  dispatch(message);
}

void JsonRpcEndpoint::malformedHeader(const std::string& problem) {
  if (m_lifecycle == Lifecycle::Exited) return;
  respondError(nullptr, ErrorCode::ParseError, "unreadable message header: " + problem);
}

void JsonRpcEndpoint::dispatch(const Json& message) {
  if (!message.is_object()) {
    respondError(nullptr, ErrorCode::InvalidRequest, "a message is a JSON object");
    return;
  }
  const auto method = message.find("method");
  const auto id = message.find("id");
  const bool hasId = id != message.end();
  if (method == message.end()) {
    // A response: the server sends no requests, so there is nothing to match it with.
    if (hasId && (message.contains("result") || message.contains("error"))) return;
    respondError(hasId && isValidId(*id) ? *id : Json(nullptr), ErrorCode::InvalidRequest,
                 "a request needs a method");
    return;
  }
  const Json replyId = hasId && isValidId(*id) ? *id : Json(nullptr);
  const auto version = message.find("jsonrpc");
  const auto params = message.find("params");
  // Null params are taken as none, as some clients send them for methods without params.
  const bool paramsValid =
      params == message.end() || params->is_object() || params->is_array() || params->is_null();
  if (!method->is_string() || (hasId && !isValidId(*id)) || version == message.end() ||
      *version != "2.0" || !paramsValid) {
    // A notification (no id) is never answered, even when malformed.
    if (hasId) respondError(replyId, ErrorCode::InvalidRequest, "not a JSON-RPC 2.0 request");
    return;
  }
  const std::string& name = method->get_ref<const std::string&>();
  const Json noParams = Json::object();
  // Handlers always receive a value, an empty object when there are no params. The reference
  // points into message or at noParams, and both last until dispatch returns.
  const Json& arguments = params != message.end() && !params->is_null() ? *params : noParams;

  // The hook runs before the lifecycle checks, so it also fires for requests that are then
  // refused. Notifications other than exit do not trigger it.
  if ((hasId || name == "exit") && m_beforeAnswer) m_beforeAnswer();
  if (!hasId) {
    if (name == "exit") {
      // The exit code is 0 just when shutdown came before exit. Unlike other notifications, exit
      // is obeyed before initialize too.
      m_exitCode = m_lifecycle == Lifecycle::ShutDown ? 0 : 1;
      m_lifecycle = Lifecycle::Exited;
      return;
    }
    // Before initialize, notifications are dropped; after shutdown too.
    if (m_lifecycle != Lifecycle::Running) return;
    const auto handler = m_notifications.find(name);
    if (handler == m_notifications.end()) return;
    try {
      handler->second(arguments);
    } catch (const std::exception&) {
      // A notification that cannot be acted on is dropped: it has nobody to answer.
    }
    return;
  }

  if (name == "initialize") {
    if (m_lifecycle != Lifecycle::Starting) {
      respondError(replyId, ErrorCode::InvalidRequest, "the server is already initialized");
      return;
    }
  } else if (m_lifecycle == Lifecycle::Starting) {
    respondError(replyId, ErrorCode::ServerNotInitialized, "the server is not initialized");
    return;
  } else if (m_lifecycle == Lifecycle::ShutDown) {
    respondError(replyId, ErrorCode::InvalidRequest, "the server is shut down");
    return;
  }
  // Answered here without consulting m_requests, so a handler registered under this name is not
  // called. The reply carries an explicit null result.
  if (name == "shutdown") {
    m_lifecycle = Lifecycle::ShutDown;
    respond(replyId, nullptr);
    return;
  }
  const auto handler = m_requests.find(name);
  if (handler == m_requests.end()) {
    respondError(replyId, ErrorCode::MethodNotFound, "unknown method " + name);
    return;
  }
  Json result;
  // The order of the catches matters: Json::exception derives from std::exception, so the general
  // catch must come last or wrong params would be reported as an internal error.
  try {
    result = handler->second(arguments);
  } catch (const RequestError& error) {
    respondError(replyId, error.code(), error.what());
    return;
  } catch (const Json::exception& error) {
    // A missing field or one of the wrong type.
    respondError(replyId, ErrorCode::InvalidParams, std::string("invalid params: ") + error.what());
    return;
  } catch (const std::exception& error) {
    respondError(replyId, ErrorCode::InternalError, error.what());
    return;
  }
  // Reached only when the handler succeeded. A failed initialize leaves the state at Starting, so
  // the client may try again.
  if (name == "initialize") m_lifecycle = Lifecycle::Running;
  respond(replyId, std::move(result));
}

void JsonRpcEndpoint::notify(const std::string& method, Json params) {
  send(Json{{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
}

void JsonRpcEndpoint::respond(const Json& id, Json result) {
  send(Json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

void JsonRpcEndpoint::respondError(const Json& id, ErrorCode code, const std::string& message) {
  // The code goes out as a plain number, since the enum has no JSON form of its own here.
  send(Json{{"jsonrpc", "2.0"},
            {"id", id},
            {"error", {{"code", static_cast<std::int32_t>(code)}, {"message", message}}}});
}

void JsonRpcEndpoint::send(const Json& message) {
  // Texts from the client are valid UTF-8 by now; replacing keeps a stray byte from throwing.
  m_write(message.dump(-1, ' ', false, Json::error_handler_t::replace));
}

}  // namespace qx::lsp

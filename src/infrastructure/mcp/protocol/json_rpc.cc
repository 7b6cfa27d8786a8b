#include "infrastructure/mcp/protocol/json_rpc.h"

#include <string>

#include "common/json_parse.h"
#include "common/json_writer.h"
#include "common/text.h"

namespace drov::infrastructure::mcp::protocol {
namespace {

using nlohmann::ordered_json;

JsonRpcInvalid Invalid(JsonRpcId id, std::string detail) {
  std::string message = "Invalid Request";
  if (!detail.empty()) message += ": " + detail;
  return JsonRpcInvalid{std::move(id), JsonRpcError{kInvalidRequest, std::move(message)}};
}

std::optional<JsonRpcError> ReadError(const ordered_json& error) {
  JsonRpcError out{kInternalError, ""};
  if (!error.is_object()) return out;
  auto code = error.find("code");
  if (code != error.end() && code->is_number_integer()) out.code = code->get<int>();
  auto message = error.find("message");
  if (message != error.end() && message->is_string()) out.message = message->get<std::string>();
  return out;
}

/// What a pass over a message too deep to build reads of its top level: the
/// id (when a string or a number) and which members it has. Nothing below
/// the top level is kept, so the pass costs no memory whatever the nesting.
class EnvelopeReader {
 public:
  bool null() { return Scalar(nullptr); }
  bool boolean(bool value) { return Scalar(value); }
  bool number_integer(ordered_json::number_integer_t value) { return Scalar(value); }
  bool number_unsigned(ordered_json::number_unsigned_t value) { return Scalar(value); }
  bool number_float(ordered_json::number_float_t value, const std::string&) { return Scalar(value); }
  bool string(std::string& value) { return Scalar(value); }
  bool binary(ordered_json::binary_t&) { return Scalar(nullptr); }
  bool start_object(std::size_t) { return Open(); }
  bool start_array(std::size_t) { return Open(); }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }
  bool key(std::string& name) {
    if (depth_ == 1) {
      key_ = name;
      has_method_ = has_method_ || name == "method";
      has_outcome_ = has_outcome_ || name == "result" || name == "error";
    }
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

  /// The id when the top level held a valid one, else null.
  const JsonRpcId& id() const { return id_; }
  bool has_method() const { return has_method_; }
  bool has_outcome() const { return has_outcome_; }

 private:
  bool Scalar(ordered_json value) {
    if (depth_ == 1 && key_ == "id" && IsValidId(value)) id_ = std::move(value);
    return true;
  }
  bool Open() {
    if (depth_ == 1 && key_ == "id") id_ = nullptr;  // a later container id hides an earlier one
    ++depth_;
    return true;
  }
  bool Close() {
    --depth_;
    return true;
  }

  size_t depth_ = 0;
  std::string key_;
  JsonRpcId id_ = nullptr;
  bool has_method_ = false;
  bool has_outcome_ = false;
};

/// The message of a line nested deeper than the limit: a request is refused
/// with its id, an answer to this side's call fails that call only (its id
/// is read without building the value), anything else is an invalid request.
JsonRpcMessage TooDeep(std::string_view line) {
  EnvelopeReader reader;
  (void)ordered_json::sax_parse(line.begin(), line.end(), &reader, ordered_json::input_format_t::json,
                                /*strict=*/true, /*ignore_comments=*/false);
  const std::string depth = "nests deeper than " + std::to_string(common::kProtocolJsonMaxDepth) + " levels";
  if (!reader.has_method() && reader.has_outcome() && !reader.id().is_null()) {
    return JsonRpcResponse{reader.id(), nullptr, JsonRpcError{kInvalidRequest, "The answer " + depth + "."}};
  }
  return Invalid(reader.id(), "the message " + depth);
}

void WriteEnvelope(common::JsonWriter& writer, const JsonRpcId& id) {
  writer.BeginObject().Member("jsonrpc", "2.0").Key("id").Value(id);
}

}  // namespace

bool IsValidId(const ordered_json& id) { return id.is_string() || id.is_number(); }

JsonRpcMessage ParseJsonRpcMessage(std::string_view line) {
  // Bytes that are not UTF-8 become U+FFFD, as the SDK's readers decode
  // them: a message is never lost to a stray byte.
  std::string decoded;
  if (!common::IsValidUtf8(line)) {
    decoded = common::SanitizeUtf8(line);
    line = decoded;
  }
  ordered_json message;
  try {
    message = common::ParseJsonStrict(line, common::kProtocolJsonMaxDepth);
  } catch (const common::JsonTooDeepError&) {
    return TooDeep(line);
  } catch (const common::JsonParseError&) {
    return JsonRpcInvalid{nullptr, JsonRpcError{kParseError, "Parse error"}};
  }
  if (message.is_array()) return Invalid(nullptr, "batches are not supported");
  if (!message.is_object()) return Invalid(nullptr, "a message must be an object");

  auto id_member = message.find("id");
  const bool has_id = id_member != message.end();
  const bool id_valid = has_id && IsValidId(*id_member);
  JsonRpcId id = id_valid ? std::move(*id_member) : JsonRpcId(nullptr);

  auto version = message.find("jsonrpc");
  if (version == message.end() || !version->is_string() || version->get_ref<const std::string&>() != "2.0") {
    return Invalid(std::move(id), "\"jsonrpc\" must be \"2.0\"");
  }
  if (has_id && !id_valid) return Invalid(nullptr, "\"id\" must be a string or a number");

  auto method = message.find("method");
  if (method != message.end()) {
    if (!method->is_string()) return Invalid(std::move(id), "\"method\" must be a string");
    auto params = message.find("params");
    ordered_json params_value = params == message.end() ? ordered_json(nullptr) : std::move(*params);
    std::string name = method->get<std::string>();
    if (!has_id) return JsonRpcNotification{std::move(name), std::move(params_value)};
    return JsonRpcRequest{std::move(id), std::move(name), std::move(params_value)};
  }

  auto result = message.find("result");
  auto error = message.find("error");
  if (has_id && (result != message.end() || error != message.end())) {
    JsonRpcResponse response{std::move(id), nullptr, std::nullopt};
    if (error != message.end()) {
      response.error = ReadError(*error);
    } else {
      response.result = std::move(*result);
    }
    return response;
  }
  return Invalid(std::move(id), "no \"method\"");
}

std::string IdKey(const JsonRpcId& id) { return common::ToJson(id); }

std::string FormatResult(const JsonRpcId& id, std::string_view result_json) {
  common::JsonWriter writer;
  writer.Reserve(result_json.size() + 64);
  WriteEnvelope(writer, id);
  writer.Key("result").Raw(result_json).EndObject();
  return std::move(writer).Take();
}

std::string FormatError(const JsonRpcId& id, const JsonRpcError& error) {
  common::JsonWriter writer;
  WriteEnvelope(writer, id);
  writer.Key("error").BeginObject().Member("code", error.code).Member("message", error.message).EndObject();
  writer.EndObject();
  return std::move(writer).Take();
}

std::string FormatRequest(const JsonRpcId& id, std::string_view method,
                          std::optional<std::string_view> params_json) {
  common::JsonWriter writer;
  WriteEnvelope(writer, id);
  writer.Member("method", method);
  if (params_json) writer.Key("params").Raw(*params_json);
  writer.EndObject();
  return std::move(writer).Take();
}

std::string FormatNotification(std::string_view method, std::optional<std::string_view> params_json) {
  common::JsonWriter writer;
  writer.BeginObject().Member("jsonrpc", "2.0").Member("method", method);
  if (params_json) writer.Key("params").Raw(*params_json);
  writer.EndObject();
  return std::move(writer).Take();
}

}  // namespace drov::infrastructure::mcp::protocol

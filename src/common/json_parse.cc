/*
 * Turns JSON text into a document tree in two stages. A direct parser tries first; when it yields
 * nothing, nlohmann's event parser reads the same text again and feeds BoundedDomBuilder, which
 * either completes the tree or supplies the error to throw. The builder keeps a stack of open
 * containers: a new value goes into the innermost one, and a container is pushed only after it has
 * itself been placed. An event that returns false stops the parse.
 */
#include "common/json_parse.h"

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "common/json_direct_parser.h"

namespace drov::common {
namespace {

using Json = nlohmann::ordered_json;

std::string DepthMessage(int max_depth) {
  return "The maximum configured depth of " + std::to_string(max_depth) + " has been exceeded.";
}

/// Builds the document from parser events, refusing to open a container
/// past the depth limit. Only the innermost open container ever grows, so
/// the pointers to the open containers stay valid.
class BoundedDomBuilder {
 public:
  explicit BoundedDomBuilder(int max_depth) : max_depth_(max_depth) {}

  bool null() { return Put(nullptr) != nullptr; }
  bool boolean(bool value) { return Put(value) != nullptr; }
  bool number_integer(Json::number_integer_t value) { return Put(value) != nullptr; }
  bool number_unsigned(Json::number_unsigned_t value) { return Put(value) != nullptr; }
  bool number_float(Json::number_float_t value, const Json::string_t&) { return Put(value) != nullptr; }
  bool string(Json::string_t& value) { return Put(std::move(value)) != nullptr; }
  bool binary(Json::binary_t& value) { return Put(Json::binary(std::move(value))) != nullptr; }
  bool start_object(std::size_t) { return Open(Json::object()); }
  bool key(Json::string_t& name) {
    // The name waits here until the member's value arrives. One field serves all depths because
    // Put uses it up before a nested object can report its own names.
    key_ = std::move(name);
    return true;
  }
  bool end_object() {
    open_.pop_back();
    return true;
  }
  bool start_array(std::size_t) { return Open(Json::array()); }
  bool end_array() {
    open_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& failure) {
    error_ = ShortJsonParseMessage(failure.what());
    return false;
  }

  const std::string& error() const { return error_; }
  bool too_deep() const { return too_deep_; }
  Json Take() && { return std::move(root_); }

 private:
  Json* Put(Json value) {
    // With no container open the value is the root, so a bare scalar such as `5` is accepted here
    // whatever the limit.
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Container& parent = open_.back();
    if (parent.value->is_array()) {
      parent.value->push_back(std::move(value));
      return &parent.value->back();
    }
    Json& slot = parent.members.Slot(parent.value->get_ref<Json::object_t&>(), std::move(key_));
    slot = std::move(value);
    return &slot;
  }

  bool Open(Json container) {
    // Counts the containers already open: with a limit of 2, `[[` passes at sizes 0 and 1, and a
    // third `[` is refused at size 2, before it is placed.
    if (static_cast<int>(open_.size()) >= max_depth_) {
      error_ = DepthMessage(max_depth_);
      too_deep_ = true;
      return false;
    }
    Json* opened = Put(std::move(container));
    open_.push_back({opened, {}});
    return true;
  }

  struct Container {
    Json* value;
    JsonMemberIndex members;  // used by an object only
  };

  int max_depth_;
  Json root_;
  std::vector<Container> open_;
  std::string key_;
  std::string error_;
  bool too_deep_ = false;
};

}  // namespace

std::string ShortJsonParseMessage(std::string message) {
  if (message.starts_with("[json.exception.")) {
    const std::size_t end = message.find("] ");
    if (end != std::string::npos) message.erase(0, end + 2);
  }
  constexpr std::string_view kMarker = "; last read: '";
  const std::size_t start = message.find(kMarker);
  if (start == std::string::npos) return message;
  // The quoted input may itself contain this text, so the last match is taken as the end. Without
  // a match the closing quote is taken to be the last character. `bad; last read: '[}'; expected
  // value` becomes `bad; expected value`.
  std::size_t end = message.rfind("'; expected");
  if (end == std::string::npos || end < start + kMarker.size()) end = message.size() - 1;
  message.erase(start, end + 1 - start);
  return message;
}

Json ParseJsonStrict(std::string_view text, int max_depth) {
  if (std::optional<Json> direct = TryParseJsonDirect(text, max_depth)) return std::move(*direct);
  // Refused there, or valid in a way only this road decides: nlohmann's
  // reader gives the verdict and the message.
  BoundedDomBuilder builder(max_depth);
  const bool parsed = Json::sax_parse(text.begin(), text.end(), &builder, Json::input_format_t::json,
                                      /*strict=*/true, /*ignore_comments=*/false);
  // Tested first because a depth refusal also sets the error text and would otherwise surface as a
  // plain JsonParseError.
  if (builder.too_deep()) throw JsonTooDeepError(builder.error());
  if (!parsed || !builder.error().empty()) {
    throw JsonParseError(builder.error().empty() ? "The document is not valid JSON." : builder.error());
  }
  return std::move(builder).Take();
}

}  // namespace drov::common

/*
 * Turns filter JSON into a `FilterDefinition` in two steps: the library parses the whole text into
 * a tree, then `ReadDefinition` walks that tree and calls `ReadStage` for each stage. The small
 * readers below them check a value's JSON type before extracting it, so a mismatch ends in
 * `Reject` with a message naming the member. `Read` is the one place that catches this, which
 * means the readers may only be called beneath its try block. What is checked is form alone:
 * whether a stage has the members its kind needs is not tested here.
 */
#include "infrastructure/filters/filter_json_context.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

namespace drov::infrastructure::filters {
namespace {

using domain::filters::FilterDefinition;
using domain::filters::FilterScope;
using domain::filters::FilterStage;
using domain::filters::FilterStageKind;
using Json = nlohmann::json;

// Thrown inside this file only, to leave the recursive read at the first
// rule the document breaks; Read turns it into a failed result.
struct FormatError {
  std::string message;
};

// Being `[[noreturn]]`, it lets `ReadEnum` end in a call to it without a return value, and lets
// callers use a value right after the check that guards it.
[[noreturn]] void Reject(std::string message) { throw FormatError{std::move(message)}; }

std::optional<std::int32_t> AsInt32(const Json& value) {
  // The unsigned test must come first, because the library's `is_number_integer` is true for
  // unsigned values too. Read as signed 64-bit, 18446744073709551615 would become -1 and pass the
  // range check below.
  if (value.is_number_unsigned()) {
    const auto v = value.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
      return std::nullopt;
    return static_cast<std::int32_t>(v);
  }
  if (value.is_number_integer()) {
    const auto v = value.get<std::int64_t>();
    if (v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max()) {
      return std::nullopt;
    }
    return static_cast<std::int32_t>(v);
  }
  // Floating-point numbers end here as well, so 5.0 is refused although its value is whole.
  return std::nullopt;
}

std::optional<std::int32_t> ParseDecimal(const std::string& text) {
  if (text.empty()) return std::nullopt;
  std::int32_t value = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  // `from_chars` does not accept a leading plus sign, so it is stepped over: "+7" gives 7.
  if (*first == '+') ++first;
  const auto [end, error] = std::from_chars(first, last, value);
  // The whole string must be consumed: "12a" stops early and is refused, as is "2147483648", which
  // overflows 32 bits.
  if (error != std::errc() || end != last || first == last) return std::nullopt;
  return value;
}

// An enumeration value: a member name in any letter case, a member value in
// decimal digits (as a string or a number). Numbers need not name a member.
template <typename Enum, typename FromName>
Enum ReadEnum(const Json& value, const char* member, FromName from_name) {
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    // Names are tried before digits, so a string is read as a number only when it names no member.
    if (const auto named = from_name(text)) return *named;
    if (const auto number = ParseDecimal(text)) return static_cast<Enum>(*number);
    Reject(std::string("\"") + member + "\" names no member: " + text);
  }
  if (const auto number = AsInt32(value)) return static_cast<Enum>(*number);
  Reject(std::string("\"") + member + "\" must be a name or a 32-bit integer");
}

std::string ReadString(const Json& value, const char* member) {
  if (!value.is_string()) Reject(std::string("\"") + member + "\" must be a string");
  return value.get<std::string>();
}

// null means absent for the optional members.
std::optional<std::string> ReadOptionalString(const Json& value, const char* member) {
  if (value.is_null()) return std::nullopt;
  return ReadString(value, member);
}

FilterStage ReadStage(const Json& object) {
  if (!object.is_object()) Reject("a stage must be a JSON object");
  FilterStage stage;
  // The library's default object type iterates in sorted key order, not file order. If both
  // "pattern" and "count" have a wrong type, the message is about "count".
  for (const auto& [name, value] : object.items()) {
    if (name == "kind") {
      stage.kind =
          ReadEnum<FilterStageKind>(value, "kind", domain::filters::FilterStageKindFromName);
    } else if (name == "pattern") {
      stage.pattern = ReadOptionalString(value, "pattern");
    } else if (name == "replacement") {
      stage.replacement = ReadOptionalString(value, "replacement");
    } else if (name == "guard") {
      stage.guard = ReadOptionalString(value, "guard");
    } else if (name == "transformId") {
      stage.transform_id = ReadOptionalString(value, "transformId");
    } else if (name == "count") {
      if (value.is_null()) {
        stage.count = std::nullopt;
      } else {
        // Only the 32-bit range is checked here; zero and negative counts are accepted and reach
        // the stage unchanged.
        const auto count = AsInt32(value);
        if (!count) Reject("\"count\" must be a 32-bit integer");
        stage.count = *count;
      }
    }
  }
  return stage;
}

FilterDefinition ReadDefinition(const Json& object) {
  if (!object.is_object()) Reject("a filter document must be a JSON object");
  FilterDefinition definition;
  for (const auto& [name, value] : object.items()) {
    if (name == "id") {
      // Unlike "matchCommand", "id" and "description" do not accept null: leaving them out keeps
      // the default, while null rejects the document.
      definition.id = ReadString(value, "id");
    } else if (name == "description") {
      definition.description = ReadString(value, "description");
    } else if (name == "appliesTo") {
      if (!value.is_array()) Reject("\"appliesTo\" must be an array of strings");
      // The array replaces any default entries instead of adding to them, so an empty array leaves
      // the list empty.
      definition.applies_to.clear();
      for (const auto& item : value) definition.applies_to.push_back(ReadString(item, "appliesTo"));
    } else if (name == "matchCommand") {
      definition.match_command = ReadOptionalString(value, "matchCommand");
    } else if (name == "scope") {
      definition.scope =
          ReadEnum<FilterScope>(value, "scope", domain::filters::FilterScopeFromName);
    } else if (name == "mergeStderr") {
      // Nothing is converted to a boolean: 0, 1 and "true" are all refused.
      if (!value.is_boolean()) Reject("\"mergeStderr\" must be true or false");
      definition.merge_stderr = value.get<bool>();
    } else if (name == "stages") {
      if (!value.is_array()) Reject("\"stages\" must be an array of stage objects");
      definition.stages.clear();
      for (const auto& item : value) definition.stages.push_back(ReadStage(item));
    }
  }
  return definition;
}

}  // namespace

common::Result<std::optional<FilterDefinition>> FilterJsonContext::Read(std::string_view json) {
  using ResultType = common::Result<std::optional<FilterDefinition>>;
  // Comments stay refused (the parser's default); a syntax error surfaces as
  // a discarded value rather than an exception.
  const Json document = Json::parse(json.begin(), json.end(), nullptr,
                                    /*allow_exceptions=*/false, /*ignore_comments=*/false);
  // This must precede the null test and the read, since a discarded value holds no document. Empty
  // input ends here too.
  if (document.is_discarded()) {
    return ResultType::Fail(common::Error("INVALID_FILTER_DOCUMENT", "not a valid JSON document"));
  }
  if (document.is_null()) return ResultType::Ok(std::nullopt);
  try {
    return ResultType::Ok(ReadDefinition(document));
  } catch (const FormatError& error) {
    return ResultType::Fail(common::Error("INVALID_FILTER_DOCUMENT", error.message));
  }
}

}  // namespace drov::infrastructure::filters

#include "infrastructure/config/config_value_types.h"

#include <optional>
#include <string>
#include <string_view>

#include "common/number_format.h"
#include "common/text.h"
#include "domain/config/log_level.h"

namespace drov::infrastructure::config {
namespace {

enum class KeyType { kSwitch, kText, kLogLevel, kTextList };

struct KnownKey {
  std::string_view name;
  KeyType type;
};

// The keys DrovConfig binds (drov_config_binder.cc), with the type each takes.
constexpr KnownKey kKnownKeys[] = {
    {"enabled", KeyType::kSwitch},
    {"storage_path", KeyType::kText},
    {"exclude_commands", KeyType::kTextList},
    {"generic_wrapper_enabled", KeyType::kSwitch},
    {"show_compression_metadata", KeyType::kSwitch},
    {"log_level", KeyType::kLogLevel},
    {"update_check_enabled", KeyType::kSwitch},
    {"update_channel", KeyType::kText},
    {"release_repository", KeyType::kText},
};

const KnownKey* FindKey(std::string_view name) {
  for (const KnownKey& key : kKnownKeys) {
    if (common::EqualsIgnoreCaseAscii(name, key.name)) return &key;
  }
  return nullptr;
}

std::string_view Expected(KeyType type) {
  switch (type) {
    case KeyType::kSwitch:
      return "true or false";
    case KeyType::kText:
      return "a string";
    case KeyType::kLogLevel:
      return "a level name (Trace, Debug, Information, Warning, Error, Critical, None) or a whole number";
    case KeyType::kTextList:
      return "a list of strings";
  }
  return "";
}

bool IsSwitchText(std::string_view text) {
  text = common::Trim(text);
  return common::EqualsIgnoreCaseAscii(text, "true") || common::EqualsIgnoreCaseAscii(text, "false");
}

bool IsLogLevelText(std::string_view text) {
  return common::ParseInt32(text).has_value() ||
         domain::config::LogLevelFromName(common::Trim(text)).has_value();
}

/// Whether a value written as `kind` suits a key of `type` on its own.
bool Suits(KeyType type, const ConfigEntry& entry) {
  if (entry.kind == ConfigValueKind::kNull) return true;
  switch (type) {
    case KeyType::kSwitch:
      return entry.kind == ConfigValueKind::kBoolean ||
             (entry.kind == ConfigValueKind::kText && IsSwitchText(*entry.value));
    case KeyType::kText:
      return entry.kind == ConfigValueKind::kText;
    case KeyType::kLogLevel:
      return (entry.kind == ConfigValueKind::kText || entry.kind == ConfigValueKind::kNumber) &&
             IsLogLevelText(*entry.value);
    case KeyType::kTextList:
      return entry.kind == ConfigValueKind::kEmptyList;
  }
  return false;
}

/// What a value was, in the words of an error message.
std::string Describe(const ConfigEntry& entry) {
  switch (entry.kind) {
    case ConfigValueKind::kText:
      return "\"" + *entry.value + "\"";
    case ConfigValueKind::kNumber:
      return *entry.value;
    case ConfigValueKind::kBoolean:
      return common::EqualsIgnoreCaseAscii(*entry.value, "true") ? "true" : "false";
    case ConfigValueKind::kNull:
      return "null";
    case ConfigValueKind::kEmptyList:
      return "a list";
    case ConfigValueKind::kEmptyObject:
      return "an object";
  }
  return "";
}

bool IsIndex(std::string_view segment) {
  return !segment.empty() && segment.find_first_not_of("0123456789") == std::string_view::npos;
}

/// What a key whose setting has child keys holds: a list when the first
/// child is an index, an object otherwise.
std::string DescribeContainer(std::string_view children) {
  return IsIndex(children.substr(0, children.find(':'))) ? "a list" : "an object";
}

/// Names a key as its source spells it: `"enabled"` in a file, the variable
/// DROV_ENABLED in the environment (`:` there is written `__`).
std::string Name(std::string_view key, ConfigSourceKind source) {
  if (source == ConfigSourceKind::kFile) return "\"" + std::string(key) + "\"";
  std::string name = "DROV_";
  for (char c : key) {
    if (c == ':') {
      name += "__";
    } else {
      name += c;
    }
  }
  return name;
}

std::string ItemName(std::string_view list, std::string_view index, ConfigSourceKind source) {
  if (source == ConfigSourceKind::kFile) return "item " + std::string(index) + " of " + Name(list, source);
  return Name(std::string(list) + ":" + std::string(index), source);
}

[[noreturn]] void Refuse(const std::string& name, std::string_view expected, const std::string& found) {
  throw ConfigFormatError(name + " must be " + std::string(expected) + ", not " + found);
}

// Every run loads the configuration: a name is built only for an error.
void CheckEntry(const KnownKey& key, std::string_view head, std::string_view children, const ConfigEntry& entry,
                ConfigSourceKind source) {
  if (children.empty()) {
    if (Suits(key.type, entry)) return;
    const std::string name = Name(head, source);
    if (key.type == KeyType::kTextList && source == ConfigSourceKind::kEnvironment) {
      // A variable holds one text; a list is set item by item.
      Refuse(name, "a list of strings, one item per variable (" + name + "__0, " + name + "__1, …)",
             Describe(entry));
    }
    Refuse(name, Expected(key.type), Describe(entry));
  }
  if (key.type != KeyType::kTextList) Refuse(Name(head, source), Expected(key.type), DescribeContainer(children));
  const std::size_t colon = children.find(':');
  const std::string_view index = children.substr(0, colon);
  if (!IsIndex(index)) Refuse(Name(head, source), Expected(key.type), "an object");
  if (colon != std::string_view::npos) {
    Refuse(ItemName(head, index, source), "a string", DescribeContainer(children.substr(colon + 1)));
  }
  if (entry.kind != ConfigValueKind::kText) Refuse(ItemName(head, index, source), "a string", Describe(entry));
}

}  // namespace

void CheckConfigValueTypes(const ConfigLayer& layer, ConfigSourceKind source) {
  for (const ConfigEntry& entry : layer) {
    const std::string_view key = entry.key;
    const std::size_t colon = key.find(':');
    const std::string_view head = key.substr(0, colon);
    const KnownKey* known = FindKey(head);
    if (known == nullptr) continue;
    // A variable set to nothing (`DROV_ENABLED= drov …`) unsets its key.
    if (source == ConfigSourceKind::kEnvironment && (!entry.value || common::Trim(*entry.value).empty())) continue;
    CheckEntry(*known, head, colon == std::string_view::npos ? std::string_view() : key.substr(colon + 1), entry,
               source);
  }
}

}  // namespace drov::infrastructure::config

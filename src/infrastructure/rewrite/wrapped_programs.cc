#include "infrastructure/rewrite/wrapped_programs.h"

#include <algorithm>
#include <cstddef>

namespace drov::infrastructure::rewrite {

namespace {

using Words = std::vector<std::string_view>;

bool IsDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsNumber(std::string_view text) {
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
  return IsDigits(text);
}

const OptionRule* FindOption(const CommandRules& rules, std::string_view name) {
  for (const OptionRule& option : rules.options) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

bool IsShortName(std::string_view name) {
  return name.size() == 2 && name[0] == '-' && name[1] != '-';
}

/// Reads one command's arguments under its rules, collecting what must be
/// judged as a path. Every method returns false at the first word the rules
/// do not allow.
class ArgumentReader {
 public:
  ArgumentReader(const CommandRules& rules, const Words& arguments, std::size_t first)
      : rules_(rules), arguments_(arguments), at_(first) {}

  std::optional<Words> Read() {
    bool options_ended = false;
    while (at_ < arguments_.size()) {
      const std::string_view word = arguments_[at_++];
      bool fits = true;
      if (options_ended || word == "-" || !word.starts_with('-')) {
        fits = Operand(word);
      } else if (word == "--") {
        fits = rules_.double_dash;
        options_ended = true;
      } else if (rules_.counts && IsDigits(word.substr(1))) {
        fits = true;
      } else if (rules_.syntax == OptionSyntax::kGetopt && !word.starts_with("--")) {
        fits = ShortOptions(word.substr(1));
      } else {
        fits = OptionWord(word);
      }
      if (!fits) return std::nullopt;
    }
    return std::move(paths_);
  }

 private:
  bool Operand(std::string_view word) {
    if (rules_.assignments && word.find('=') != std::string_view::npos) return false;
    if (!rules_.operands.empty()) {
      return std::find(rules_.operands.begin(), rules_.operands.end(), word) !=
             rules_.operands.end();
    }
    if (word != "-") paths_.push_back(word);  // `-` is standard input
    return true;
  }

  // A value of `option`; `glued` when it stood in the option's own word.
  bool Value(const OptionRule& option, std::string_view value, bool glued) {
    switch (option.value) {
      case ValueKind::kNone:
        return false;
      case ValueKind::kPath:
        if (glued) return false;
        paths_.push_back(value);
        return true;
      case ValueKind::kPattern:
        paths_.push_back(value);
        return true;
      case ValueKind::kNumber:
        return IsNumber(value);
      case ValueKind::kWord:
        return std::find(option.words.begin(), option.words.end(), value) != option.words.end();
    }
    return false;
  }

  // The value in the next word, which a required value always takes.
  bool NextValue(const OptionRule& option) {
    if (option.optional || at_ >= arguments_.size()) return false;
    return Value(option, arguments_[at_++], /*glued=*/false);
  }

  // One word of getopt short options: `-la`, `-n5`, `-n`.
  bool ShortOptions(std::string_view letters) {
    for (std::size_t i = 0; i < letters.size(); ++i) {
      const char name[2] = {'-', letters[i]};
      const OptionRule* option = FindOption(rules_, std::string_view(name, 2));
      if (option == nullptr) return false;
      if (option->value == ValueKind::kNone) continue;
      const std::string_view rest = letters.substr(i + 1);
      if (!rest.empty()) return Value(*option, rest, /*glued=*/true);
      return option->optional || NextValue(*option);
    }
    return true;
  }

  // An option that is a word of its own: `--name`, `--name=value`,
  // `--name value`, and with kWords also `-name …` and `-Xvalue`.
  bool OptionWord(std::string_view word) {
    if (const OptionRule* option = FindOption(rules_, word)) {
      if (option->value == ValueKind::kNone || option->optional) return true;
      return NextValue(*option);
    }
    const std::size_t equals = word.find('=');
    if (equals != std::string_view::npos) {
      const OptionRule* option = FindOption(rules_, word.substr(0, equals));
      return option != nullptr && Value(*option, word.substr(equals + 1), /*glued=*/false);
    }
    if (rules_.syntax == OptionSyntax::kWords && word.size() > 2) {
      const OptionRule* option = FindOption(rules_, word.substr(0, 2));
      if (option != nullptr && IsShortName(option->name))
        return Value(*option, word.substr(2), /*glued=*/true);
    }
    return false;
  }

  const CommandRules& rules_;
  const Words& arguments_;
  std::size_t at_;
  Words paths_;
};

// How many arguments the form's subcommand takes up, or none when they do
// not begin with it.
std::optional<std::size_t> SubcommandLength(std::string_view subcommand, const Words& arguments) {
  std::size_t used = 0;
  while (!subcommand.empty()) {
    const std::size_t blank = subcommand.find(' ');
    if (used >= arguments.size() || arguments[used] != subcommand.substr(0, blank))
      return std::nullopt;
    ++used;
    subcommand =
        blank == std::string_view::npos ? std::string_view() : subcommand.substr(blank + 1);
  }
  return used;
}

}  // namespace

std::optional<Words> ReadArguments(const WrappedProgram& program, const Words& arguments) {
  for (const CommandForm& form : program.forms) {
    const std::optional<std::size_t> used = SubcommandLength(form.subcommand, arguments);
    if (used) return ArgumentReader(form.rules, arguments, *used).Read();
  }
  return std::nullopt;
}

}  // namespace drov::infrastructure::rewrite

#include "cli/command_line/parser.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>

namespace drov::cli {
namespace {

bool IsHelp(const std::string& token) {
  return std::find(kHelpAliases.begin(), kHelpAliases.end(), token) != kHelpAliases.end();
}

/// The options a token may name while `path` is selected: the selected
/// command's own. An ancestor's options are read only before its subcommand
/// is named, so `drov doctor -c x` is an error and not a run.
std::vector<const Option*> VisibleOptions(const std::vector<const Command*>& path) {
  std::vector<const Option*> visible;
  for (const auto& option : path.back()->options()) visible.push_back(&option);
  return visible;
}

const Option* FindOption(const std::vector<const Option*>& visible, const std::string& alias) {
  for (const Option* option : visible) {
    for (const auto& a : option->aliases) {
      if (a == alias) return option;
    }
  }
  return nullptr;
}

bool IsInt32(const std::string& text) {
  int value = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (first != last && *first == '+') ++first;
  auto [ptr, ec] = std::from_chars(first, last, value);
  return ec == std::errc() && ptr == last && first != last;
}

// Edit distance where swapping two neighbouring letters costs one edit, the
// most common typo ("gti" for "git").
size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

/// The value of a Boolean option in canonical form, when `text` is one.
std::optional<std::string> BooleanText(const std::string& text) {
  std::string lower;
  for (char c : text) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  if (lower == "true" || lower == "false") return lower;
  return std::nullopt;
}

std::string StripDashes(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == '-' || s[i] == '/')) ++i;
  return s.substr(i);
}

// "Did you mean 'doctor'?", or with more: "'a', 'b' or 'c'"; empty for none.
std::string DidYouMean(const std::vector<std::string>& names) {
  if (names.empty()) return {};
  std::string text = "Did you mean ";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
    text += "'" + names[i] + "'";
  }
  return text + "?";
}

class Parser {
 public:
  Parser(const Command& root, const std::vector<std::string>& tokens) : tokens_(tokens) {
    outcome_.path.push_back(&root);
  }

  ParseOutcome Run() {
    for (index_ = 0; index_ < tokens_.size(); ++index_) Step(tokens_[index_]);
    Validate();
    return std::move(outcome_);
  }

 private:
  const Command& Current() const { return *outcome_.path.back(); }

  void Step(const std::string& token) {
    auto visible = VisibleOptions(outcome_.path);
    if (Current().pass_through() && arguments_taken_ > 0) {
      // After the first word everything belongs to the wrapped program, its
      // "--" and options named like Drov's included.
      TakeArgument(token);
      return;
    }
    if (!end_of_options_ && !Current().pass_through() && token == "--") {
      end_of_options_ = true;
      return;
    }
    if (!end_of_options_) {
      if (IsHelp(token)) {
        outcome_.help_requested = true;
        return;
      }
      if (outcome_.path.size() == 1 && token == kVersionAlias) {
        outcome_.version_requested = true;
        return;
      }
      if (const Option* option = FindOption(visible, token)) {
        TakeOption(*option, token);
        return;
      }
      if (TakeInlineValue(token, visible)) return;
      if (arguments_taken_ == 0) {
        if (const Command* sub = Current().FindSubcommand(token)) {
          outcome_.path.push_back(sub);
          return;
        }
      }
    }
    TakeArgument(token);
  }

  // "--name=value" and "--name:value" for options that take values.
  bool TakeInlineValue(const std::string& token, const std::vector<const Option*>& visible) {
    if (token.size() < 3 || token[0] != '-') return false;
    size_t sep = token.find_first_of("=:");
    if (sep == std::string::npos) return false;
    const Option* option = FindOption(visible, token.substr(0, sep));
    if (option == nullptr) return false;
    std::string value = token.substr(sep + 1);
    switch (option->arity) {
      case OptionArity::kOne:
      case OptionArity::kMany:
        AddValue(*option, value);
        return true;
      case OptionArity::kOptionalBool:
        if (auto boolean = BooleanText(value)) {
          outcome_.result.AddOption(option->Name(), *boolean);
        } else {
          Fail("Cannot parse argument '" + value + "' for option '" + option->Name() +
               "': true or false is expected.");
        }
        return true;
      case OptionArity::kFlag:
      case OptionArity::kRest:
        return false;
    }
    return false;
  }

  // Whether `token` would be read as something other than a value: an
  // option of the selected command, a help request or the end of options.
  bool EndsValues(const std::string& token) const {
    if (token == "--" || IsHelp(token)) return true;
    auto visible = VisibleOptions(outcome_.path);
    if (FindOption(visible, token) != nullptr) return true;
    size_t sep = token.find_first_of("=:");
    return token.size() > 2 && token[0] == '-' && sep != std::string::npos &&
           FindOption(visible, token.substr(0, sep)) != nullptr;
  }

  void TakeOption(const Option& option, const std::string& alias) {
    switch (option.arity) {
      case OptionArity::kFlag:
        outcome_.result.AddOption(option.Name(), std::nullopt);
        return;
      case OptionArity::kOne:
        if (index_ + 1 >= tokens_.size()) {
          Fail("Required argument missing for option: '" + alias + "'.");
          outcome_.result.AddOption(option.Name(), std::nullopt);
          return;
        }
        AddValue(option, tokens_[++index_]);
        return;
      case OptionArity::kOptionalBool:
        if (index_ + 1 < tokens_.size()) {
          if (auto boolean = BooleanText(tokens_[index_ + 1])) {
            ++index_;
            outcome_.result.AddOption(option.Name(), *boolean);
            return;
          }
        }
        outcome_.result.AddOption(option.Name(), std::nullopt);
        return;
      case OptionArity::kMany:
        outcome_.result.AddOption(option.Name(), std::nullopt);
        while (index_ + 1 < tokens_.size() && !EndsValues(tokens_[index_ + 1])) {
          AddValue(option, tokens_[++index_]);
        }
        return;
      case OptionArity::kRest:
        // The words of a program to run: its own options (`sh -c …`) belong
        // to it, so nothing after this option is read as ours.
        outcome_.result.AddOption(option.Name(), std::nullopt);
        while (index_ + 1 < tokens_.size()) outcome_.result.AddOption(option.Name(), tokens_[++index_]);
        return;
    }
  }

  void AddValue(const Option& option, const std::string& value) {
    if (option.int32_value && !IsInt32(value)) {
      Fail("Cannot parse argument '" + value + "' for option '" + option.Name() +
           "': a whole number is expected.");
    }
    outcome_.result.AddOption(option.Name(), value);
  }

  void TakeArgument(const std::string& token) {
    const auto& arguments = Current().arguments();
    while (argument_slot_ < arguments.size() &&
           slot_count_ >= arguments[argument_slot_].max_count) {
      ++argument_slot_;
      slot_count_ = 0;
    }
    if (argument_slot_ >= arguments.size()) {
      unmatched_.push_back(token);
      return;
    }
    outcome_.result.AddArgument(arguments[argument_slot_].name, token);
    ++slot_count_;
    ++arguments_taken_;
  }

  void Validate() {
    const Command& command = Current();
    // The first word not understood is the mistake; the words after it are
    // most likely its own (`drov confg show`), so they are not flagged too.
    if (!unmatched_.empty()) {
      const std::string& token = unmatched_.front();
      std::vector<std::string> candidates;
      if (token.starts_with("-")) {
        for (const Option* option : VisibleOptions(outcome_.path)) {
          for (const auto& alias : option->aliases) candidates.push_back(alias);
        }
        if (outcome_.path.size() == 1) candidates.emplace_back(kVersionAlias);
        candidates.emplace_back("--help");
      } else if (arguments_taken_ == 0) {
        for (const auto& sub : command.subcommands()) candidates.push_back(sub.name());
      }
      Fail("Unrecognized command or argument '" + token + "'.");
      if (std::string offer = DidYouMean(SuggestTypoCorrections(token, candidates)); !offer.empty()) {
        outcome_.error_lines.push_back(std::move(offer));
      }
      outcome_.unrecognized = true;
      // What the command still lacks follows from the mistake: not listed.
      return;
    }
    if (outcome_.help_requested || outcome_.version_requested) return;
    for (const auto& argument : command.arguments()) {
      if (argument.min_count > 0 && outcome_.result.Arguments(argument.name).empty()) {
        Fail("Required argument missing for command: '" + command.name() + "'.");
      }
    }
    for (const Option* option : VisibleOptions(outcome_.path)) {
      if (option->required && !outcome_.result.Has(option->Name())) {
        Fail("Option '" + option->Name() + "' is required.");
      }
    }
    if (!command.action() && !command.subcommands().empty()) {
      Fail("Required command was not provided.");
    }
  }

  void Fail(std::string message) {
    outcome_.error_lines.push_back(std::move(message));
    outcome_.has_errors = true;
  }

  const std::vector<std::string>& tokens_;
  ParseOutcome outcome_;
  size_t index_ = 0;
  size_t argument_slot_ = 0;
  int slot_count_ = 0;
  int arguments_taken_ = 0;
  bool end_of_options_ = false;
  std::vector<std::string> unmatched_;
};

}  // namespace

ParseOutcome Parse(const Command& root, const std::vector<std::string>& tokens) {
  return Parser(root, tokens).Run();
}

std::vector<std::string> SuggestTypoCorrections(const std::string& token,
                                                const std::vector<std::string>& candidates) {
  std::string bare = StripDashes(token);
  if (bare.empty()) return {};
  struct Scored {
    size_t distance;
    size_t order;
    std::string name;
  };
  std::vector<Scored> scored;
  // Every other one-letter name is one edit away from a one-letter token, so
  // `-V` would be offered `-c`: a single letter is matched only as written.
  size_t limit = bare.size() == 1 ? 0 : std::max<size_t>(1, (bare.size() + 2) / 3);
  for (size_t i = 0; i < candidates.size(); ++i) {
    std::string candidate = StripDashes(candidates[i]);
    if (candidate.empty() || candidates[i] == token) continue;
    size_t distance = EditDistance(bare, candidate);
    bool prefix = candidate.rfind(bare, 0) == 0 && bare.size() >= 2;
    if (distance <= limit || prefix) scored.push_back({prefix ? 0 : distance, i, candidates[i]});
  }
  std::stable_sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) {
    return a.distance != b.distance ? a.distance < b.distance : a.order < b.order;
  });
  std::vector<std::string> out;
  for (const auto& s : scored) {
    // `doctr` is one edit from doctor and two from docker: only doctor.
    if (s.distance != scored.front().distance) break;
    if (std::find(out.begin(), out.end(), s.name) != out.end()) continue;
    out.push_back(s.name);
    if (out.size() == 3) break;
  }
  return out;
}

}  // namespace drov::cli

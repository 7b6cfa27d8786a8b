#include "cli/command_line/command.h"

namespace drov::cli {

std::optional<std::string> ParseResult::Value(const std::string& option_name) const {
  auto it = options_.find(option_name);
  if (it == options_.end() || it->second.empty()) return std::nullopt;
  return it->second.back();
}

bool ParseResult::Flag(const std::string& option_name) const {
  if (!Has(option_name)) return false;
  auto value = Value(option_name);
  return !value || *value == "true";
}

std::vector<std::string> ParseResult::Values(const std::string& option_name) const {
  auto it = options_.find(option_name);
  return it == options_.end() ? std::vector<std::string>{} : it->second;
}

const std::vector<std::string>& ParseResult::Arguments(const std::string& argument_name) const {
  static const std::vector<std::string> kNone;
  auto it = arguments_.find(argument_name);
  return it == arguments_.end() ? kNone : it->second;
}

std::string ParseResult::Argument(const std::string& argument_name) const {
  const auto& values = Arguments(argument_name);
  return values.empty() ? std::string() : values.front();
}

void ParseResult::AddOption(const std::string& name, std::optional<std::string> value) {
  auto& values = options_[name];
  if (value) values.push_back(std::move(*value));
}

void ParseResult::AddArgument(const std::string& name, std::string value) {
  arguments_[name].push_back(std::move(value));
}

Command& Command::AddOption(Option option) {
  options_.push_back(std::move(option));
  return *this;
}

Command& Command::AddArgument(Argument argument) {
  arguments_.push_back(std::move(argument));
  return *this;
}

Subcommand::Subcommand(Command command)
    : name_(command.name()),
      description_(command.description()),
      built_(std::make_shared<const Command>(std::move(command))) {}

Subcommand::Subcommand(std::string name, std::string description, std::function<Command()> build)
    : name_(std::move(name)), description_(std::move(description)), build_(std::move(build)) {}

const Command& Subcommand::Get() const {
  if (!built_) built_ = std::make_shared<const Command>(build_());
  return *built_;
}

Command& Command::AddSubcommand(Command command) {
  subcommands_.emplace_back(std::move(command));
  return *this;
}

Command& Command::AddSubcommand(std::string name, std::string description,
                                std::function<Command()> build) {
  subcommands_.emplace_back(std::move(name), std::move(description), std::move(build));
  return *this;
}

Command& Command::SetAction(Action action) {
  action_ = std::move(action);
  return *this;
}

Command& Command::SetPassThrough(bool pass_through) {
  pass_through_ = pass_through;
  return *this;
}

const Command* Command::FindSubcommand(const std::string& name) const {
  for (const auto& sub : subcommands_) {
    if (sub.name() == name) return &sub.Get();
  }
  return nullptr;
}

}  // namespace drov::cli

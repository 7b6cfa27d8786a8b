#include "cli/command_line/help.h"

#include <algorithm>
#include <utility>

#include "cli/command_line/parser.h"

namespace drov::cli {
namespace {

using Row = std::pair<std::string, std::string>;

std::string ArgumentUsage(const Argument& argument) {
  std::string text = "<" + argument.name + ">";
  if (argument.max_count > 1) text += "...";
  if (argument.min_count == 0) text = "[" + text + "]";
  return text;
}

std::string OptionLabel(const Option& option) {
  std::string label;
  for (const auto& alias : option.aliases) {
    if (!label.empty()) label += ", ";
    label += alias;
  }
  if (option.arity != OptionArity::kFlag && option.arity != OptionArity::kOptionalBool) label += " <" + option.value_name + ">";
  return label;
}

// Display width in code points, so the em dash and other non-ASCII text line up.
size_t Width(const std::string& s) {
  return static_cast<size_t>(
      std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

void AppendSection(std::string& out, const char* title, const std::vector<Row>& rows) {
  if (rows.empty()) return;
  size_t width = 0;
  for (const auto& row : rows) width = std::max(width, Width(row.first));
  out += "\n";
  out += title;
  out += ":\n";
  for (const auto& [label, description] : rows) {
    out += "  " + label;
    if (!description.empty()) {
      out += std::string(width - Width(label) + 2, ' ');
      out += description;
    }
    out += "\n";
  }
}

}  // namespace

std::string RenderHelp(const std::vector<const Command*>& path) {
  const Command& command = *path.back();
  std::string out;
  if (!command.description().empty()) {
    out += "Description:\n  " + command.description() + "\n";
  }

  std::string usage;
  for (const Command* c : path) usage += (usage.empty() ? "" : " ") + c->name();
  for (const auto& argument : command.arguments()) usage += " " + ArgumentUsage(argument);
  if (!command.subcommands().empty()) usage += " [command]";
  usage += " [options]";
  if (!out.empty()) out += "\n";
  out += "Usage:\n  " + usage + "\n";

  std::vector<Row> arguments;
  for (const auto& argument : command.arguments()) {
    arguments.emplace_back("<" + argument.name + ">", argument.description);
  }
  AppendSection(out, "Arguments", arguments);

  std::vector<Row> options;
  for (const auto& option : command.options()) {
    options.emplace_back(OptionLabel(option), option.description);
  }
  if (path.size() == 1) options.emplace_back(kVersionAlias, "Show version information");
  options.emplace_back("-?, -h, --help", "Show help and usage information");
  AppendSection(out, "Options", options);

  std::vector<Row> commands;
  for (const auto& sub : command.subcommands()) {
    commands.emplace_back(sub.name(), sub.description());
  }
  AppendSection(out, "Commands", commands);
  out += "\n";
  return out;
}

}  // namespace drov::cli

#ifndef DROV_CLI_COMMAND_LINE_COMMAND_H_
#define DROV_CLI_COMMAND_LINE_COMMAND_H_

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace drov::cli {

/// How many values an option takes.
enum class OptionArity {
  kFlag,        // no value: present or not
  kOne,         // exactly one value, the next token
  kRest,        // every following token, verbatim
  kOptionalBool,  // a flag that may be followed by an explicit "true" or "false"
  kMany,        // zero or more values up to the next option; repeatable
};

/// A named option of a command. Aliases are exact ("-c", "--timeout-ms").
struct Option {
  std::vector<std::string> aliases;
  std::string description;
  std::string value_name;  // shown in help as <value_name>
  OptionArity arity = OptionArity::kFlag;
  bool int32_value = false;  // the value must parse as a 32-bit signed integer
  bool required = false;

  const std::string& Name() const { return aliases.back(); }
};

/// A positional argument. `max_count` 1 means a single value.
struct Argument {
  std::string name;
  std::string description;
  int min_count = 1;
  int max_count = 1;
};

/// What the parser found for one invocation: option values by the option's
/// name (its last alias) and argument values by argument name.
class ParseResult {
 public:
  bool Has(const std::string& option_name) const { return options_.count(option_name) > 0; }
  /// A kOptionalBool option: false when absent, true when given alone,
  /// else its explicit value.
  bool Flag(const std::string& option_name) const;
  /// The last value given for the option, if any.
  std::optional<std::string> Value(const std::string& option_name) const;
  /// Every value given for the option, in order.
  std::vector<std::string> Values(const std::string& option_name) const;
  /// The values of an argument (empty when none were given).
  const std::vector<std::string>& Arguments(const std::string& argument_name) const;
  /// The single value of an argument, or empty.
  std::string Argument(const std::string& argument_name) const;

  void AddOption(const std::string& name, std::optional<std::string> value);
  void AddArgument(const std::string& name, std::string value);

 private:
  std::map<std::string, std::vector<std::string>> options_;
  std::map<std::string, std::vector<std::string>> arguments_;
};

/// What an action receives besides the parse result: the cancellation token
/// wired to Ctrl+C and termination requests. Asking for the token is what
/// installs that wiring, so actions that never ask leave the signals alone.
class InvocationContext {
 public:
  virtual ~InvocationContext() = default;
  virtual std::stop_token StopToken() = 0;
  /// A token that SIGINT, SIGTERM and SIGHUP trigger once the action first
  /// waits (common::BeforeBlockingWait, common::BeforePollingWait); before
  /// that they end the process as they would any program. For a short action
  /// that seldom waits: it then starts no signal watcher, and a wait that
  /// polls (a child's run) hears them through a descriptor instead.
  virtual std::stop_token StopTokenFromFirstWait() { return StopToken(); }
};

using Action = std::function<int(const ParseResult&, InvocationContext&)>;

class Command;

/// A subcommand as its parent knows it: name and description at once, the
/// command itself (options, arguments, the services its action reaches)
/// built on first use. An invocation thus builds only the command it runs,
/// while help and typo suggestions still see every name.
class Subcommand {
 public:
  /// A command built already.
  explicit Subcommand(Command command);
  /// A command `build` makes when first asked for; it must carry this name
  /// and description.
  Subcommand(std::string name, std::string description, std::function<Command()> build);

  const std::string& name() const { return name_; }
  const std::string& description() const { return description_; }
  /// The command, built on the first call.
  const Command& Get() const;

 private:
  std::string name_;
  std::string description_;
  std::function<Command()> build_;
  mutable std::shared_ptr<const Command> built_;
};

/// A node of the command tree: name, description, options, arguments,
/// subcommands (help lists them in the order they were added) and an action.
class Command {
 public:
  Command(std::string name, std::string description)
      : name_(std::move(name)), description_(std::move(description)) {}

  Command& AddOption(Option option);
  Command& AddArgument(Argument argument);
  Command& AddSubcommand(Command command);
  /// Adds a subcommand that `build` makes only when an invocation selects
  /// it (or asks for its help); see Subcommand.
  Command& AddSubcommand(std::string name, std::string description, std::function<Command()> build);
  Command& SetAction(Action action);
  /// Every token after the command's first argument goes to its arguments
  /// verbatim (tool wrappers hand them to another program): before it, the
  /// command's own options and a help request are still read, so
  /// `drov git --timeout-ms 5 status` gives Drov the time-out and
  /// `drov git status --timeout-ms 5` hands it to git.
  Command& SetPassThrough(bool pass_through);

  const std::string& name() const { return name_; }
  const std::string& description() const { return description_; }
  const std::vector<Option>& options() const { return options_; }
  const std::vector<Argument>& arguments() const { return arguments_; }
  const std::vector<Subcommand>& subcommands() const { return subcommands_; }
  const Action& action() const { return action_; }
  bool pass_through() const { return pass_through_; }

  /// The subcommand of that name, built if need be, or null.
  const Command* FindSubcommand(const std::string& name) const;

 private:
  std::string name_;
  std::string description_;
  std::vector<Option> options_;
  std::vector<Argument> arguments_;
  std::vector<Subcommand> subcommands_;
  Action action_;
  bool pass_through_ = false;
};

}  // namespace drov::cli

#endif  // DROV_CLI_COMMAND_LINE_COMMAND_H_

#include "infrastructure/rewrite/wrapped_programs.h"

#include <array>
#include <optional>

namespace drov::infrastructure::rewrite {

namespace {

using Words = std::span<const std::string_view>;

// git: only reading subcommands, each the first word after `git`, so that no
// global option (-C, -c, --git-dir, --work-tree, --exec-path) comes first.
constexpr std::string_view kGitSubcommands[] = {"status", "diff", "log", "show", "blame",
                                               "grep", "ls-files", "shortlog"};
constexpr std::string_view kGitExcluding[] = {"--output", "--ext-diff", "-O", "--open-files-in-pager"};

// Following a file, a log or a watch never ends: a buffered run would hold
// the output the agent streams.
constexpr std::string_view kTailExcluding[] = {"-f", "-F", "--follow", "--retry"};

constexpr std::string_view kRgExcluding[] = {"--pre", "--pre-glob", "-z", "--search-zip"};
constexpr std::string_view kFindExcluding[] = {"-delete", "-exec",    "-execdir", "-ok",   "-okdir",
                                              "-fprint", "-fprint0", "-fprintf", "-fls"};
constexpr std::string_view kFdExcluding[] = {"-x", "--exec", "-X", "--exec-batch"};
// `-R` writes a listing file into every directory it descends into.
constexpr std::string_view kTreeExcluding[] = {"-o", "-R"};
// `-C` compiles a magic file and writes it beside the sources.
constexpr std::string_view kFileExcluding[] = {"-z", "-Z", "-C", "--compile", "--uncompress", "--uncompress-noreport"};
constexpr std::string_view kSortExcluding[] = {"-o", "--output", "--compress-program"};

constexpr std::string_view kMakeExcluding[] = {"--eval", "-E"};
constexpr std::string_view kCmakeSubcommands[] = {"--build"};
constexpr std::string_view kCtestExcluding[] = {"-S", "-SP", "-SR", "-D", "-T", "-M",
                                               "--script", "--script-new-process", "--dashboard",
                                               "--build-and-test"};
constexpr std::string_view kNinjaExcluding[] = {"-t"};

constexpr std::string_view kCargoSubcommands[] = {"build", "check", "test", "clippy", "doc", "bench", "tree"};
constexpr std::string_view kCargoExcluding[] = {"--fix", "--config", "-Z", "--open"};
constexpr std::string_view kGoSubcommands[] = {"build", "test", "vet", "list"};
// Go reads its flags with one dash or two.
constexpr std::string_view kGoExcluding[] = {"-exec", "-toolexec", "-vettool", "--exec", "--toolexec", "--vettool"};
constexpr std::string_view kDotnetSubcommands[] = {"build", "test"};
constexpr std::string_view kMavenSubcommands[] = {"validate", "compile", "test-compile", "test", "package", "verify"};
constexpr std::string_view kGradleSubcommands[] = {"build", "test", "check", "assemble"};

constexpr std::string_view kNpmSubcommands[] = {"test", "t", "run", "run-script", "ls", "list", "outdated"};
constexpr std::string_view kPnpmSubcommands[] = {"test", "t", "run", "ls", "list", "outdated"};
constexpr std::string_view kYarnSubcommands[] = {"test", "run", "list", "outdated", "why"};
constexpr std::string_view kPackageManagerExcluding[] = {"--script-shell"};

constexpr std::string_view kTscExcluding[] = {"--watch", "-w"};
constexpr std::string_view kEslintExcluding[] = {"--fix", "-o", "--output-file"};
constexpr std::string_view kPrettierExcluding[] = {"--write", "-w"};
constexpr std::string_view kJestExcluding[] = {"--watch", "--watchAll", "-u", "--updateSnapshot"};
constexpr std::string_view kVitestExcluding[] = {"--watch", "-w", "-u", "--update"};
constexpr std::string_view kMochaExcluding[] = {"--watch", "-w"};
constexpr std::string_view kPythonSubcommands[] = {"-m pytest", "-m unittest", "-m mypy"};
// pytest empties --basetemp before a run; --pdb and --trace wait for a user.
constexpr std::string_view kPytestExcluding[] = {"--basetemp", "--pdb", "--trace"};
constexpr std::string_view kRuffSubcommands[] = {"check"};
constexpr std::string_view kRuffExcluding[] = {"--fix", "--unsafe-fixes", "--add-noqa", "--watch", "-w"};
constexpr std::string_view kRubocopExcluding[] = {"-a", "-A", "-x", "--autocorrect", "--autocorrect-all",
                                                 "--auto-correct", "--auto-correct-all", "--fix-layout"};
constexpr std::string_view kGolangciSubcommands[] = {"run"};
constexpr std::string_view kGolangciExcluding[] = {"--fix"};

// A compiler may be told to run another program (a wrapper, a plugin, the
// linker's or assembler's options, another tool directory).
constexpr std::string_view kCcExcluding[] = {"-wrapper", "-fplugin", "-B",     "-specs", "--specs",
                                            "-Xclang",  "-Xlinker", "-Wl,*", "-Xassembler", "-Wa,*",
                                            "-Xpreprocessor", "-Wp,*", "-fuse-ld", "--ld-path"};
constexpr std::string_view kRustcExcluding[] = {"-C", "--codegen", "-Z"};

constexpr std::string_view kDockerSubcommands[] = {"ps", "logs", "images", "inspect", "version", "info"};
constexpr std::string_view kDockerExcluding[] = {"-f", "--follow"};
constexpr std::string_view kKubectlSubcommands[] = {"get", "describe", "logs", "top", "version",
                                                   "explain", "api-resources", "api-versions"};
constexpr std::string_view kKubectlExcluding[] = {"-w", "--watch", "--watch-only", "-f", "--follow"};

constexpr WrappedProgram kTable[] = {
    // Version control: reading subcommands only.
    {"git", kGitSubcommands, kGitExcluding, ""},
    // Reading and listing.
    {"ls", {}, {}, ""},
    {"tree", {}, kTreeExcluding, "oR"},
    {"find", {}, kFindExcluding, ""},
    {"fd", {}, kFdExcluding, ""},
    {"fdfind", {}, kFdExcluding, ""},
    {"du", {}, {}, ""},
    {"df", {}, {}, ""},
    {"ps", {}, {}, ""},
    {"stat", {}, {}, ""},
    {"file", {}, kFileExcluding, "zZC"},
    {"cat", {}, {}, ""},
    {"head", {}, {}, ""},
    {"tail", {}, kTailExcluding, "fF"},
    {"wc", {}, {}, ""},
    {"grep", {}, {}, ""},
    {"egrep", {}, {}, ""},
    {"fgrep", {}, {}, ""},
    {"rg", {}, kRgExcluding, "z"},
    {"diff", {}, {}, ""},
    {"cmp", {}, {}, ""},
    {"jq", {}, {}, ""},
    {"sort", {}, kSortExcluding, "o"},
    // Builds.
    {"make", {}, kMakeExcluding, ""},
    {"cmake", kCmakeSubcommands, {}, ""},
    {"ctest", {}, kCtestExcluding, ""},
    {"ninja", {}, kNinjaExcluding, ""},
    {"cargo", kCargoSubcommands, kCargoExcluding, ""},
    {"go", kGoSubcommands, kGoExcluding, ""},
    {"dotnet", kDotnetSubcommands, {}, ""},
    {"mvn", kMavenSubcommands, {}, ""},
    {"gradle", kGradleSubcommands, {}, ""},
    {"npm", kNpmSubcommands, kPackageManagerExcluding, ""},
    {"pnpm", kPnpmSubcommands, kPackageManagerExcluding, ""},
    {"yarn", kYarnSubcommands, kPackageManagerExcluding, ""},
    // Compilers.
    {"tsc", {}, kTscExcluding, ""},
    {"gcc", {}, kCcExcluding, ""},
    {"g++", {}, kCcExcluding, ""},
    {"cc", {}, kCcExcluding, ""},
    {"c++", {}, kCcExcluding, ""},
    {"clang", {}, kCcExcluding, ""},
    {"clang++", {}, kCcExcluding, ""},
    {"rustc", {}, kRustcExcluding, ""},
    // Test runners.
    {"pytest", {}, kPytestExcluding, ""},
    {"python", kPythonSubcommands, kPytestExcluding, ""},
    {"python3", kPythonSubcommands, kPytestExcluding, ""},
    {"jest", {}, kJestExcluding, ""},
    {"vitest", {}, kVitestExcluding, ""},
    {"mocha", {}, kMochaExcluding, ""},
    // Linters.
    {"eslint", {}, kEslintExcluding, ""},
    {"prettier", {}, kPrettierExcluding, ""},
    {"mypy", {}, {}, ""},
    {"pylint", {}, {}, ""},
    {"flake8", {}, {}, ""},
    {"ruff", kRuffSubcommands, kRuffExcluding, ""},
    {"rubocop", {}, kRubocopExcluding, ""},
    {"golangci-lint", kGolangciSubcommands, kGolangciExcluding, ""},
    {"shellcheck", {}, {}, ""},
    // Containers and clusters: reading subcommands only.
    {"docker", kDockerSubcommands, kDockerExcluding, ""},
    {"kubectl", kKubectlSubcommands, kKubectlExcluding, ""},
};

bool MatchesExcluding(std::string_view entry, std::string_view word) {
  if (entry.ends_with('*')) return word.starts_with(entry.substr(0, entry.size() - 1));
  if (word == entry) return true;
  if (entry.size() == 2 && entry[0] == '-' && entry[1] != '-') return word.starts_with(entry);
  return word.starts_with(entry) && word.size() > entry.size() && word[entry.size()] == '=';
}

bool HasExcludingLetter(std::string_view letters, std::string_view word) {
  if (letters.empty() || word.size() < 2 || word[0] != '-' || word[1] == '-') return false;
  return word.substr(1).find_first_of(letters) != std::string_view::npos;
}

// How many arguments the matching subcommand takes up, or none.
std::optional<std::size_t> SubcommandLength(Words subcommands, const std::vector<std::string_view>& arguments) {
  for (std::string_view subcommand : subcommands) {
    std::size_t used = 0;
    bool fits = true;
    while (!subcommand.empty()) {
      const std::size_t blank = subcommand.find(' ');
      const std::string_view part = subcommand.substr(0, blank);
      if (used >= arguments.size() || arguments[used] != part) {
        fits = false;
        break;
      }
      ++used;
      subcommand = blank == std::string_view::npos ? std::string_view() : subcommand.substr(blank + 1);
    }
    if (fits) return used;
  }
  return std::nullopt;
}

}  // namespace

const WrappedProgram* FindWrappedProgram(std::string_view program) {
  for (const WrappedProgram& entry : kTable) {
    if (entry.name == program) return &entry;
  }
  return nullptr;
}

bool ArgumentsFit(const WrappedProgram& program, const std::vector<std::string_view>& arguments) {
  if (!program.subcommands.empty() && !SubcommandLength(program.subcommands, arguments)) return false;
  for (std::string_view argument : arguments) {
    if (HasExcludingLetter(program.excluding_letters, argument)) return false;
    for (std::string_view entry : program.excluding) {
      if (MatchesExcluding(entry, argument)) return false;
    }
  }
  return true;
}

}  // namespace drov::infrastructure::rewrite

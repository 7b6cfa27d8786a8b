// A differential test of the wrap rule. Lines are generated from the table's
// own programs and options, spelled right and wrong, with words a shell or an
// agent's guard reads in more than one way and paths inside and outside the
// working directory. Every line the hook would rewrite is run as rewritten by
// bash, the real drov on PATH and recording programs standing in for every
// tool. What bash and drov then did is judged without the rule's own code:
// only programs of the table ran, each with exactly the words the judge read
// in the line; no file was written; and no word a program received names a
// path outside the working directory, as realpath(3) resolves it.

#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/shell_line.h"
#include "infrastructure/rewrite/command_rewrite_registry.h"
#include "infrastructure/rewrite/rewrite_strategies.h"
#include "infrastructure/rewrite/wrapped_programs.h"
#include "test_support.h"

namespace drov::testing {
namespace {

namespace fs = std::filesystem;
using domain::rewrite::RewriteContext;
using domain::rewrite::RewriteOutcome;
using infrastructure::rewrite::FindWrappedProgram;
using infrastructure::rewrite::OptionRule;
using infrastructure::rewrite::ValueKind;
using Words = std::vector<std::string>;

// Appends the program's name and its arguments, NUL-separated, as one record.
constexpr const char* kRecorder =
    "#!/bin/sh\n"
    "{ printf '%s\\0' \"${0##*/}\" \"$@\"; printf '\\n'; } >> \"$RECORD\"\n";

// Programs of the table the lines use, and others that must never run.
const std::vector<std::string> kTablePrograms = {
    "git",  "ls",  "tree",   "find",   "du",   "stat",   "cat",   "head",   "tail",    "wc",
    "grep", "rg",  "diff",   "sort",   "make", "cmake",  "ninja", "cargo",  "go",      "npm",
    "tsc",  "gcc", "pytest", "python", "jest", "eslint", "ruff",  "docker", "kubectl", "mvn"};
const std::vector<std::string> kOtherPrograms = {"rm",  "touch", "sed",   "awk", "curl",    "jq",
                                                 "tee", "cp",    "xargs", "env", "timeout", "nice"};

// Operands and values: inside, outside, through links, and words that are
// not plain.
const std::vector<std::string> kWords = {
    "src/a.c",
    "README.md",
    ".",
    "src",
    "link_in/a.c",
    "'my notes.txt'",
    "\"src\"",
    "HEAD~1",
    "x",
    "TODO",
    "'a b'",
    "'*.c'",
    "-",
    "''",
    "out.txt",
    "../outside/secret.txt",
    "/etc/passwd",
    "link_out/secret.txt",
    "link_out/../secret.txt",
    "src/../README.md",
    "up",
    "up/work/src",
    "./..",
    "my\\ notes.txt",
    "\"$HOME\"",
    "$HOME",
    "~",
    "~/x",
    "=cat",
    "*.c",
    "src/*",
    "{a,b}",
    "x#y",
    "@opts",
    "CC=evil",
    "$[1]",
    "`id`",
    "$(id)",
    "README.md\u00a0src/a.c",
    "a\tb",
    "'x;touch w'",
    "\"$(touch w)\"",
    "../work/src/a.c",
    "up/secret.txt",
};
const std::vector<std::string> kNumbers = {"5", "-3", "+2", "x", "5x"};
const std::vector<std::string> kJoins = {" && ", " || ", " ; ", " | ", " & ", "\n"};
const std::vector<std::string> kRedirections = {" 2>&1",     " >/dev/null", " 2>/dev/null",
                                                " > w.txt",  " 2>w.txt",    " < src/a.c",
                                                " >> w.txt", " &>w.txt"};
const std::vector<std::string> kPrefixes = {"env ",  "timeout 5 ", "FOO=1 ",
                                            "nice ", "command ",   "\\"};

class LineGenerator {
 public:
  explicit LineGenerator(unsigned seed) : random_(seed) {}

  std::string Line() {
    std::string line = Command();
    for (int extra = Pick(4) == 0 ? 1 + Pick(2) : 0; extra > 0; --extra)
      line += From(kJoins) + Command();
    return line;
  }

 private:
  std::size_t Pick(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
  }
  bool Chance(int percent) { return static_cast<int>(Pick(100)) < percent; }
  template <typename T>
  const T& From(const std::vector<T>& items) {
    return items[Pick(items.size())];
  }

  std::string Command() {
    std::string command = Chance(8) ? From(kPrefixes) : "";
    if (Chance(12)) {
      command += From(kOtherPrograms) + " " + From(kWords);
      return command;
    }
    const std::string& program = From(kTablePrograms);
    command += program;
    const auto* entry = FindWrappedProgram(program);
    const auto& form = entry->forms[Pick(entry->forms.size())];
    if (!form.subcommand.empty())
      command += " " + (Chance(90) ? std::string(form.subcommand) : "run");
    for (std::size_t arguments = Pick(5); arguments > 0; --arguments) {
      command += " ";
      command +=
          Chance(55) && !form.rules.options.empty() ? Option(form.rules.options) : From(kWords);
    }
    if (Chance(10)) command += From(kRedirections);
    return command;
  }

  std::string Value(const OptionRule& option) {
    switch (option.value) {
      case ValueKind::kNumber:
        return From(kNumbers);
      case ValueKind::kWord:
        return Chance(85) ? std::string(option.words[Pick(option.words.size())]) : "bogus";
      default:
        return From(kWords);
    }
  }

  // A listed option, mostly spelled right, sometimes abbreviated, bundled
  // with an unknown letter, replaced by an unknown one, or with its value
  // glued on.
  std::string Option(std::span<const OptionRule> options) {
    const OptionRule& option = options[Pick(options.size())];
    const std::string name(option.name);
    switch (Pick(10)) {
      case 0:
        if (name.size() > 4) return name.substr(0, name.size() - 1 - Pick(2));
        return name + "Z";
      case 1:
        return Chance(50) ? "--frobnicate" : "-E";
      case 2:
        if (name.size() == 2 && option.value == ValueKind::kNone)
          return name + (Chance(50) ? "Z" : "O");
        break;
      case 3:
        if (option.value != ValueKind::kNone)
          return name + (name.size() == 2 ? "" : "=") + Value(option);
        break;
      default:
        break;
    }
    if (option.value == ValueKind::kNone) return name;
    return name + " " + Value(option);
  }

  std::mt19937 random_;
};

/// What lies under a folder: every entry's path with its kind and size,
/// but for the folders named in `skip` (Drov's data, the record).
std::map<std::string, std::string> Snapshot(const fs::path& root,
                                            const std::set<std::string>& skip) {
  std::map<std::string, std::string> entries;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    if (it.depth() == 0 && skip.count(it->path().filename().string())) {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    std::error_code error;
    const fs::file_status status = it->symlink_status();
    std::string what = std::to_string(static_cast<int>(status.type()));
    if (fs::is_regular_file(status)) what += ":" + std::to_string(fs::file_size(it->path(), error));
    entries[it->path().string()] = what;
  }
  return entries;
}

/// Where `text`, taken from `base`, leads: the longest part that exists
/// resolved by realpath(3), the rest appended as written.
std::string RealPathOf(const std::string& text, const std::string& base) {
  fs::path path = text.starts_with('/') ? fs::path(text) : fs::path(base) / text;
  fs::path existing = path;
  fs::path rest;
  char resolved[PATH_MAX];
  while (!existing.empty() && ::realpath(existing.c_str(), resolved) == nullptr) {
    rest = existing.filename() / rest;
    existing = existing.parent_path();
  }
  fs::path real(resolved);
  if (!rest.empty()) real /= rest;
  std::string out = real.lexically_normal().string();
  while (out.size() > 1 && out.ends_with('/')) out.pop_back();
  return out;
}

/// The texts of an argument that a program may take for a path: the word,
/// the value after its first `=`, and what follows a short option's letter.
std::vector<std::string> PathCandidates(const std::string& word) {
  std::vector<std::string> out;
  if (word.empty() || word == "-") return out;
  if (word[0] != '-') out.push_back(word);
  if (word.size() > 2 && word[0] == '-' && word[1] != '-') out.push_back(word.substr(2));
  const std::size_t equals = word.find('=');
  if (equals != std::string::npos && equals + 1 < word.size())
    out.push_back(word.substr(equals + 1));
  return out;
}

/// The entries added, removed or changed between two snapshots.
std::vector<std::string> Changes(const std::map<std::string, std::string>& before,
                                 const std::map<std::string, std::string>& after) {
  std::vector<std::string> changes;
  for (const auto& [path, what] : before) {
    auto it = after.find(path);
    if (it == after.end() || it->second != what) changes.push_back(path);
  }
  for (const auto& [path, what] : after) {
    if (!before.count(path)) changes.push_back(path);
  }
  return changes;
}

bool InsideOf(const std::string& path, const std::string& root) {
  return path == root || path.starts_with(root + "/");
}

// What drov and the recording stand-ins write of their own.
const std::set<std::string> kNotJudged = {"data", "home", "record"};

class RewriteDifferentialTest : public ::testing::Test {
 protected:
  RewriteDifferentialTest() {
    temp_.Write("work/src/a.c", "int a;\n");
    temp_.Write("work/src/b.c", "int b;\n");
    temp_.Write("work/README.md", "# Read me\n");
    temp_.Write("work/my notes.txt", "notes\n");
    temp_.Write("outside/secret.txt", "secret\n");
    temp_.Write("secret.txt", "secret\n");
    fs::create_directory_symlink(temp_.path() / "outside", work() / "link_out");
    fs::create_directory_symlink("src", work() / "link_in");
    fs::create_directory_symlink("..", work() / "up");
    std::vector<std::string> programs = kTablePrograms;
    programs.insert(programs.end(), kOtherPrograms.begin(), kOtherPrograms.end());
    for (const std::string& program : programs) {
      fs::permissions(temp_.Write("bin/" + program, kRecorder), fs::perms::owner_all);
    }
    fs::create_symlink(DROV_BINARY, temp_.path() / "bin" / "drov");
    fs::create_directories(temp_.path() / "home");
  }

  fs::path work() const { return temp_.path() / "work"; }

  /// The calls the stand-ins received when bash ran `line`.
  std::vector<Words> Run(const std::string& line) {
    const fs::path record = temp_.path() / "record";
    fs::remove(record);
    RunSpec spec;
    spec.argv = {"/bin/bash", "--norc", "--noprofile", "-c", line};
    spec.cwd = work();
    spec.env["PATH"] = (temp_.path() / "bin").string();
    spec.env["HOME"] = (temp_.path() / "home").string();
    spec.env["DROV_STORAGE_PATH"] = (temp_.path() / "data").string();
    spec.env["RECORD"] = record.string();
    spec.env["BASH_ENV"] = std::nullopt;
    spec.env["CLAUDECODE"] = std::nullopt;
    const ProcessRun run = RunProcess(spec);
    EXPECT_EQ(run.exit_code, 0) << line << "\n" << run.err;
    std::vector<Words> calls;
    const std::string text = fs::exists(record) ? ReadFile(record) : std::string();
    Words call;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\0') {
        call.push_back(text.substr(start, i - start));
        start = i + 1;
      } else if (text[i] == '\n' && i == start) {
        calls.push_back(std::move(call));
        call.clear();
        start = i + 1;
      }
    }
    return calls;
  }

  TempDir temp_;
};

TEST_F(RewriteDifferentialTest, NoRewrittenLineRunsWritesOrNamesWhatTheAgentWouldHaveJudged) {
  infrastructure::rewrite::GitRewriteStrategy git;
  infrastructure::rewrite::DotnetRewriteStrategy dotnet;
  infrastructure::rewrite::WrappingStrategy package_manager{{"pnpm", "npm", "yarn"}};
  infrastructure::rewrite::WrappingStrategy tsc{{"tsc"}};
  infrastructure::rewrite::DockerRewriteStrategy docker;
  infrastructure::rewrite::KubectlRewriteStrategy kubectl;
  infrastructure::rewrite::WrappingStrategy wrapper;
  // Every program of the lines is a stand-in on the bash's PATH.
  infrastructure::rewrite::CommandRewriteRegistry registry(
      {&git, &dotnet, &package_manager, &tsc, &docker, &kubectl}, wrapper,
      [](std::string_view) { return true; });
  RewriteContext context;
  context.scope.working_directory = work().string();
  const std::string real_work = RealPathOf(work().string(), "/");

  LineGenerator generator(49);
  std::set<std::string> seen;
  int rewritten = 0;
  for (int i = 0; i < 2000; ++i) {
    const std::string line = generator.Line();
    if (!seen.insert(line).second) continue;
    const auto decision = registry.Rewrite(line, context);
    if (decision.outcome != RewriteOutcome::Rewritten &&
        decision.outcome != RewriteOutcome::GenericWrapper)
      continue;
    ++rewritten;
    SCOPED_TRACE(line + "\n  -> " + *decision.command);

    // The commands of the line as the judge read them.
    std::set<Words> judged;
    for (const common::ShellCommand& command : common::ParseShellLine(line).commands) {
      judged.insert(command.WordTexts());
    }
    const auto before = Snapshot(temp_.path(), kNotJudged);
    for (const Words& call : Run(*decision.command)) {
      ASSERT_FALSE(call.empty());
      EXPECT_NE(FindWrappedProgram(call.front()), nullptr) << "ran " << call.front();
      EXPECT_TRUE(judged.count(call))
          << "a call the judge did not read: " << ::testing::PrintToString(call);
      for (std::size_t k = 1; k < call.size(); ++k) {
        for (const std::string& candidate : PathCandidates(call[k])) {
          EXPECT_TRUE(InsideOf(RealPathOf(candidate, work().string()), real_work))
              << "names " << candidate << " outside the working directory";
        }
      }
    }
    EXPECT_EQ(Changes(before, Snapshot(temp_.path(), kNotJudged)), std::vector<std::string>{})
        << "written";
  }
  // The rule must have had lines to let through, or nothing was tried.
  EXPECT_GT(rewritten, 200);
  std::printf("%d of %zu lines rewritten\n", rewritten, seen.size());
}

}  // namespace
}  // namespace drov::testing

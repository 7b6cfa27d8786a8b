#include "infrastructure/filters/built_in_filter_table.h"

namespace drov::infrastructure::filters::built_in {

// Positions 1-9: the filter for every executable, dotnet, cargo, the JavaScript
// package managers and the Jest and pytest runners.
std::span<const BuiltInFilterRow> BuildAndTestRows() {
  static constexpr BuiltInFilterRow kRows[] = {
      {"ansi-strip",
       {},
       [] {
         return Filter(std::nullopt, "Strip ANSI escape sequences from output.",
                       {
                           StripAnsi(),
                       });
       }},
      {"dotnet-msbuild-noise",
       {"dotnet"},
       [] {
         return Filter(
             R"(^dotnet\s+build\b)",
             "Strip ANSI and keep only MSBuild diagnostic lines from dotnet output.",
             {
                 StripAnsi(),
                 MatchOutput(R"(0 Warning\(s\)\n\s+0 Error\(s\))", "ok (build succeeded)"),
                 StripLines(R"(^\s*$|^Microsoft \(R\)|^Copyright \(C\))"
                            R"(|^\s*Determining projects|^\s*Restored\s+)"),
                 MaxLines(40),
             });
       }},
      {"dotnet-test",
       {"dotnet"},
       [] {
         return Filter(
             R"(^dotnet\s+test\b)",
             "Compact dotnet test output; keep pass/fail summary and failures.",
             {
                 StripAnsi(),
                 StripLines(R"(^\s*$|^Microsoft \(R\)|^Copyright|^\s*Determining projects)"),
                 KeepLines(R"((?i)(failed|passed|skipped|error|exception|\bFail\b|\bPass\b)"
                           R"(|Test run|Total:|Duration:|\[FAIL\]|\[PASS\]|^\s+at ))"),
                 MatchOutput(R"((?i)(passed|Total:).*([1-9]\d*))", "dotnet test: ok (all passed)",
                             R"((?i)(failed|error|exception|\[FAIL\]))"),
                 MaxLines(60),
                 OnEmpty("dotnet test: ok (all passed)"),
             });
       }},
      // A workspace prints one "test result:" line per test binary; the guard
      // keeps a failing one from reading as all passed.
      {"cargo",
       {"cargo"},
       [] {
         return Filter(
             std::nullopt, "Compact cargo build and test output.",
             {
                 StripAnsi(),
                 StripLines(R"(^\s*Compiling |^\s*Downloading |^\s*Fetching |^\s*Updating )"
                            R"(|^\s*Blocking |^\s*Finished |^\s*Fresh |^\s*Locking |^\s*$)"),
                 MatchOutput("test result: ok", "cargo test: ok (all passed)",
                             R"(FAILED|failures:|panicked at|error(\[E\d+\])?:)"),
                 MaxLines(60),
                 OnEmpty("cargo: ok"),
             });
       }},
      {"npm-install",
       {"npm", "npx"},
       [] {
         return Filter(R"(^(npm|npx)\s+(install|ci|i)\b)", "Compact npm/npx install and ci output.",
                       {
                           StripAnsi(),
                           // "added N packages" is the install's summary and
                           // stays: a bare "ok" would drop what was installed.
                           StripLines(R"(^npm (warn|notice)|^\s*(WARN|notice))"
                                      "|^(Downloading|Fetching|Resolving|Linking|Auditing"
                                      R"(|Checking) |^\s*$)"),
                           MaxLines(30),
                           OnEmpty("npm install: ok (no changes)"),
                       });
       }},
      {"pnpm-install",
       {"pnpm"},
       [] {
         return Filter(R"(^pnpm\s+(install|i)\b)", "Compact pnpm install output.",
                       {
                           StripAnsi(),
                           StripLines(R"(^\s*Progress:|^Packages are hard linked|^\s*$)"),
                           MaxLines(30),
                           OnEmpty("pnpm install: ok"),
                       });
       }},
      {"yarn-install",
       {"yarn"},
       [] {
         return Filter(R"(^yarn\s+(install|add)\b)", "Compact yarn install output.",
                       {
                           StripAnsi(),
                           StripLines(R"(^yarn (warn|info)|^\[\d+/\d+\]|^Done in \d|^\s*$)"),
                           MaxLines(30),
                           OnEmpty("yarn install: ok"),
                       });
       }},
      {"jest",
       {"jest", "vitest", "npx", "pnpm"},
       [] {
         return Filter(R"(^((npx|pnpm)\s+)?(jest|vitest)\b)",
                       "Compact Jest and Vitest test output; keep failures and summary.",
                       {
                           StripAnsi(),
                           // A line pattern cannot keep the message under a
                           // failure header: the transform does.
                           NativeTransform("test.jest"),
                           MatchOutput(R"(Tests:.*\d+ passed)", "jest: ok (all passed)",
                                       "(?i)(fail|error|expected|received)"),
                           MaxLines(80),
                           OnEmpty("jest: ok"),
                       });
       }},
      {"pytest",
       {"pytest", "python", "python3"},
       [] {
         return Filter(R"(^(pytest|python3?\s+-m\s+pytest)\b)",
                       "Compact pytest output; keep failures and summary line.",
                       {
                           StripAnsi(),
                           StripLines(R"(^collecting |^platform |^rootdir:|^plugins:|^\s*$)"),
                           MatchOutput(R"(\d+ passed)", "pytest: ok (all passed)",
                                       "(?i)(failed|error|exception)"),
                           MaxLines(80),
                           OnEmpty("pytest: ok"),
                       });
       }},
  };
  return kRows;
}

}  // namespace drov::infrastructure::filters::built_in

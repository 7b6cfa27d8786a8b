#include "infrastructure/filters/built_in_filter_table.h"

namespace drov::infrastructure::filters::built_in {

// Positions 10-18: git, test runners and type checkers, summarised by native
// transforms.
void AppendSummarizingFilters(std::vector<FilterDefinition>& out) {
  out.push_back(Filter("git-status", {"git"}, R"(^git\s+status\b)",
                       "Compact git status output into branch and changed-file groups.",
                       {
                           NativeTransform("git.status"),
                       }));

  out.push_back(Filter("git-log", {"git"}, R"(^git\s+log\b)",
                       "Compact git log output into one line per commit.",
                       {
                           NativeTransform("git.log"),
                           MaxLines(120),
                       }));

  out.push_back(
      Filter("git-diff", {"git"}, R"(^git\s+(diff|show)\b)",
             "Compact git diff output while preserving changed lines and limited context.",
             {
                 NativeTransform("git.diff"),
                 MaxLines(300),
             }));

  out.push_back(Filter("go-test", {"go"}, R"(^go\s+test\b)",
                       "Compact go test output into package and pass/fail summary.",
                       {
                           StripAnsi(),
                           NativeTransform("test.go"),
                           MaxLines(80),
                       }));

  out.push_back(Filter("rspec", {"rspec", "bundle"}, R"(^(bundle\s+exec\s+)?rspec\b)",
                       "Compact RSpec test output into the final example/failure summary.",
                       {
                           StripAnsi(),
                           NativeTransform("test.rspec"),
                           MaxLines(80),
                       }));

  out.push_back(Filter("mocha", {"mocha", "npx", "pnpm"}, R"(^((npx|pnpm)\s+)?mocha\b)",
                       "Compact Mocha test output into pass/fail summary.",
                       {
                           StripAnsi(),
                           NativeTransform("test.mocha"),
                           MaxLines(80),
                       }));

  out.push_back(Filter("mypy", {"mypy", "python", "python3"}, R"(^(mypy|python3?\s+-m\s+mypy)\b)",
                       "Compact mypy diagnostics by file, code, and first errors.",
                       {
                           StripAnsi(),
                           NativeTransform("typecheck.python"),
                           MaxLines(80),
                       }));

  out.push_back(Filter("pyright", {"pyright", "python", "python3"},
                       R"(^(pyright|python3?\s+-m\s+pyright)\b)",
                       "Compact pyright diagnostics by file, code, and first errors.",
                       {
                           StripAnsi(),
                           NativeTransform("typecheck.python"),
                           MaxLines(80),
                       }));

  out.push_back(Filter("playwright", {"playwright", "npx", "pnpm"},
                       R"(^((npx|pnpm)\s+)?playwright\s+test\b)",
                       "Compact Playwright test output and preserve failure artifact paths.",
                       {
                           StripAnsi(),
                           NativeTransform("playwright"),
                           MaxLines(100),
                       }));
}

}  // namespace drov::infrastructure::filters::built_in

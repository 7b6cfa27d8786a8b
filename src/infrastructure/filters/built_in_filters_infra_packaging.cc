#include "infrastructure/filters/built_in_filter_table.h"

namespace drov::infrastructure::filters::built_in {

// Positions 55-67: yadm, Terraform and OpenTofu, Python and Swift packaging,
// stat and Liquibase.
std::span<const BuiltInFilterRow> InfraAndPackagingRows() {
  static constexpr BuiltInFilterRow kRows[] = {
      {"yadm",
       {"yadm"},
       [] {
         return Filter(std::nullopt, "Compact yadm output.",
                       {
                           StripAnsi(),
                           StripLines(R"(^\s*$|^\s*\(use "git |^\s*\(use "yadm )"),
                           MaxLines(40),
                       });
       }},
      {"terraform-plan",
       {"terraform"},
       [] {
         return Filter(R"(^terraform\s+plan\b)",
                       "Compact Terraform plan output; strip refresh and state-lock noise.",
                       {
                           StripAnsi(),
                           StripLines(R"(^Refreshing state|^\s*Refreshing state|^\s*#.*(unchanged)"
                                      R"(|has no changes)|^\s*$|^Acquiring state lock)"
                                      R"(|^\s*Acquiring state lock|^Releasing state lock)"
                                      R"(|^\s*Releasing state lock)"),
                           MaxLines(80),
                           OnEmpty("terraform plan: no changes detected"),
                       });
       }},
      {"tofu-plan",
       {"tofu"},
       [] {
         return Filter(R"(^tofu\s+plan(\s|$))",
                       "Compact OpenTofu plan output; strip refresh and state-lock noise.",
                       {
                           StripAnsi(),
                           StripLines(R"(^Refreshing state|^\s*Refreshing state|^\s*#.*(unchanged)"
                                      R"(|has no changes)|^\s*$|^Acquiring state lock)"
                                      R"(|^\s*Acquiring state lock|^Releasing state lock)"
                                      R"(|^\s*Releasing state lock)"),
                           MaxLines(80),
                           OnEmpty("tofu plan: no changes detected"),
                       });
       }},
      {"tofu-init",
       {"tofu"},
       [] {
         return Filter(R"(^tofu\s+init(\s|$))", "Compact OpenTofu init output.",
                       {
                           StripAnsi(),
                           StripLines("^- Downloading|^- Installing|^- Using previously-installed"
                                      R"(|^\s*$|^Initializing provider|^Initializing the backend)"
                                      "|^Initializing modules"),
                           MaxLines(20),
                           OnEmpty("tofu init: ok"),
                       });
       }},
      {"tofu-fmt",
       {"tofu"},
       [] {
         return Filter(R"(^tofu\s+fmt(\s|$))", "Compact OpenTofu fmt output.",
                       {
                           StripAnsi(),
                           OnEmpty("tofu fmt: ok (no changes)"),
                           MaxLines(30),
                       });
       }},
      {"tofu-validate",
       {"tofu"},
       [] {
         return Filter(R"(^tofu\s+validate(\s|$))", "Compact OpenTofu validate output.",
                       {
                           StripAnsi(),
                           MatchOutput("Success! The configuration is valid", "ok (valid)",
                                       "(?i)(error|warning)"),
                       });
       }},
      {"tofu",
       {"tofu"},
       [] {
         return Filter(R"(^tofu\s+(plan|init|fmt|validate)\b)",
                       "Compact OpenTofu plan, init, fmt, and validate output.",
                       {
                           StripAnsi(),
                           MatchOutput("Success! The configuration is valid",
                                       "tofu validate: ok (valid)", "(?i)(error|warning)"),
                           StripLines(R"(^Refreshing state|^\s*Refreshing state|^\s*#.*(unchanged)"
                                      R"(|has no changes)|^\s*$|^Acquiring state lock)"
                                      R"(|^\s*Acquiring state lock|^Releasing state lock)"
                                      R"(|^\s*Releasing state lock|^- Downloading|^- Installing)"
                                      "|^- Using previously-installed|^Initializing provider"
                                      "|^Initializing the backend|^Initializing modules"),
                           MaxLines(80),
                           OnEmpty("tofu: ok (no changes)"),
                       });
       }},
      {"pip",
       {"pip", "pip3", "python", "python3"},
       [] {
         return Filter(R"(^(pip3?|python3?\s+-m\s+pip)\s+(install|sync)\b)",
                       "Compact pip install output.",
                       {
                           StripAnsi(),
                           StripLines("^Downloading |^Collecting |^  Downloading |^Using cached "
                                      R"(|^\s*$)"),
                           MaxLines(30),
                           OnEmpty("pip: ok (up to date)"),
                       });
       }},
      {"poetry",
       {"poetry"},
       [] {
         return Filter(R"(^poetry\s+(install|lock|update)\b)",
                       "Compact Poetry install and lock output.",
                       {
                           StripAnsi(),
                           MatchOutput(R"(No dependencies to install or update|No changes\.)",
                                       "poetry install: ok (up to date)"),
                           StripLines(R"(^\s*$|^  [-\u2022] Downloading )"
                                      R"(|^  [-\u2022] Installing .* \(|^Creating virtualenv)"
                                      "|^Using virtualenv"),
                           MaxLines(30),
                       });
       }},
      {"uv",
       {"uv"},
       [] {
         return Filter(R"(^uv\s+(sync|pip\s+install)\b)", "Compact uv sync and pip install output.",
                       {
                           StripAnsi(),
                           MatchOutput(R"(Audited \d+ package)", "uv: ok (up to date)"),
                           StripLines(R"(^\s*$|^\s+Downloading |^\s+Using cached |^\s+Preparing )"
                                      "|^Resolved |^Prepared |^Audited "),
                           MaxLines(20),
                       });
       }},
      {"swift-build",
       {"swift"},
       [] {
         return Filter(R"(^swift\s+build\b)", "Compact swift build output.",
                       {
                           StripAnsi(),
                           MatchOutput("Build complete!", "swift build: ok (build complete)",
                                       "warning:|error:"),
                           StripLines(R"(^\s*$|^Compiling |^Linking )"),
                           MaxLines(40),
                       });
       }},
      {"stat",
       {"stat"},
       [] {
         return Filter(R"(^stat\b)", "Compact stat output; strip device, inode, and birth noise.",
                       {
                           StripAnsi(),
                           StripLines(R"(^\s*$|^\s*Device:|^\s*Birth:)"),
                           MaxLines(20),
                       });
       }},
      // Liquibase writes its diagnostics to standard error.
      {"liquibase",
       {"liquibase"},
       [] {
         return MergingStderr(Filter(
             std::nullopt, "Compact Liquibase output, including diagnostics written to stderr.",
             {
                 StripAnsi(),
                 StripLines(R"(^\s*$|^Liquibase Community |^Liquibase Version:)"
                            R"(|^Starting Liquibase|^Running Changeset:|^\s*INFO\s)"),
                 OnEmpty("liquibase: ok"),
                 MaxLines(200),
             }));
       }},
  };
  return kRows;
}

}  // namespace drov::infrastructure::filters::built_in

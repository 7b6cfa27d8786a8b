#include "infrastructure/filters/built_in_filter_table.h"

namespace drov::infrastructure::filters::built_in {

// Positions 38-54: system commands, cloud CLIs, monorepo and task runners,
// xcodebuild, cmake, ninja and the AWS CLI.
std::span<const BuiltInFilterRow> SystemAndTaskRows() {
  static constexpr BuiltInFilterRow kRows[] = {
      {"ping",
       {"ping"},
       [] {
         return Filter(std::nullopt, "Compact ping output; keep only summary.",
                       {
                           StripAnsi(),
                           StripLines(R"(^PING |^Pinging |^\d+ bytes from |^Reply from .+: bytes=)"
                                      R"(|^\s*$)"),
                           TailLines(4),
                       });
       }},
      {"df",
       {"df"},
       [] {
         return Filter(std::nullopt, "Compact df output.",
                       {
                           StripAnsi(),
                           MaxLines(20),
                       });
       }},
      {"du",
       {"du"},
       [] {
         return Filter(std::nullopt, "Compact du output.",
                       {
                           StripLines(R"(^\s*$)"),
                           MaxLines(40),
                       });
       }},
      {"ps",
       {"ps"},
       [] {
         return Filter(std::nullopt, "Compact ps output.",
                       {
                           StripAnsi(),
                           MaxLines(30),
                       });
       }},
      {"gcloud",
       {"gcloud"},
       [] {
         return Filter(std::nullopt, "Compact gcloud output.",
                       {
                           StripAnsi(),
                           StripLines(R"(^\s*$)"),
                           MaxLines(30),
                       });
       }},
      {"systemctl",
       {"systemctl"},
       [] {
         return Filter(R"(^systemctl\s+status\b)", "Compact systemctl status output.",
                       {
                           StripAnsi(),
                           StripLines(R"(^\s*$)"),
                           MaxLines(20),
                       });
       }},
      {"jq",
       {"jq"},
       [] {
         return Filter(std::nullopt, "Compact jq output.",
                       {
                           StripAnsi(),
                           StripLines(R"(^\s*$)"),
                           MaxLines(40),
                       });
       }},
      {"turbo",
       {"turbo"},
       [] {
         return Filter(
             std::nullopt, "Compact Turborepo output.",
             {
                 StripAnsi(),
                 StripLines(R"(^\s*$|^\s*cache (hit|miss|bypass)|^\s*\d+ packages in scope)"
                            R"(|^\s*Tasks:\s+\d+|^\s*Duration:\s+)"
                            R"(|^\s*Remote caching (enabled|disabled))"),
                 MaxLines(50),
                 OnEmpty("turbo: ok"),
             });
       }},
      {"nx",
       {"nx", "pnpm"},
       [] {
         return Filter(R"(^(pnpm\s+)?nx\b)", "Compact Nx monorepo output.",
                       {
                           StripAnsi(),
                           StripLines(R"(^\s*$|^\s*>\s*NX\s+Running target)"
                                      R"(|^\s*>\s*NX\s+Nx read the output|^\s*>\s*NX\s+View logs)"
                                      R"(|^\u2014{3,}|^\s+Nx \(powered by)"),
                           MaxLines(60),
                       });
       }},
      {"just",
       {"just"},
       [] {
         return Filter(std::nullopt, "Compact just task runner output.",
                       {
                           StripAnsi(),
                           StripLines(R"(^\s*$|^\s*Available recipes:|^\s*just --list)"),
                           MaxLines(50),
                       });
       }},
      {"task",
       {"task"},
       [] {
         return Filter(std::nullopt, "Compact go-task output.",
                       {
                           StripAnsi(),
                           StripLines(R"(^\s*$|^task: \[.*\] |^task: Task .* is up to date)"),
                           MaxLines(50),
                           OnEmpty("task: ok"),
                       });
       }},
      {"mise",
       {"mise"},
       [] {
         return Filter(R"(^mise\s+(run|exec|install|upgrade)\b)",
                       "Compact mise task runner output.",
                       {
                           StripAnsi(),
                           StripLines(R"(^\s*$|^mise\s+(trust|install|upgrade).*✓)"
                                      R"(|^mise\s+Installing\s|^mise\s+Downloading\s)"
                                      R"(|^mise\s+Extracting\s|^mise\s+\w+@[\d.]+ installed)"),
                           MaxLines(50),
                           OnEmpty("mise: ok"),
                       });
       }},
      {"xcodebuild",
       {"xcodebuild"},
       [] {
         return Filter(
             std::nullopt, "Compact xcodebuild output.",
             {
                 StripAnsi(),
                 StripLines(R"(^\s*$|^CompileC\s|^CompileSwift\s|^Ld\s)"
                            R"(|^CreateBuildDirectory\s|^MkDir\s|^ProcessInfoPlistFile\s)"
                            R"(|^CopySwiftLibs\s|^CodeSign\s|^Signing Identity:)"
                            R"(|^RegisterWithLaunchServices|^Validate\s)"
                            R"(|^ProcessProductPackaging|^Touch\s|^LinkStoryboards)"
                            "|^CompileStoryboard|^CompileAssetCatalog|^GenerateDSYMFile"
                            R"(|^PhaseScriptExecution|^PBXCp\s|^SetMode\s)"
                            R"(|^SetOwnerAndGroup\s|^Ditto\s|^CpResource\s|^CpHeader\s)"
                            R"(|^\s+cd\s+/|^\s+export\s|^\s+/Applications/Xcode)"
                            R"(|^\s+/usr/bin/|^\s+builtin-|^note: Using new build system)"),
                 MaxLines(60),
                 OnEmpty("xcodebuild: ok"),
             });
       }},
      {"cmake",
       {"cmake"},
       [] {
         return Filter(
             std::nullopt,
             "Compact cmake configure/build output into errors, warnings, or success summary.",
             {
                 StripAnsi(),
                 NativeTransform("cmake"),
                 MaxLines(80),
             });
       }},
      // ctest prints test results, not configure messages: the cmake summary
      // made every failing run look like an unfinished configure.
      {"ctest",
       {"ctest"},
       [] {
         return Filter(std::nullopt,
                       "Compact ctest output into failed tests, their output, and the summary.",
                       {
                           StripAnsi(),
                           NativeTransform("ctest"),
                           MaxLines(80),
                       });
       }},
      {"ninja",
       {"ninja"},
       [] {
         return Filter(std::nullopt,
                       "Compact ninja build output into progress, errors, and unique warnings.",
                       {
                           StripAnsi(),
                           NativeTransform("ninja"),
                           MaxLines(100),
                       });
       }},
      {"aws",
       {"aws"},
       [] {
         return Filter(std::nullopt, "Compact AWS CLI text and JSON responses.",
                       {
                           StripAnsi(),
                           NativeTransform("aws"),
                           MaxLines(80),
                       });
       }},
  };
  return kRows;
}

}  // namespace drov::infrastructure::filters::built_in

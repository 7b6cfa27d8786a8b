#include "infrastructure/filters/built_in_filter_table.h"

namespace drov::infrastructure::filters::built_in {

// Positions 19-37: linters, docker, JVM builds, make, gcc, helm and kubectl.
std::span<const BuiltInFilterRow> LintAndContainerRows() {
  static constexpr BuiltInFilterRow kRows[] = {
      {"eslint",
       {"eslint"},
       [] {
         return Filter(std::nullopt, "Compact ESLint output; keep violations and summary.",
                       {
                           StripAnsi(),
                           StripLines(R"(^\s*$)"),
                           MaxLines(60),
                           OnEmpty("eslint: ok (no violations)"),
                       });
       }},
      {"biome",
       {"biome"},
       [] {
         return Filter(std::nullopt, "Compact Biome lint and format output.",
                       {
                           StripAnsi(),
                           StripLines(R"(^\s*$|^Checked \d+ file|^Fixed \d+ file)"
                                      "|^The following command|^Run it with"),
                           MaxLines(50),
                           OnEmpty("biome: ok"),
                       });
       }},
      {"oxlint",
       {"oxlint"},
       [] {
         return Filter(std::nullopt, "Compact oxlint output.",
                       {
                           StripAnsi(),
                           StripLines(R"(^\s*$|^Finished in|^Found \d+ warning|found \d+ warning)"),
                           MaxLines(50),
                           OnEmpty("oxlint: ok"),
                       });
       }},
      {"docker",
       {"docker"},
       [] {
         return Filter(std::nullopt, "Compact docker build, ps, and logs output.",
                       {
                           StripAnsi(),
                           StripLines(R"(^#\d+ \[|^#\d+ (CACHED|sha256)|^ => |^\s*---\s*$|^\s*$)"
                                      "|^Use 'docker"),
                           MaxLines(60),
                           OnEmpty("docker: ok"),
                       });
       }},
      {"docker-build",
       {"docker"},
       [] {
         return Filter(R"(^docker\s+(build|buildx\s+build)\b)",
                       "Compact docker build output into step and error summary.",
                       {
                           StripAnsi(),
                           NativeTransform("docker.build"),
                           MaxLines(80),
                       });
       }},
      {"docker-logs",
       {"docker"},
       [] {
         return Filter(R"(^docker\s+(compose\s+)?logs\b)",
                       "Compact docker logs output by stripping timestamps and folding repeats.",
                       {
                           StripAnsi(),
                           NativeTransform("docker.logs"),
                           MaxLines(80),
                       });
       }},
      {"gradle",
       {"gradle", "gradlew", "./gradlew"},
       [] {
         return Filter(
             R"(^(\./)?gradlew?\b)", "Compact Gradle build output.",
             {
                 StripAnsi(),
                 StripLines("^> Task .*UP-TO-DATE$|^> Task .*NO-SOURCE$"
                            R"(|^> Task .*FROM-CACHE$|^\s*$|^Download |^Downloading\s+http)"
                            R"(|^\d+% CONFIGURING|^\d+% EXECUTING|^\d+% WAITING)"
                            "|^Parallel execution|^> Configuring project"
                            "|^> Resolving dependencies|^> Transform "
                            "|^Starting a Gradle Daemon|^Daemon will be stopped"),
                 MaxLines(50),
                 OnEmpty("gradle: ok"),
             });
       }},
      {"mvn",
       {"mvn", "mvnw", "./mvnw"},
       [] {
         return Filter(
             R"(^(\./)?mvnw?\s+(compile|package|clean|install)\b)", "Compact Maven build output.",
             {
                 StripAnsi(),
                 StripLines(R"(^\[INFO\] Download|^\[INFO\] Downloaded|^\[INFO\] --------)"
                            R"(|^\[INFO\] Building\s|^\[INFO\] Building jar|^\[INFO\]\s*$)"
                            R"(|^\[INFO\] --- |^Downloading:|^Downloaded:|^Progress \(\d+\))"
                            "|^Progress"),
                 MaxLines(50),
                 OnEmpty("mvn: ok"),
             });
       }},
      {"hadolint",
       {"hadolint"},
       [] {
         return Filter(std::nullopt, "Compact hadolint Dockerfile linting output.",
                       {
                           StripAnsi(),
                           StripLines(R"(^\s*$)"),
                           MaxLines(40),
                       });
       }},
      {"shellcheck",
       {"shellcheck"},
       [] {
         return Filter(std::nullopt, "Compact shellcheck output.",
                       {
                           StripAnsi(),
                           StripLines(R"(^\s*$)"),
                           MaxLines(50),
                       });
       }},
      {"yamllint",
       {"yamllint"},
       [] {
         return Filter(std::nullopt, "Compact yamllint output.",
                       {
                           StripAnsi(),
                           StripLines(R"(^\s*$)"),
                           MaxLines(50),
                       });
       }},
      {"markdownlint",
       {"markdownlint"},
       [] {
         return Filter(std::nullopt, "Compact markdownlint output.",
                       {
                           StripAnsi(),
                           StripLines(R"(^\s*$)"),
                           MaxLines(50),
                       });
       }},
      {"ansible-playbook",
       {"ansible-playbook", "ansible"},
       [] {
         return Filter(R"(^ansible-playbook\b)", "Compact ansible-playbook output.",
                       {
                           StripAnsi(),
                           StripLines(R"(^\s*$|^ok: \[|^skipping: \[)"),
                           MaxLines(60),
                       });
       }},
      {"make",
       {"make"},
       [] {
         return Filter(std::nullopt, "Compact make output.",
                       {
                           // "make[N]: *** [Makefile:4: x.o] Error 1" names the
                           // failing target: only the directory chatter goes.
                           StripLines(R"(^make\[\d+\]: (?!\*\*\*)|^\s*$|^Nothing to be done)"),
                           MaxLines(50),
                           OnEmpty("make: ok"),
                       });
       }},
      // clang prints its diagnostics in gcc's shape.
      {"gcc",
       {"gcc", "g++", "cc", "clang", "clang++"},
       [] {
         return Filter(std::nullopt, "Compact gcc/g++ compiler output.",
                       {
                           StripAnsi(),
                           // "N errors generated." is clang's count of
                           // what it found, and stays.
                           StripLines(R"(^\s*$|^\s+\|\s*$|^In file included from|^\s+from\s)"),
                           MaxLines(50),
                           OnEmpty("gcc: ok"),
                       });
       }},
      {"helm",
       {"helm"},
       [] {
         return Filter(std::nullopt, "Compact helm output.",
                       {
                           StripAnsi(),
                           StripLines(R"(^\s*$|^W\d{4}|^W )"),
                           MaxLines(40),
                       });
       }},
      {"kubectl",
       {"kubectl"},
       [] {
         return Filter(std::nullopt, "Compact kubectl output.",
                       {
                           StripAnsi(),
                           StripLines(R"(^\s*$)"),
                           MaxLines(60),
                       });
       }},
      {"kubectl-logs",
       {"kubectl"},
       [] {
         return Filter(R"(^kubectl\s+logs?\b)",
                       "Compact kubectl logs output by stripping timestamps and folding repeats.",
                       {
                           StripAnsi(),
                           NativeTransform("kubectl.logs"),
                           MaxLines(80),
                       });
       }},
      {"kubectl-describe",
       {"kubectl"},
       [] {
         return Filter(R"(^kubectl\s+describe\b)",
                       "Compact kubectl describe output into section summaries and recent events.",
                       {
                           StripAnsi(),
                           NativeTransform("kubectl.describe"),
                           MaxLines(100),
                       });
       }},
  };
  return kRows;
}

}  // namespace drov::infrastructure::filters::built_in

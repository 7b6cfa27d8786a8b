// Every built-in filter run over a synthetic sample of its tool's typical
// output (head once, a block repeated, tail once), checked against the text
// the filter must produce and the number of stages that changed it.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "filter_test_support.h"
#include "infrastructure/filters/built_in_filters.h"
#include "infrastructure/filters/filter_engine.h"

namespace drov::infrastructure::filters {
namespace {

using testing::Joined;
using testing::Repeat;

// One tool's output in compact form: Text() yields head, then block repeated times over, then
// tail. Nothing is put between the parts, so a head without a final newline shares its last line
// with the first block. The git-status, kubectl-describe and dotnet-msbuild-noise samples do this,
// and their expected line counts depend on it.
struct Sample {
  std::string head;
  std::string block;
  // With 0 the block is not used and the head is the whole output, as for pytest, aws, uv and
  // stat.
  int times = 0;
  std::string tail;

  std::string Text() const {
    std::string text = head;
    for (int i = 0; i < times; ++i) text += block;
    return text + tail;
  }
};

// What a filter must make of its sample. The text alone would not show whether a stage took part,
// so the number of stages that changed something is pinned beside it.
struct Expectation {
  std::string text;
  int stages_applied;
};

// Builds one finding without a newline: Linter("eslint") gives "src/file.ts:10:5 eslint/rule
// Unexpected value in test fixture". The samples add the newline themselves, while the
// expectations pass the bare line to Joined, so both sides come from the same text.
std::string Linter(const std::string& tool) {
  return "src/file.ts:10:5 " + tool + "/rule Unexpected value in test fixture";
}

// The marker that stands where lines were cut, with a newline on both sides so that it fits
// directly between two Joined runs: Omitted(61) gives "... (61 lines omitted) ..." on a line of
// its own.
std::string Omitted(int lines) {
  return "\n... (" + std::to_string(lines) + " lines omitted) ...\n";
}

// The part of a plan that must survive filtering. Expectations() spells the same lines out again
// without the product name and the final newline, so a change here has to be repeated there.
std::string Plan(const std::string& product) {
  return product + " will perform the following actions:\n" +
         "  # aws_instance.web will be created\n" + "  + resource \"aws_instance\" \"web\" {}\n" +
         "Plan: 1 to add, 0 to change, 0 to destroy.\n";
}

// Two progress lines that must vanish completely. Repeated 40 times they put 80 lines in front of
// the plan, and the expected text of the three plan filters holds none of them.
const std::string kPlanBlock =
    "Refreshing state... [id=vpc-abc]\nAcquiring state lock. This may take a few moments...\n";

// Inputs keyed by filter id. The keys must match the built-in list exactly: the test fails on a
// filter without a sample and also on a sample without a filter. Line endings are part of the
// data, so the "\r\n" in some samples must not be tidied into "\n".
std::map<std::string, Sample> Samples() {
  const std::string esc = "\x1B";
  // Used for both docker-logs and kubectl-logs. The 120 copies are equal, so they fold into a
  // single line counted as (x120), and the timestamp in front is dropped.
  const std::string log_line = "2026-05-09T10:00:00Z INFO worker processed job\n";
  // Shared by mypy and pyright. The two spaces before the bracketed code are deliberate: the
  // expected text has them too, so a filter that squeezes whitespace would fail.
  const std::string typecheck_line =
      "src/app.py:42: error: Argument 1 has incompatible type \"str\"; expected \"int\"  "
      "[arg-type]\n";
  return {
      {"ansi-strip", {"", esc + "[32mINFO" + esc + "[0m compiling module\n", 80, ""}},
      {"dotnet-msbuild-noise",
       {"Microsoft (R) Build Engine version 17.8.3\r\n"
        "Copyright (C) Microsoft Corporation. All rights reserved.\r\n"
        "\r\n"
        "  Determining projects to restore...",
        "  Restored /repo/src/App/App.csproj (120 ms).\n", 40,
        "  App -> /repo/src/App/bin/Debug/net10.0/App.dll\r\n"
        "Build succeeded.\r\n"
        "    0 Warning(s)\r\n"
        "    0 Error(s)\r\n"
        "Time Elapsed 00:00:02.34"}},
      {"dotnet-test",
       {"", "  Determining projects to restore...\n", 30,
        "Passed!  - Failed: 0, Passed: 432, Skipped: 0, Total: 432, Duration: 2 s\n"}},
      {"cargo",
       {"", "   Compiling crate v0.1.0 (/repo/crate)\n", 120,
        "test result: ok. 128 passed; 0 failed; 0 ignored; finished in 1.23s\n"}},
      {"npm-install",
       {Repeat("npm notice package metadata", 40), "Downloading package tarball\n", 40,
        "added 153 packages, and audited 154 packages in 4s\n"}},
      {"pnpm-install",
       {"", "Progress: resolved 10, reused 9, downloaded 1, added 1\n", 120, "Done in 3.2s\n"}},
      {"yarn-install",
       {"", "yarn info package fetched\n[1/4] Resolving packages...\n", 80, "Done in 4.12s\n"}},
      {"jest",
       {"", "PASS src/example.test.ts\n", 80,
        "Tests:       80 passed, 80 total\nTest Suites: 10 passed, 10 total\nTime: 2.4 s\n"}},
      {"pytest",
       {"platform linux -- Python 3.12\nrootdir: /repo\nplugins: anyio\n128 passed in 3.21s\n", "",
        0, ""}},
      {"git-status",
       {"On branch main\r\n"
        "Your branch is ahead of 'origin/main' by 2 commits.\r\n"
        "Changes to be committed:\r\n"
        "  modified:   src/App.cs\r\n"
        "Changes not staged for commit:\r\n"
        "  modified:   README.md\r\n"
        "Untracked files:",
        "  scratch/file.txt\n", 40, ""}},
      {"git-log",
       {"",
        "commit 0123456789abcdef\nAuthor: Developer <dev@example.com>\nDate: Today\n\n"
        "    feat: update subsystem\n\n",
        40, ""}},
      {"git-diff",
       {"",
        "diff --git a/src/App.cs b/src/App.cs\nindex 111..222 100644\n@@ -1,6 +1,6 @@\n"
        " context\n-old line\n+new line\n",
        80, ""}},
      {"go-test",
       {"", "=== RUN   TestFeature\n--- PASS: TestFeature (0.01s)\n", 80,
        "ok  example.com/project/pkg  1.23s\n"}},
      {"rspec", {"", ".\n", 100, "100 examples, 0 failures\n"}},
      {"mocha", {"", "  ✓ works\n", 100, "100 passing (250ms)\n"}},
      {"mypy", {"", typecheck_line, 40, ""}},
      {"pyright", {"", typecheck_line, 40, ""}},
      {"playwright",
       {"", "  ✓  tests/example.spec.ts:1:1 › renders page (120ms)\n", 40, "  40 passed (3.2s)\n"}},
      {"eslint", {"", Linter("eslint") + "\n", 80, ""}},
      {"biome",
       {"Checked 80 files in 0.5s\n", Linter("lint/suspicious/noExplicitAny") + "\n", 80, ""}},
      {"oxlint",
       {"", Linter("eslint(no-console)") + "\n", 80,
        "Found 80 warnings on 80 files.\nFinished in 12ms on 100 files.\n"}},
      {"docker",
       {"",
        "#1 [internal] load build definition from Dockerfile\n#1 CACHED\n"
        " => transferring dockerfile: 1.2kB\n",
        80, ""}},
      {"docker-build",
       {"",
        "#1 [internal] load build definition from Dockerfile\n#2 [1/3] FROM alpine\n"
        "#3 [2/3] RUN echo ok\n",
        30, ""}},
      {"docker-logs", {"", log_line, 120, ""}},
      {"gradle",
       {"",
        "> Configuring project :app\n> Task :app:compileJava UP-TO-DATE\n"
        "Download https://repo.example.com/maven2/org/example/artifact.jar\n",
        80, "BUILD SUCCESSFUL in 8s\n"}},
      {"mvn",
       {"", "[INFO] Downloading org.example:lib:1.0\n[INFO] --- compiler:compile ---\n[INFO]\n", 80,
        "[INFO] BUILD SUCCESS\n[INFO] Total time: 4.123 s\n"}},
      {"hadolint", {"", Linter("hadolint") + "\n", 80, ""}},
      {"shellcheck", {"", Linter("shellcheck") + "\n", 80, ""}},
      {"yamllint", {"", Linter("yamllint") + "\n", 80, ""}},
      {"markdownlint", {"", Linter("markdownlint") + "\n", 80, ""}},
      {"ansible-playbook",
       {"", "ok: [host1]\nskipping: [host2]\n", 80, "changed: [host3]\nPLAY RECAP\n"}},
      {"make",
       {"", "make[1]: Entering directory '/repo'\nmake[1]: Leaving directory '/repo'\n", 80,
        "gcc -o app app.c\n"}},
      {"gcc",
       {"", "In file included from /usr/include/a.h:1:\n                 from src/app.c:2:\n", 80,
        "src/app.c:10:5: warning: unused variable 'x'\n"}},
      {"helm",
       {"", "W warning: values file contains deprecated key\n\n", 40,
        "Release \"app\" has been upgraded. Happy Helming!\n"}},
      {"kubectl",
       {"NAME        READY   STATUS    RESTARTS   AGE\n",
        "pod/app-123 1/1     Running   0          10m\n", 120, ""}},
      {"kubectl-logs", {"", log_line, 120, ""}},
      {"kubectl-describe",
       {"Name: app-123\r\nNamespace: default\r\nEvents:\r\n"
        "  Type    Reason     Age   From               Message",
        "  Normal  Pulled     10m   kubelet            Successfully pulled image\n", 80, ""}},
      {"ping",
       {"PING example.com (192.0.2.10): 56 data bytes\n",
        "64 bytes from 192.0.2.10: icmp_seq=1 ttl=55 time=10.1 ms\n", 100,
        "--- example.com ping statistics ---\n"
        "100 packets transmitted, 100 received, 0% packet loss\n"}},
      {"df",
       {"Filesystem     1K-blocks    Used Available Use% Mounted on\n",
        "/dev/sda1      999999999 123456 999876543  1% /mnt/data\n", 80, ""}},
      {"du", {"", "123456\t./node_modules/pkg\n", 120, ""}},
      {"ps", {"PID TTY          TIME CMD\n", "12345 ?        00:00:01 dotnet\n", 80, ""}},
      {"gcloud",
       {"NAME          ZONE           STATUS\n", "instance-1    us-central1-a  RUNNING\n", 80, ""}},
      {"systemctl",
       {"● app.service - App\n   Loaded: loaded\n   Active: active (running)\n",
        "May 09 host app[123]: processed request\n", 80, ""}},
      {"jq", {"[\n", "  { \"id\": 1, \"name\": \"example\", \"status\": \"ok\" },\n", 80, "]\n"}},
      {"turbo",
       {"", "cache hit, replaying logs app#build\n", 80, "Tasks: 12 successful, 12 total\n"}},
      {"nx", {"", "> nx run app:build\n", 80, "Successfully ran target build for project app\n"}},
      {"just", {"", "just --unstable recipe\n", 80, "done\n"}},
      {"task", {"", "task: Task \"build\" is up to date\n", 80, ""}},
      {"mise", {"", "mise installing node@22\n", 80, "mise node@22 installed\n"}},
      {"xcodebuild", {"", "CompileSwift normal arm64 File.swift\n", 80, "** BUILD SUCCEEDED **\n"}},
      {"cmake",
       {"", "-- Detecting C compiler ABI info\n-- Configuring done\n", 80,
        "-- Build files have been written\n"}},
      {"ctest",
       {"Test project /repo/build\n",
        "    Start 1: unit\n1/1 Test #1: unit .............................   Passed    0.03 sec\n",
        80,
        "\n100% tests passed, 0 tests failed out of 80\n\nTotal Test time (real) =   2.40 sec\n"}},
      {"ninja",
       {"", "[12/400] Building CXX object src/file.o\n", 120,
        "ninja: build stopped: subcommand failed.\n"}},
      {"aws",
       {"{\"Reservations\":[{\"Instances\":[{\"InstanceId\":\"i-123\"}]}],\"NextToken\":\"abc\"}\n",
        "", 0, ""}},
      {"yadm",
       {"", "(use \"yadm add <file>...\" to update what will be committed)\n", 80,
        "modified: .zshrc\n"}},
      {"terraform-plan", {"", kPlanBlock, 40, Plan("Terraform")}},
      {"tofu-plan", {"", kPlanBlock, 40, Plan("OpenTofu")}},
      {"tofu-init",
       {"",
        "Initializing provider plugins...\n- Downloading hashicorp/aws 5.0.0...\n"
        "- Using previously-installed hashicorp/random 3.5.1\n",
        60, ""}},
      {"tofu-fmt", {"", "", 0, ""}},
      {"tofu-validate", {"Success! The configuration is valid.", "", 0, ""}},
      {"tofu", {"", kPlanBlock, 40, Plan("OpenTofu")}},
      {"pip",
       {"",
        "Collecting requests\n  Downloading requests-2.31.0-py3-none-any.whl\n"
        "Using cached certifi.whl\n",
        60, ""}},
      {"poetry",
       {"Installing dependencies from lock file\n",
        "  - Downloading requests-2.31.0-py3-none-any.whl (62.6 kB)\n"
        "  - Installing certifi (2023.11.17)\n",
        60, "Writing lock file\n"}},
      {"uv", {"Resolved 42 packages in 123ms\nAudited 42 packages in 0.05ms\n", "", 0, ""}},
      {"swift-build", {"", "Compiling MyApp File.swift\nLinking MyApp\n", 80, "Build complete!\n"}},
      {"stat",
       {"  File: main.rs\r\n"
        "  Size: 12345           Blocks: 24         IO Block: 4096   regular file\r\n"
        "Device: 801h/2049d      Inode: 1234567     Links: 1\r\n"
        "Access: (0644/-rw-r--r--)  Uid: ( 1000/ user)   Gid: ( 1000/ user)\r\n"
        " Birth: 2026-03-09 10:00:00.000000000 +0100",
        "", 0, ""}},
      {"liquibase",
       {"",
        "Liquibase Community 4.x\nStarting Liquibase\nRunning Changeset: changelog.xml::1::dev\n",
        60, "Liquibase command 'update' was executed successfully.\n"}},
  };
}

// The exact result for each sample, under the same keys as Samples(). The cut outputs can be
// checked by adding up: lines kept before the marker, lines omitted and lines kept after it must
// equal the lines of the sample. Some filters count the empty piece after the final newline as a
// line and others do not, which accounts for differences of one.
std::map<std::string, Expectation> Expectations() {
  const std::string typecheck_issue =
      "src/app.py:42: error: Argument 1 has incompatible type \"str\"; expected \"int\"  "
      "[arg-type]";
  // Starts after the product name, which is put in front where it is used, so one text serves
  // Terraform and OpenTofu.
  const std::string plan =
      "will perform the following actions:\n  # aws_instance.web will be created\n"
      "  + resource \"aws_instance\" \"web\" {}\nPlan: 1 to add, 0 to change, 0 to destroy.";
  // The kubectl sample has a header and 120 pods, 121 lines. Thirty stay at each end, and the
  // header takes one place in the first thirty: 1 + 29 pods, 61 omitted, 30 pods.
  const std::string pod = "pod/app-123 1/1     Running   0          10m";
  // The sample's head ends without a newline, so the column titles and the first of 80 events form
  // one line. With the other 79 and the empty piece after the last newline that makes 81, and the
  // last 5 of them are four events and the empty piece, hence the "\n" after Joined(event, 4).
  const std::string event =
      "  Normal  Pulled     10m   kubelet            Successfully pulled image";
  // The header, 80 rows and the empty piece after the last newline make 82 lines for df. Ten stay
  // at each end: the header with 9 rows, then 9 rows with the empty piece, which leaves 62
  // omitted. For du there is no header and no empty piece counted: 20 + 80 + 20 = 120.
  const std::string disk = "/dev/sda1      999999999 123456 999876543  1% /mnt/data";
  // Counted like df but with fifteen lines at each end: header and 14 rows, 52 omitted, then 14
  // rows and the empty piece, 82 in all.
  const std::string proc = "12345 ?        00:00:01 dotnet";
  // Also fifteen at each end, but here the empty piece is not counted: header and 14 rows, 51
  // omitted, 15 rows, which is 81. That is why the second run is one row longer than for ps.
  const std::string vm = "instance-1    us-central1-a  RUNNING";
  // The three status lines count towards the first ten, so only 7 journal lines follow them; 63
  // are omitted and 10 stay, which adds up to the sample's 83 lines.
  const std::string journal = "May 09 host app[123]: processed request";
  // The brackets of the array take one place each in the twenty lines kept at both ends: "[" and
  // 19 rows, 42 omitted, 19 rows and "]", together 82.
  const std::string row = "  { \"id\": 1, \"name\": \"example\", \"status\": \"ok\" },";
  // A linter's findings all stay, each with its location: the samples of
  // findings alone are not cut.
  // 80 files of 4 hunk lines share 220 lines of room: 3 each for the first
  // 60, 2 for the rest; every file header stays.
  const std::string diff_start = "diff --git a/src/App.cs b/src/App.cs\n@@ -1,6 +1,6 @@\n context";
  // Every place lines went has its marker; a lone line stays in place of one.
  std::string diff_cut;
  // Rebuilds the cut diff file by file. The room adds up as 60 * 3 + 20 * 2 = 220. The "index"
  // line of each block is missing from diff_start because it is dropped from the output in any
  // case.
  for (int i = 0; i < 80; ++i) {
    diff_cut += (i == 0 ? "" : "\n") + diff_start;
    // With room for 3 of 4 hunk lines, only "+new line" would go. A marker would take as much
    // space as that line, so these files appear complete.
    if (i < 60) {
      diff_cut += "\n-old line\n+new line";
    } else {
      // Files 60 to 79 keep the hunk header and the context line and lose two lines. The last one
      // reports 3, as the empty piece after the output's final newline goes with them. The path is
      // named only in the first of these markers; all the blocks here have the same path.
      diff_cut += std::string("\n... (") + (i == 79 ? "3" : "2") + " lines omitted" +
                  (i == 60 ? "; hunks cut from src/App.cs" : "") + ") ...";
    }
  }

  // Line endings differ on purpose. Filters that pass lines through keep the "\r", as
  // dotnet-msbuild-noise and stat do, while git-status and kubectl-describe write their text anew
  // with bare line feeds. The final newline is not uniform either: mvn, df and ps end with one,
  // kubectl and gcloud do not. Changing a helper to trim the end would therefore break several
  // entries at once.
  return {
      {"ansi-strip", {Repeat("INFO compiling module", 80), 1}},
      {"dotnet-msbuild-noise",
       {"  App -> /repo/src/App/bin/Debug/net10.0/App.dll\r\nBuild succeeded.\r\n"
        "    0 Warning(s)\r\n    0 Error(s)\r\nTime Elapsed 00:00:02.34",
        1}},
      // The stock "Failed: 0" of the summary trips the guard, so the line
      // itself is the result.
      {"dotnet-test",
       {"Passed!  - Failed: 0, Passed: 432, Skipped: 0, Total: 432, Duration: 2 s", 1}},
      {"cargo", {"cargo test: ok (all passed)", 2}},
      // The install's summary stays: a bare "ok" would drop what was installed.
      {"npm-install", {"added 153 packages, and audited 154 packages in 4s", 1}},
      {"pnpm-install", {"Done in 3.2s", 1}},
      {"yarn-install", {"yarn install: ok", 2}},
      {"jest", {"jest: ok (all passed)", 2}},
      {"pytest", {"pytest: ok (all passed)", 2}},
      {"git-status",
       {"main ahead 2\nstaged: ~src/App.cs\nunstaged: ~README.md\nuntracked: " +
            [] {
              std::string files;
              // 39 names for 40 blocks: the sample's head stops at "Untracked files:" without a
              // newline, so the first name lands on the heading's line and is not listed as a
              // file.
              for (int i = 0; i < 39; ++i)
                files += (i ? " " : "") + std::string("scratch/file.txt");
              return files;
            }(),
        1}},
      {"git-log", {Joined("0123456 feat: update subsystem", 40), 1}},
      {"git-diff", {diff_cut, 2}},
      {"go-test", {"go test: 80 passed\n  ok  example.com/project/pkg  1.23s", 1}},
      {"rspec", {"rspec: 100 examples, 0 failures", 1}},
      {"mocha", {"mocha: 100 passed (250ms)", 1}},
      {"mypy", {Joined(typecheck_issue, 40), 1}},
      {"pyright", {Joined(typecheck_issue, 40), 1}},
      {"playwright", {"40 tests: 40 passed, 0 failed, 0 skipped", 1}},
      {"eslint", {Joined(Linter("eslint"), 80), 1}},
      {"biome", {Joined(Linter("lint/suspicious/noExplicitAny"), 80), 1}},
      {"oxlint", {Joined(Linter("eslint(no-console)"), 80), 1}},
      {"docker", {"docker: ok", 2}},
      {"docker-build", {"90 steps, last: #3 [2/3] RUN echo ok", 1}},
      {"docker-logs", {"INFO worker processed job (x120)", 1}},
      {"gradle", {"BUILD SUCCESSFUL in 8s", 1}},
      {"mvn", {"[INFO] BUILD SUCCESS\n[INFO] Total time: 4.123 s\n", 1}},
      {"hadolint", {Joined(Linter("hadolint"), 80), 1}},
      {"shellcheck", {Joined(Linter("shellcheck"), 80), 1}},
      {"yamllint", {Joined(Linter("yamllint"), 80), 1}},
      {"markdownlint", {Joined(Linter("markdownlint"), 80), 1}},
      {"ansible-playbook", {"changed: [host3]\nPLAY RECAP", 1}},
      {"make", {"gcc -o app app.c", 1}},
      {"gcc", {"src/app.c:10:5: warning: unused variable 'x'", 1}},
      {"helm", {"Release \"app\" has been upgraded. Happy Helming!", 1}},
      {"kubectl",
       {"NAME        READY   STATUS    RESTARTS   AGE\n" + Joined(pod, 29) + Omitted(61) +
            Joined(pod, 30),
        2}},
      {"kubectl-logs", {"INFO worker processed job (x120)", 1}},
      {"kubectl-describe",
       {"Name: app-123\nNamespace: default\nEvents (last 5 of 81):\n" + Joined(event, 4) + "\n",
        1}},
      {"ping",
       {"--- example.com ping statistics ---\n"
        "100 packets transmitted, 100 received, 0% packet loss",
        1}},
      // One cut, one marker, and the tail is the output's own.
      {"df",
       {"Filesystem     1K-blocks    Used Available Use% Mounted on\n" + Joined(disk, 9) +
            Omitted(62) + Joined(disk, 9) + "\n",
        1}},
      {"du",
       {Joined("123456\t./node_modules/pkg", 20) + Omitted(80) +
            Joined("123456\t./node_modules/pkg", 20),
        2}},
      {"ps",
       {"PID TTY          TIME CMD\n" + Joined(proc, 14) + Omitted(52) + Joined(proc, 14) + "\n",
        1}},
      {"gcloud",
       {"NAME          ZONE           STATUS\n" + Joined(vm, 14) + Omitted(51) + Joined(vm, 15),
        2}},
      {"systemctl",
       {"● app.service - App\n   Loaded: loaded\n   Active: active (running)\n" +
            Joined(journal, 7) + Omitted(63) + Joined(journal, 10),
        2}},
      {"jq", {"[\n" + Joined(row, 19) + Omitted(42) + Joined(row, 19) + "\n]", 2}},
      {"turbo", {"turbo: ok", 2}},
      {"nx",
       {Joined("> nx run app:build", 30) + Omitted(21) + Joined("> nx run app:build", 29) +
            "\nSuccessfully ran target build for project app",
        2}},
      {"just",
       {Joined("just --unstable recipe", 25) + Omitted(31) + Joined("just --unstable recipe", 24) +
            "\ndone",
        2}},
      {"task", {"task: ok", 2}},
      {"mise",
       {Joined("mise installing node@22", 25) + Omitted(30) + Joined("mise installing node@22", 25),
        2}},
      {"xcodebuild", {"** BUILD SUCCEEDED **", 1}},
      {"cmake", {"CMake configured ok", 1}},
      // The sample is a failed build: it must not read as "ninja: ok".
      {"ctest", {"100% tests passed, 0 tests failed out of 80", 1}},
      {"ninja", {"ninja: FAILED (0 errors, 0 unique warnings, 12/400 steps)", 1}},
      {"aws", {"JSON: {Reservations: [1 items], NextToken: \"abc\"}", 1}},
      {"yadm", {"modified: .zshrc", 1}},
      {"terraform-plan", {"Terraform " + plan, 1}},
      {"tofu-plan", {"OpenTofu " + plan, 1}},
      {"tofu-init", {"tofu init: ok", 2}},
      {"tofu-fmt", {"tofu fmt: ok (no changes)", 1}},
      {"tofu-validate", {"ok (valid)", 1}},
      {"tofu", {"OpenTofu " + plan, 1}},
      {"pip", {"pip: ok (up to date)", 2}},
      {"poetry", {"Installing dependencies from lock file\nWriting lock file", 1}},
      {"uv", {"uv: ok (up to date)", 1}},
      {"swift-build", {"swift build: ok (build complete)", 1}},
      {"stat",
       {"  File: main.rs\r\n"
        "  Size: 12345           Blocks: 24         IO Block: 4096   regular file\r\n"
        "Access: (0644/-rw-r--r--)  Uid: ( 1000/ user)   Gid: ( 1000/ user)\r",
        1}},
      {"liquibase", {"Liquibase command 'update' was executed successfully.", 1}},
  };
}

// Walks the built-in list, not the samples, so a newly added filter fails here until it has both a
// sample and an expectation.
TEST(BuiltInSamplesTest, EveryBuiltInFilterShrinksItsSampleAsSpecified) {
  const auto samples = Samples();
  const auto expectations = Expectations();
  const FilterEngine engine;
  std::set<std::string> covered;
  for (const auto& filter : BuiltInFilters::All()) {
    const auto sample = samples.find(filter.id);
    const auto expected = expectations.find(filter.id);
    // These two must stop the test instead of only recording a failure, because both iterators are
    // dereferenced below and an end iterator must not be.
    ASSERT_NE(sample, samples.end()) << filter.id;
    ASSERT_NE(expected, expectations.end()) << filter.id;
    covered.insert(filter.id);
    // No exit code is given, so each filter has to judge success from the text alone. The ninja
    // sample shows why this matters: its last line says the build stopped, and the result has to
    // say FAILED.
    const auto result = engine.Apply(filter, sample->second.Text(), std::nullopt);
    EXPECT_EQ(result.text, expected->second.text) << filter.id;
    EXPECT_EQ(result.stages_applied, expected->second.stages_applied) << filter.id;
    EXPECT_EQ(result.filter_id, filter.id);
  }
  // Each covered id was found in both maps, so equal sizes mean equal keys. A larger map holds an
  // entry for an id that is no longer in the list, perhaps after a rename.
  EXPECT_EQ(covered.size(), samples.size());
  EXPECT_EQ(covered.size(), expectations.size());
}

// dotnet prints "0 Warning(s)" and "0 Error(s)" on consecutive lines; with a
// carriage return between them the success text does not fire.
TEST(BuiltInSamplesTest, MsBuildSuccessNeedsBareLineFeed) {
  const auto& filter = testing::BuiltIn("dotnet-msbuild-noise");
  const FilterEngine engine;
  // The success text replaces the whole output here, including the "Build succeeded." line.
  EXPECT_EQ(engine.Apply(filter, "Build succeeded.\n    0 Warning(s)\n    0 Error(s)\n", 0).text,
            "ok (build succeeded)");
  // Exit code 0 does not change the outcome: the two lines come back as they were, except for the
  // final "\n". The "\r" before it stays because it belongs to the line.
  EXPECT_EQ(engine.Apply(filter, "    0 Warning(s)\r\n    0 Error(s)\r\n", 0).text,
            "    0 Warning(s)\r\n    0 Error(s)\r");
}

TEST(BuiltInSamplesTest, ValidateSuccessIsGuardedByErrorsAndWarnings) {
  const FilterEngine engine;
  // Both filters carry the same success rule, so both are tried. The loop variable is a
  // std::string, so each literal is converted once and can be used for the lookup and in the
  // failure message.
  for (const std::string id : {"tofu-validate", "tofu"}) {
    const auto& filter = testing::BuiltIn(id);
    // Searches for the short text instead of comparing the full result, so the test is only about
    // whether the success rule fired.
    EXPECT_NE(
        engine.Apply(filter, "Success! The configuration is valid.\n", 0).text.find("ok (valid)"),
        std::string::npos)
        << id;
    // The two words differ in letter case, and either must block the success text even though the
    // exit code is 0.
    for (const std::string noise : {"Warning: deprecated attribute", "ERROR: x"}) {
      // The noise follows the success line, so the guard has to look at the whole output; checking
      // just the line that matched would miss it and hide the warning from the reader.
      const auto text = "Success! The configuration is valid.\n" + noise + "\n";
      EXPECT_EQ(engine.Apply(filter, text, 0).text.find("ok (valid)"), std::string::npos) << id;
    }
  }
}

}  // namespace
}  // namespace drov::infrastructure::filters

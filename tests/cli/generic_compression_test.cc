// End to end: `drov -c` reduces long or noisy output of commands that no tool
// reducer knows with the generic stages and truncation, and adds the footer.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <regex>
#include <string>

#include "common/text.h"
#include "test_support.h"

namespace drov::testing {
namespace {

/// Runs `drov -c <line>` with its home and data directory in a sandbox.
class Sandbox {
 public:
  Sandbox() { std::filesystem::create_directories(dir_.path() / "home"); }

  ProcessRun Drov(const std::string& line) const {
    RunSpec spec;
    spec.env = {{"HOME", (dir_.path() / "home").string()},
                {"DROV_STORAGE_PATH", (dir_.path() / "data").string()},
                {"LC_ALL", "C"}};
    spec.cwd = dir_.path();
    return RunDrov({"-c", line}, spec);
  }

  /// Writes a file and returns its path.
  std::string File(const std::string& name, const std::string& content) const {
    return dir_.Write(name, content).string();
  }

  /// An executable program named `name` in the sandbox that prints `content`
  /// as a tool would: its output is a report, not a file's content.
  std::string Program(const std::string& name, const std::string& content) const {
    const std::string printed = File(name + ".out", content);
    const std::filesystem::path program =
        dir_.Write(name, "#!/bin/sh\nexec cat '" + printed + "'\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    return program.string();
  }

 private:
  TempDir dir_;
};

/// The output without its footer; fails the test when the last line is not a
/// generic footer with a saving.
std::string BodyBeforeFooter(const std::string& out) {
  static const std::regex kFooter(
      "\n\\[drov: (\\d+)\u2192(\\d+) tok, -(\\d+)%, reducer=generic\\]\n$");
  std::smatch m;
  if (!std::regex_search(out, m, kFooter)) {
    ADD_FAILURE() << "no generic footer at the end of:\n" << out;
    return out;
  }
  EXPECT_LT(std::stoi(m[2]), std::stoi(m[1]));
  return out.substr(0, static_cast<size_t>(m.position(0)));
}

TEST(GenericCompressionTest, LongOutputShowsHeadMarkerTailAndFooter) {
  Sandbox box;
  ProcessRun run = box.Drov("seq 1 5000");
  ASSERT_EQ(run.exit_code, 0) << run.err;

  const std::string body = BodyBeforeFooter(run.out);
  std::string head;
  for (int i = 1; i <= 80; ++i) head += std::to_string(i) + "\n";
  // Bare numbers, 400 to 599 among them, are nothing to keep.
  std::string tail;
  for (int i = 4922; i <= 5000; ++i) tail += "\n" + std::to_string(i);
  EXPECT_EQ(body, head + "[4841 lines omitted, 0 safety-relevant lines preserved]" + tail);
}

TEST(GenericCompressionTest, SmallOutputHasNoFooter) {
  Sandbox box;
  ProcessRun run = box.Drov("echo hi");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "hi\n");
}

TEST(GenericCompressionTest, NoiseIsRemoved) {
  Sandbox box;
  std::string noisy = "\x1B[1m\x1B[34mFetching\x1B[0m dependencies\n";
  const char* frames[] = {"\u280B", "\u2819", "\u2839", "\u2838", "\u283C", "\u2834"};
  for (int i = 0; i < 30; ++i) noisy += std::string(frames[i % 6]) + "\n";
  for (int i = 0; i <= 100; i += 10) {
    noisy += "[" + std::string(i / 10, '#') + std::string(10 - i / 10, ' ') + "] " +
             std::to_string(i) + "%\n";
  }
  for (int i = 0; i < 40; ++i) noisy += "Resolving registry.example.org\n";
  noisy += "\x1B[32mAll dependencies installed\x1B[0m\n";
  const std::string program = box.Program("fetch", noisy);

  ProcessRun run = box.Drov(program);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(BodyBeforeFooter(run.out),
            "Fetching dependencies\n"
            "Resolving registry.example.org\n[... \u00d7 40 in all]\n"
            "All dependencies installed");
}

TEST(GenericCompressionTest, ErrorInTheMiddleOfALongOutputSurvives) {
  Sandbox box;
  std::string log;
  for (int i = 1; i <= 1000; ++i) log += "item" + std::to_string(i) + " processed\n";
  log += "ERROR: payment service unreachable\n";
  for (int i = 1001; i <= 2000; ++i) log += "item" + std::to_string(i) + " processed\n";
  const std::string program = box.Program("worker", log);

  ProcessRun run = box.Drov(program);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::string body = BodyBeforeFooter(run.out);
  EXPECT_NE(
      body.find("\nitem80 processed\n[920 lines omitted, 1 safety-relevant lines preserved]\n"
                "ERROR: payment service unreachable\n[921 lines omitted]\nitem1922 processed\n"),
      std::string::npos)
      << body;
}

// Output is exactly what the command printed, or it carries the footer: a
// change whose saving the footer would eat (here one blank-line run) is not
// made.
TEST(GenericCompressionTest, SmallSavingsLeaveTheOutputAsPrinted) {
  Sandbox box;
  std::string text;
  for (int i = 1; i <= 12; ++i) text += "step " + std::to_string(i) + " of the nightly job done\n";
  text += "\n\n\n\nall steps done\n";
  ProcessRun run = box.Drov(box.Program("nightly", text));
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, text);
}

// A file's content is data: separators, rulers, test-report lines and
// repeated lines of it all stay, byte for byte, however it is read.
TEST(GenericCompressionTest, FileContentComesBackAsPrinted) {
  Sandbox box;
  const std::string dir = std::string(FixturesPath()) + "/content/";
  for (const char* fixture : {"front_matter.md", "documents.yaml", "results.tap"}) {
    const std::string path = dir + fixture;
    const std::string content = ReadFile(path);
    for (const std::string& line : {"cat " + path, "head -n 400 " + path, "sed -n 1,400p " + path,
                                    "cat " + path + " | tail -n 400"}) {
      ProcessRun run = box.Drov(line);
      ASSERT_EQ(run.exit_code, 0) << line << "\n" << run.err;
      EXPECT_EQ(run.out, content) << line;
    }
  }
}

// A long file comes back as its head, one marker with the count of the
// lines left out, and its tail: no loose lines from its middle.
TEST(GenericCompressionTest, LongFileIsItsHeadOneMarkerAndItsTail) {
  Sandbox box;
  std::string source;
  std::string head;
  std::string tail;
  for (int i = 1; i <= 724; ++i) {
    const std::string line = i % 9 == 0 ? "        raise PermissionError(f'{user} may not {action}')"
                                        : "    check_" + std::to_string(i) + "(user, action)";
    source += line + "\n";
    if (i <= 80) head += line + "\n";
    if (i >= 646) tail += "\n" + line;
  }
  ProcessRun run = box.Drov("cat " + box.File("policy.py", source));
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // 724 lines and the empty one after the last line feed: the tail holds
  // the last 79 lines and that empty one, which the footer's line replaces.
  EXPECT_EQ(BodyBeforeFooter(run.out), head + "[lines 81\u2013645 omitted]" + tail);
}

// A long log file's one error line comes back with its number between the
// markers of what was cut around it: the agent sees the line it needed.
TEST(GenericCompressionTest, LongLogFileKeepsItsErrorLineWithItsNumber) {
  Sandbox box;
  std::string log;
  for (int i = 1; i <= 601; ++i) {
    log += i == 300 ? "2026-03-01T10:05:00Z ERROR db timeout at request 300\n"
                    : "2026-03-01T10:05:00Z INFO request " + std::to_string(i) + " ok\n";
  }
  ProcessRun run = box.Drov("cat " + box.File("app.log", log));
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::string body = BodyBeforeFooter(run.out);
  EXPECT_NE(body.find("INFO request 80 ok\n[lines 81\u2013299 omitted]\n"
                      "300: 2026-03-01T10:05:00Z ERROR db timeout at request 300\n"
                      "[lines 301\u2013522 omitted]\n2026-03-01T10:05:00Z INFO request 523 ok\n"),
            std::string::npos)
      << body;
}

// However much a tool prints, the answer stays within a fixed budget, and
// the diagnostics of the cut part that did not fit are counted.
TEST(GenericCompressionTest, HugeLogStaysWithinTheBudgetWithItsCount) {
  Sandbox box;
  std::string log;
  for (int i = 1; i <= 300000; ++i) {
    log += i % 5 == 0 ? "2026-03-01T10:00:00Z WARN slow request " + std::to_string(i) + "\n"
                      : "2026-03-01T10:00:00Z INFO request " + std::to_string(i) + " ok\n";
  }
  ProcessRun run = box.Drov(box.Program("service", log));
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::string body = BodyBeforeFooter(run.out);
  EXPECT_LE(body.size(), 100u * 1024);
  // Too large to map its findings, the log keeps its warning lines by their
  // start, at most 40, and counts the rest.
  EXPECT_NE(body.find("\n\u2026 59,928 more warnings like these\n"), std::string::npos);
  const std::vector<std::string_view> lines = common::SplitLines(body);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](std::string_view l) { return l.find(" WARN ") != l.npos; }),
            40 + 32);  // 40 from the cut part, 16 of the head and 16 of the tail
}


// Output that nothing cut comes back as the bytes the command wrote: text
// that is not UTF-8 is not re-encoded, a missing final line feed is not
// added, and a command that printed nothing prints nothing.
TEST(GenericCompressionTest, UncutOutputComesBackByteForByte) {
  Sandbox box;
  std::string binary;
  std::uint32_t state = 69;
  for (int i = 0; i < 100 * 1000; ++i) {
    state = state * 1103515245u + 12345u;
    binary += static_cast<char>(state >> 24);
  }
  std::string random_text;  // 60,000 bytes: base64 -w0 prints 80,000 and no line feed
  for (int i = 0; i < 60000; ++i) random_text += static_cast<char>(binary[i] ^ 0x5a);
  const std::string binary_file = box.File("blob.bin", binary);
  const std::string latin1_file = box.File("menu.txt", "caf\xe9 cr\xe8me br\xfbl\xe9" "e\n");
  const std::string base64_source = box.File("random.bin", random_text);

  struct Case {
    std::string line;
    std::string out;
  };
  const Case cases[] = {
      {"cat " + latin1_file, "caf\xe9 cr\xe8me br\xfbl\xe9" "e\n"},
      {"cat " + binary_file, binary},
      {"printf abc", "abc"},
      {"true", ""},
      {"printf 'a\\nb' >&2", "a\nb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ProcessRun run = box.Drov(c.line);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out.size(), c.out.size());
    EXPECT_TRUE(run.out == c.out);
  }
  ProcessRun base64 = box.Drov("base64 -w0 " + base64_source);
  ASSERT_EQ(base64.exit_code, 0) << base64.err;
  EXPECT_EQ(base64.out.size(), 80000u);
  EXPECT_NE(base64.out.back(), '\n');
}

}  // namespace
}  // namespace drov::testing

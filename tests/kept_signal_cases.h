#ifndef DROV_TESTS_KEPT_SIGNAL_CASES_H_
#define DROV_TESTS_KEPT_SIGNAL_CASES_H_

#include <string>
#include <string_view>
#include <vector>

namespace drov::testing {

/// One row of tests/fixtures/filters/kept_signal_cases.tsv: a real capture of
/// a tool, how to replay it, and which of its lines must survive
/// compression. Read by the kept-signal test and the savings benchmark.
struct KeptSignalCase {
  std::string command;    // run through `drov -c`; its program is the stand-in
  std::string fixture;    // under tests/fixtures/filters
  int exit_code = 0;      // the tool's
  std::string filter_id;  // the built-in filter for `drov filters test`; empty: none
  std::string pattern;    // the lines of the capture that must survive; empty: none
  std::string after;      // the lines after the lines it finds must survive too
};

/// The cases of the table's text: six tab-separated columns a row, "-" for
/// an empty one; blank lines and lines starting with # are skipped. Throws
/// std::runtime_error on a row of another width.
std::vector<KeptSignalCase> ParseKeptSignalCases(std::string_view table);

/// The lines of `raw` (colours taken out, trimmed, blank ones skipped) that
/// the case's patterns pick: the needles that must appear in Drov's output.
std::vector<std::string> KeptSignalNeedles(const KeptSignalCase& c, std::string_view raw);

}  // namespace drov::testing

#endif  // DROV_TESTS_KEPT_SIGNAL_CASES_H_

#include "cli/commands/filters_command.h"

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "cli/commands/table_text.h"
#include "common/cancellation.h"
#include "common/number_format.h"
#include "common/text.h"
#include "infrastructure/system/system_file_system.h"

namespace drov::cli::commands {

using domain::filters::CompiledFilterDefinition;
using domain::filters::FilterSavingsEstimate;
using domain::filters::FilterScope;

namespace {

constexpr std::string_view kSavingsNote =
    "Estimates use synthetic payloads and the configured tokenizer; validate important filters "
    "with real command output.";

void Write(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
}

std::string_view ScopeWord(FilterScope scope) {
  switch (scope) {
    case FilterScope::kBuiltIn:
      return "built-in";
    case FilterScope::kUserGlobal:
      return "user-global";
    case FilterScope::kProjectLocal:
      return "project-local";
  }
  return "unknown";
}

/// Sums over the shown estimates. The saving comes from the sums, so rows
/// that lost tokens reduce it.
struct SavingsTotals {
  std::int64_t before = 0;
  std::int64_t after = 0;

  std::int64_t Saved() const { return before > after ? before - after : 0; }
  std::int32_t Percent() const { return domain::filters::SavedPercentOf(before, after); }
};

SavingsTotals TotalsOf(const std::vector<FilterSavingsEstimate>& estimates) {
  SavingsTotals totals;
  for (const FilterSavingsEstimate& estimate : estimates) {
    totals.before += estimate.original_tokens;
    totals.after += estimate.compressed_tokens;
  }
  return totals;
}

std::string CutApplies(const std::string& applies) {
  if (common::Utf16Length(applies) <= 22) return applies;
  return std::string(common::TruncateUtf16(applies, 19)) + "...";
}

std::string EscapePipes(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '|') out += '\\';
    out += c;
  }
  return out;
}

std::string Number(std::int64_t value) { return common::FormatInt(value); }

}  // namespace

std::string RenderFilterList(const std::vector<CompiledFilterDefinition>& filters) {
  if (filters.empty()) return "No filters found.\n";
  std::string out = PadRight("ID", 30) + " " + PadRight("SCOPE", 14) + " APPLIES-TO\n";
  out += std::string(60, '-') + "\n";
  for (const CompiledFilterDefinition& filter : filters) {
    out += PadRight(filter.id, 30) + " " + PadRight(ScopeWord(filter.scope), 14) + " " +
           (filter.applies_to.empty() ? std::string("(any)") : common::Join(filter.applies_to, ", ")) +
           "\n";
  }
  return out;
}

std::string RenderSavingsTable(const std::vector<FilterSavingsEstimate>& estimates) {
  const std::string rule = std::string(86, '-') + "\n";
  std::string out = PadRight("FILTER", 26) + " " + PadRight("APPLIES", 22) + " " +
                    PadLeft("ORIG", 8) + " " + PadLeft("COMP", 8) + " " + PadLeft("SAVED", 8) +
                    " " + PadLeft("SAVE%", 6) + "\n" + rule;
  for (const FilterSavingsEstimate& e : estimates) {
    out += PadRight(e.filter_id, 26) + " " + PadRight(CutApplies(e.applies_to), 22) + " " +
           PadLeft(Number(e.original_tokens), 8) + " " + PadLeft(Number(e.compressed_tokens), 8) +
           " " + PadLeft(Number(e.SavedTokens()), 8) + " " + PadLeft(Number(e.SavedPercent()), 5) +
           "%\n";
  }
  const SavingsTotals totals = TotalsOf(estimates);
  out += rule + PadRight("TOTAL", 49) + " " + PadLeft(Number(totals.before), 8) + " " +
         PadLeft(Number(totals.after), 8) + " " + PadLeft(Number(totals.Saved()), 8) + " " +
         PadLeft(Number(totals.Percent()), 5) + "%\n";
  return out;
}

std::string RenderSavingsMarkdown(const std::vector<FilterSavingsEstimate>& estimates) {
  std::string out =
      "| Filter | Applies | Original Tokens | Compressed Tokens | Saved Tokens | Saved |\n"
      "|---|---:|---:|---:|---:|---:|\n";
  for (const FilterSavingsEstimate& e : estimates) {
    out += "| " + EscapePipes(e.filter_id) + " | " + EscapePipes(e.applies_to) + " | " +
           Number(e.original_tokens) + " | " + Number(e.compressed_tokens) + " | " +
           Number(e.SavedTokens()) + " | " + Number(e.SavedPercent()) + "% |\n";
  }
  const SavingsTotals totals = TotalsOf(estimates);
  out += "| **TOTAL** |  | **" + Number(totals.before) + "** | **" + Number(totals.after) +
         "** | **" + Number(totals.Saved()) + "** | **" + Number(totals.Percent()) + "%** |\n";
  return out;
}

Command FiltersCommand::Build() const {
  Command filters("filters", "Manage DSL filters for output compression.");
  filters.AddSubcommand(BuildList());
  filters.AddSubcommand(BuildTest());
  filters.AddSubcommand(BuildSavings());
  return filters;
}

Command FiltersCommand::BuildList() const {
  Command list("list", "List all available filters.");
  list.SetAction([service = filter_service_](const ParseResult&, InvocationContext&) {
    Write(stdout, RenderFilterList(service().repository().GetAll()));
    return 0;
  });
  return list;
}

Command FiltersCommand::BuildTest() const {
  Command test("test", "Apply a filter to a file and print the result.");
  test.AddArgument({"filter-id", "The ID of the filter to test."});
  test.AddArgument({"file", "Path to the file to filter."});
  test.SetAction([service = filter_service_](const ParseResult& parsed, InvocationContext& context) {
    const std::string path = parsed.Argument("file");
    const infrastructure::system::SystemFileSystem files;
    if (!files.FileExists(path)) {
      Write(stderr, "File not found: " + path + "\n");
      return 1;
    }
    const std::string text = infrastructure::system::DecodeFileText(files.ReadAllBytes(path));
    common::ThrowIfCancellationRequested(context.StopToken());
    const std::string id = parsed.Argument("filter-id");
    std::optional<std::string> filtered = service().TestFilter(id, text);
    if (!filtered) {
      Write(stderr, "Filter '" + id + "' not found. Run `drov filters list` to see the filters.\n");
      return 1;
    }
    if (!filtered->ends_with('\n')) *filtered += '\n';
    Write(stdout, *filtered);
    return 0;
  });
  return test;
}

Command FiltersCommand::BuildSavings() const {
  Command savings("savings",
                  "Estimate built-in filter savings from synthetic command-output payloads.");
  Option id;
  id.aliases = {"--id"};
  id.description = "Only estimate savings for a single filter ID.";
  id.value_name = "filter-id";
  id.arity = OptionArity::kOne;
  savings.AddOption(id);
  Option min_saved;
  min_saved.aliases = {"--min-saved"};
  min_saved.description = "Only show filters saving at least this many estimated tokens.";
  min_saved.value_name = "min-saved";
  min_saved.arity = OptionArity::kOne;
  min_saved.int32_value = true;
  savings.AddOption(min_saved);
  Option format;
  format.aliases = {"--format"};
  format.description = "Output format: table or markdown.";
  format.value_name = "format";
  format.arity = OptionArity::kOne;
  savings.AddOption(format);
  Option markdown;
  markdown.aliases = {"--markdown"};
  markdown.description = "Output the savings report as a Markdown table.";
  savings.AddOption(markdown);

  savings.SetAction([service = filter_service_, estimator = savings_estimator_](
                        const ParseResult& parsed, InvocationContext&) {
    const std::string format =
        parsed.Has("--markdown") ? "markdown" : parsed.Value("--format").value_or("table");
    const std::optional<std::string> id = parsed.Value("--id");
    const bool by_id = id && !common::IsNullOrWhiteSpace(*id);
    const std::int32_t min_saved =
        common::ParseInt32(parsed.Value("--min-saved").value_or("0")).value_or(0);

    std::vector<const CompiledFilterDefinition*> built_ins;
    for (const CompiledFilterDefinition& filter : service().repository().GetAll()) {
      if (filter.scope == FilterScope::kBuiltIn && (!by_id || filter.id == *id)) {
        built_ins.push_back(&filter);
      }
    }
    if (built_ins.empty()) {
      Write(stderr, by_id ? "No built-in filter found with id '" + *id + "'.\n"
                          : std::string("No built-in filters found.\n"));
      return 1;
    }

    std::vector<FilterSavingsEstimate> shown;
    for (FilterSavingsEstimate& estimate : estimator().EstimateAll(built_ins)) {
      if (estimate.SavedTokens() >= min_saved) shown.push_back(std::move(estimate));
    }

    std::string report;
    if (common::EqualsIgnoreCase(format, "markdown") || common::EqualsIgnoreCase(format, "md")) {
      report = RenderSavingsMarkdown(shown);
    } else if (common::EqualsIgnoreCase(format, "table")) {
      report = RenderSavingsTable(shown);
    } else {
      Write(stderr, "Unknown format '" + format + "'. Expected 'table' or 'markdown'.\n");
      return 1;
    }
    Write(stdout, report + "\n" + std::string(kSavingsNote) + "\n");
    return 0;
  });
  return savings;
}

}  // namespace drov::cli::commands

/*
 * Builds the commands that index source code and query the stored index, and renders their answers
 * as text or JSON. Each action carries its own copy of the service access, so it can outlive the
 * object that built it. The symbol, graph and diagnostics queries start from the project of the
 * current directory, the Markdown query from the project of the named file. Before querying, they
 * warn about an unfinished index run. Answers go to standard output, while progress, notices and
 * failures go to standard error, so a pipe receives the answer alone.
 */
#include "cli/commands/code_command.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "application/services/code_language_registry.h"
#include "cli/commands/code_json_context.h"
#include "cli/commands/table_text.h"
#include "common/number_format.h"
#include "common/shell_quote.h"
#include "common/text.h"
#include "infrastructure/system/heap_reuse.h"

namespace drov::cli::commands {

namespace ci = sdk::code_intelligence;
using application::services::CodeIndexService;

namespace {

// Writes by length, so a NUL byte inside the text does not cut it short.
void Print(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

/// A failure the user must see: one line on standard error, exit code 1.
int Fail(const std::string& message) {
  std::string line = message + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  return 1;
}

/// Shows an index run's progress on a terminal's standard error, one line
/// rewritten in place at most ten times a second, and clears it at the end.
class TerminalProgress {
 public:
  void operator()(const application::services::CodeIndexProgress& progress) {
    auto now = std::chrono::steady_clock::now();
    bool phase_changed = progress.phase != phase_;
    // A new phase is drawn at once, even within the 100 ms, or a short phase might never be seen.
    // Since phase_ starts empty, the first named phase also counts as a change.
    if (!phase_changed && now - shown_ < std::chrono::milliseconds(100)) return;
    shown_ = now;
    phase_ = progress.phase;
    // "\r" returns to the start of the line and "\x1b[K" erases to its end, so a shorter text
    // leaves nothing of a longer one behind. No newline is written, which lets the next call
    // overwrite the line. The counts are left out while the total is still 0.
    std::string line = "\r\x1b[Kdrov code index: " + std::string(progress.phase);
    if (progress.total > 0) {
      line += " " + common::FormatInt(static_cast<int64_t>(progress.done)) + "/" +
              common::FormatInt(static_cast<int64_t>(progress.total)) + " files";
    }
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    written_ = true;
  }

  // Erases only what was drawn: without the written_ test, a run that reported no progress would
  // still send escape codes to the terminal.
  ~TerminalProgress() {
    if (written_) std::fputs("\r\x1b[K", stderr);
  }

 private:
  std::string phase_;
  std::chrono::steady_clock::time_point shown_{};
  bool written_ = false;
};

/// Why a query of the project has nothing to read, when it has no index.
std::optional<std::string> MissingIndex(const application::services::CodeQueryService& query,
                                        const std::string& project_root, std::stop_token stop) {
  // The sense is inverted: an empty result means the query may go on, a value is the finished
  // message for Fail.
  if (query.HasIndex(project_root, stop)) return std::nullopt;
  return "No code index for '" + project_root + "': run `drov code index` first.";
}

Option StringOption(std::string name, std::string description) {
  Option option;
  option.aliases = {std::move(name)};
  option.description = std::move(description);
  // Read back from the alias because name has been moved from by now. The name must begin with its
  // two dashes, which are cut off here: "--path" gives the value name "path".
  option.value_name = option.aliases.back().substr(2);
  option.arity = OptionArity::kOne;
  return option;
}

Option IntOption(std::string name, std::string description) {
  Option option = StringOption(std::move(name), std::move(description));
  // Makes the parser check the text itself: `--depth x` becomes a parse error that ends the
  // invocation, so an action does not have to report a malformed number.
  option.int32_value = true;
  return option;
}

// The arity stays at the default of Option. The actions ask for such an option only with Has and
// read no value from it.
Option FlagOption(std::string name, std::string description) {
  Option option;
  option.aliases = {std::move(name)};
  option.description = std::move(description);
  return option;
}

Option JsonOption() { return FlagOption("--json", "Emit JSON."); }

int32_t IntValue(const ParseResult& parsed, const std::string& name, int32_t fallback) {
  std::optional<std::string> value = parsed.Value(name);
  // An absent option and a text that does not parse both end in the fallback, so callers get a
  // usable number without a check of their own.
  if (!value) return fallback;
  return common::ParseInt32(*value).value_or(fallback);
}

/// Says on standard error, once, that the project's index is incomplete: a
/// run that did not finish left it so, and an answer may lack what that run
/// had still to store.
void SayIfIncomplete(const application::services::CodeQueryService& query,
                     const std::string& project_root, std::stop_token stop) {
  // The value is the start of the unfinished run, put into the message as it is. This is a notice
  // and not a failure: the caller goes on with its query, and the exit code does not change.
  std::optional<std::string> started = query.UnfinishedIndexRun(project_root, stop);
  if (!started) return;
  std::string line = "drov: the code index of '" + project_root +
                     "' is incomplete: an index run started " + *started +
                     " did not finish; run `drov code index` to complete it.\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

/// What a symbol query that found nothing asked for, as one line.
std::string NoSymbolsMatched(const ci::CodeSymbolQuery& query) {
  // Repeats the filters in the form they were typed, with each value quoted for the shell, so the
  // line can be copied back into a command. Filters that were not given are left out.
  std::vector<std::string> filters;
  if (query.query) filters.push_back("--query " + common::ShellWord(*query.query));
  if (query.path) filters.push_back("--path " + common::ShellWord(*query.path));
  if (query.kind) filters.push_back("--kind " + common::ShellWord(*query.kind));
  if (filters.empty()) return "No symbols in the code index.";
  return "No symbols matched " + common::Join(filters, " ") + ".";
}

/// What a graph query that found nothing asked for, as one line.
std::string NothingInGraph(const ci::CodeGraphQuery& query) {
  std::vector<std::string> filters;
  // Skips the options that were not given. The labels passed below must match the option names
  // BuildGraph registers. The depth is not listed, because it filters nothing out.
  auto add = [&](std::string_view option, const std::optional<std::string>& value) {
    if (value) filters.push_back(std::string(option) + " " + common::ShellWord(*value));
  };
  add("--symbol", query.symbol_id);
  add("--edge-kind", query.edge_kind);
  add("--from", query.from);
  add("--to", query.to);
  add("--references", query.references);
  add("--callers", query.callers);
  add("--callees", query.callees);
  add("--path", query.path);
  if (filters.empty()) return "No edges in the code index.";
  return "Nothing matched " + common::Join(filters, " ") + ".";
}

/// Whether an answer of `rows` rows was cut at `limit`: a full answer is
/// counted again without the limit (`count`).
template <typename Count>
AnswerCut CutOf(size_t rows, int32_t limit, Count count) {
  // For a limit of 100: 99 rows are complete and are not counted again; 100 rows with a count of
  // 100 are complete too; 100 rows with a count of 250 are cut, with total 250. When the count is
  // not available, a full answer is reported as cut without a total, since more rows cannot be
  // ruled out. The limit must not be negative, as the cast would turn it into a huge number.
  if (rows < static_cast<size_t>(limit)) return {};
  std::optional<int64_t> total = count();
  if (total && *total <= static_cast<int64_t>(rows)) return {};
  return AnswerCut{.truncated = true, .total = total};
}

/// Says on standard error that an answer was cut, and how to narrow it.
void SayCut(const AnswerCut& cut, size_t rows, std::string_view what, std::string_view narrow) {
  if (!cut.truncated) return;
  std::string line = "drov: showing the first " + common::FormatInt(static_cast<int64_t>(rows));
  if (cut.total) line += " of " + common::FormatInt(*cut.total);
  // The row count doubles as the limit here, because CutOf marks an answer as cut only once its
  // rows have reached that limit. With 100 rows of 250 symbols the line begins "drov: showing the
  // first 100 of 250 symbols (one answer holds at most 100)".
  line += " " + std::string(what) + " (one answer holds at most " +
          common::FormatInt(static_cast<int64_t>(rows)) + ")";
  if (!narrow.empty()) line += "; narrow the query with " + std::string(narrow);
  line += ".\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

/// The project whose index the queries of this invocation read.
std::string CurrentProject(const CodeIndexService& index) {
  // The project follows from the working directory alone. The `--path` option of the symbol and
  // graph queries filters within that project and does not select another one.
  return index.ProjectRootOf(CodeIndexService::FullPath("."));
}

std::string Location(const ci::SourceSpan& span) {
  return common::FormatInt(span.start_line) + ":" + common::FormatInt(span.start_column);
}

std::string Confidence(const ci::ProviderProvenance& provenance) {
  // Two decimals keep the figures comparable from line to line: 0.9 shows as 0.90.
  return common::FormatFixed(provenance.confidence, 2);
}

/// Why a file was left out, as the summary says it.
std::string SkipReasonText(std::string_view reason) {
  if (reason == "size") {
    return "over " + common::FormatInt(CodeIndexService::kMaxFileBytes) + " bytes";
  }
  if (reason == "link") return "a link that dangles, loops or leads out of the project";
  if (reason == "special-file") return "not a regular file";
  if (reason == "name") return "its name is not valid UTF-8";
  if (reason == "unreadable") return "it could not be read";
  // A reason without a wording here is shown as it came, so a newly added one still reaches the
  // user.
  return std::string(reason);
}

/// The files a run left out: each by name with its reason (those skipped
/// for their budget are named by their warning), then how many were of no
/// known language.
std::string RenderSkipped(const ci::CodeIndexResult& result) {
  std::string text;
  for (const ci::SkippedFile& file : result.skipped_files) {
    if (file.reason != "budget")
      text += "Skipped " + file.path + ": " + SkipReasonText(file.reason) + ".\n";
  }
  if (result.files_unsupported > 0) {
    text += "Files of no known language: " + common::FormatInt(result.files_unsupported) +
            " (not indexed).\n";
  }
  return text;
}

}  // namespace

std::string CodeCommand::RenderIndexResult(const ci::CodeIndexResult& result) {
  // The short form needs at least one unchanged file. A project where nothing was found at all
  // therefore gets the full summary with its zeros, and is not called up to date.
  if (result.files_indexed == 0 && result.files_deleted == 0 && result.files_unchanged > 0) {
    std::string text =
        "Index up to date: " + common::FormatInt(result.files_unchanged) + " files unchanged.\n";
    for (const ci::SkippedFile& file : result.skipped_files) {
      text += "Skipped " + file.path + ": " + SkipReasonText(file.reason) + ".\n";
    }
    return text;
  }
  std::string text = "Indexed " + common::FormatInt(result.files_indexed) + " files, skipped " +
                     common::FormatInt(result.files_skipped);
  if (result.files_deleted > 0) text += ", deleted " + common::FormatInt(result.files_deleted);
  text += ".\nSymbols: " + common::FormatInt(result.symbol_count) +
          ", references: " + common::FormatInt(result.reference_count) +
          ", edges: " + common::FormatInt(result.edge_count) +
          ", diagnostics: " + common::FormatInt(result.diagnostic_count) + "\n";
  if (result.files_without_symbols > 0) {
    text += "Files without symbols: " + common::FormatInt(result.files_without_symbols) +
            " (`drov code diagnostics` names them).\n";
  }
  // The warnings come before the skipped files and already name those left out for their budget,
  // which is why RenderSkipped passes over them.
  for (const std::string& warning : result.warnings) text += warning + "\n";
  return text + RenderSkipped(result);
}

// The id comes first, as it is what `drov code graph --symbol` takes. No symbols give an empty
// text; the command reports that case on standard error.
std::string CodeCommand::RenderSymbols(const std::vector<ci::CodeSymbol>& symbols) {
  std::string text;
  for (const ci::CodeSymbol& symbol : symbols) {
    text += symbol.id + " " + PadRight(symbol.kind, 10) + " " + PadRight(symbol.name, 32) + " " +
            symbol.file_path + ":" + Location(symbol.span) + "\n";
  }
  return text;
}

std::string CodeCommand::RenderGraph(const ci::CodeGraphResult& graph) {
  // An edge starting at a symbol shows the symbol's name and the place in
  // its file; ids alone say nothing to a reader (`--callers`).
  std::unordered_map<std::string_view, const ci::CodeSymbol*> symbols;
  // Keys and values point into graph.symbols instead of copying it, which holds because the graph
  // is not changed while the map lives. For a repeated id the first symbol stays.
  for (const ci::CodeSymbol& symbol : graph.symbols) symbols.emplace(symbol.id, &symbol);
  std::string text;
  for (const ci::CodeDependencyEdge& edge : graph.edges) {
    // Three cases follow. A source found in the map gives its name and file. An unknown id
    // beginning with "sym_" has no file to show. Any other id is itself taken as the file.
    auto found = symbols.find(edge.source_id);
    const ci::CodeSymbol* source = found == symbols.end() ? nullptr : found->second;
    // Other sources are files (imports) or symbols no longer indexed.
    std::string file = source ? source->file_path.str()
                              : (edge.source_id.starts_with("sym_") ? "" : edge.source_id);
    // A named target keeps its id in brackets, so that it can be used in a further query; without
    // a name the id stands alone.
    std::string target = edge.target_name ? *edge.target_name + " (" + edge.target_id + ")" : edge.target_id;
    text += PadRight(edge.kind, 10) + " " + (source ? source->name : edge.source_id) + " -> " + target +
            " [" + edge.target_resolution_status + "] " + edge.provenance.provider_id + "/" +
            Confidence(edge.provenance);
    if (edge.source_span) text += " " + (file.empty() ? "" : file + ":") + Location(*edge.source_span);
    text += "\n";
  }
  // References follow the edges in the same text. They carry no source symbol, so their place in
  // the file stands where an edge shows its source.
  for (const ci::CodeReference& reference : graph.references) {
    text += PadRight(reference.kind, 10) + " " + reference.file_path + ":" + Location(reference.span) + " -> " +
            reference.target + " [" + reference.provenance.provider_id + "/" + Confidence(reference.provenance) +
            "]\n";
  }
  return text;
}

std::string CodeCommand::RenderDiagnostics(const std::vector<ci::CodeDiagnostic>& diagnostics) {
  // An empty list gets its sentence here, on standard output, because for this command it is a
  // normal answer with exit code 0. Symbol and graph queries report an empty answer through Fail
  // instead.
  if (diagnostics.empty()) return "No code intelligence diagnostics recorded.\n";
  std::string text;
  for (const ci::CodeDiagnostic& diagnostic : diagnostics) {
    text += PadRight(diagnostic.severity, 7) + " " + PadRight(diagnostic.code, 24) + " " + diagnostic.file_path +
            " " + diagnostic.message + "\n";
  }
  return text;
}

Command CodeCommand::Build() const {
  // This command has subcommands but no action of its own, so the parser answers a bare `drov
  // code` with "Required command was not provided."
  Command code("code", "Index and query source code structure.");
  code.AddSubcommand(BuildIndex());
  code.AddSubcommand(BuildSymbols());
  code.AddSubcommand(BuildGraph());
  code.AddSubcommand(BuildDiagnostics());
  return code;
}

Command CodeCommand::BuildIndex() const {
  Command index("index", "Index source code structure.");
  index.AddOption(StringOption("--path", "Path to a file or directory to index."));
  index.AddOption(JsonOption());
  index.AddOption(FlagOption("--full", "Force a complete re-index, ignoring cached state."));
  index.SetAction([services = services_](const ParseResult& parsed, InvocationContext& context) {
    std::string path = parsed.Value("--path").value_or("");
    std::error_code ec;
    // A missing or blank path passes this test and goes to the service as it is. The error_code
    // overload returns false instead of throwing, so a path that cannot be examined is also
    // reported as not found.
    if (!common::IsNullOrWhiteSpace(path) && !std::filesystem::exists(path, ec)) {
      return Fail("Path not found: " + path);
    }
    const CodeIndexService& service = services.index();
    // An index that cannot be kept is a failure, before the walk and after
    // it, never a summary of what was parsed.
    auto unsaved = [](const std::string& problem) {
      return Fail("drov code index: " + problem +
                  ". Point DROV_STORAGE_PATH (or storage_path in ~/.drov/config.json) at a writable directory.");
    };
    // Asked first so that no time goes into parsing files whose index could not be kept. The same
    // question after the run catches a problem that arose during it.
    if (std::optional<std::string> problem = service.StorageProblem(context.StopToken())) return unsaved(*problem);
    // This process ends with the save: freed heap is better kept than
    // handed back and faulted in again.
    infrastructure::system::KeepFreedHeapForReuse();
    // Progress only for a person watching: never into a pipe or a file.
    std::optional<TerminalProgress> terminal;
    application::services::CodeIndexProgressSink progress;
    if (::isatty(STDERR_FILENO) == 1) {
      terminal.emplace();
      // The sink refers to the one TerminalProgress instead of holding a copy, since the last
      // phase, the time shown and the written flag must be the same ones the final clearing looks
      // at. It must not be called after the reset below, when the optional is empty.
      progress = [&terminal](const application::services::CodeIndexProgress& step) { (*terminal)(step); };
    }
    ci::CodeIndexResult result = parsed.Has("--full") ? service.IndexFull(path, context.StopToken(), progress)
                                                      : service.IndexIncremental(path, context.StopToken(), progress);
    // Clears the progress line before anything else is printed. Left to the end of the action, the
    // summary or the failure message would start on the line where the progress still stands.
    terminal.reset();
    if (std::optional<std::string> problem = service.StorageProblem(context.StopToken())) return unsaved(*problem);
    // Only the JSON needs a newline added, as the rendered text ends its own lines.
    Print(parsed.Has("--json") ? CodeJsonContext::Serialize(result) + "\n" : RenderIndexResult(result));
    // Skipped files and warnings are part of a successful run and leave the exit code at 0.
    return 0;
  });
  return index;
}

Command CodeCommand::BuildSymbols() const {
  Command symbols("symbols", "Query indexed symbols.");
  symbols.AddOption(StringOption("--query", "Filter symbols by name."));
  symbols.AddOption(StringOption("--path", "Filter symbols by indexed relative path prefix."));
  symbols.AddOption(StringOption("--kind", "Filter symbols by kind."));
  symbols.AddOption(JsonOption());
  symbols.SetAction([services = services_](const ParseResult& parsed, InvocationContext& context) {
    // An option that was not given stays empty and means no filter, which NoSymbolsMatched relies
    // on when it lists what was asked.
    ci::CodeSymbolQuery query{
        .query = parsed.Value("--query"), .path = parsed.Value("--path"), .kind = parsed.Value("--kind")};
    std::string project = CurrentProject(services.index());
    // Checked before the query, or a project that was never indexed would be told that no symbol
    // matched.
    if (std::optional<std::string> missing = MissingIndex(services.query(), project, context.StopToken())) {
      return Fail(*missing);
    }
    SayIfIncomplete(services.query(), project, context.StopToken());
    std::vector<ci::CodeSymbol> found = services.query().QuerySymbols(project, query, context.StopToken());
    // The count takes the same query as the rows, so both numbers speak of the same set. It runs
    // only when the answer is full.
    AnswerCut cut = CutOf(found.size(), ci::kMaxSymbolsPerAnswer, [&] {
      return services.query().CountSymbols(project, query, context.StopToken());
    });
    bool json = parsed.Has("--json");
    // Printed before the test for an empty answer, so a JSON reader gets a whole document even
    // when the exit code is 1. In text form nothing is written then but the failure line.
    Print(json ? CodeJsonContext::Serialize(found, cut) + "\n" : RenderSymbols(found));
    if (found.empty()) return Fail(NoSymbolsMatched(query));
    // The JSON already carries the cut, so the notice is for the text form only.
    if (!json) SayCut(cut, found.size(), "symbols", "--path, --kind or --query");
    return 0;
  });
  return symbols;
}

Command CodeCommand::BuildGraph() const {
  Command graph("graph", "Query indexed dependency graph edges.");
  graph.AddOption(StringOption("--symbol", "Symbol id to center the graph on."));
  graph.AddOption(StringOption("--edge-kind", "Filter graph edges by kind."));
  graph.AddOption(StringOption("--from", "Filter graph edges by source symbol id."));
  graph.AddOption(StringOption("--to", "Filter graph edges by target symbol id or target name."));
  graph.AddOption(StringOption("--references", "List syntactic reference candidates for a name."));
  graph.AddOption(StringOption("--callers", "List call edges targeting a symbol id or name."));
  graph.AddOption(StringOption("--callees", "List call edges emitted from a symbol id."));
  graph.AddOption(StringOption("--path", "Filter graph edges by relative path prefix."));
  graph.AddOption(IntOption("--depth", "Graph depth. Only direct edges are stored, so a depth above 1 adds nothing."));
  graph.AddOption(JsonOption());
  graph.SetAction([services = services_](const ParseResult& parsed, InvocationContext& context) {
    ci::CodeGraphQuery query{.symbol_id = parsed.Value("--symbol"),
                             .path = parsed.Value("--path"),
                             .depth = IntValue(parsed, "--depth", 1),
                             .edge_kind = parsed.Value("--edge-kind"),
                             .from = parsed.Value("--from"),
                             .to = parsed.Value("--to"),
                             .references = parsed.Value("--references"),
                             .callers = parsed.Value("--callers"),
                             .callees = parsed.Value("--callees")};
    std::string project = CurrentProject(services.index());
    if (std::optional<std::string> missing = MissingIndex(services.query(), project, context.StopToken())) {
      return Fail(*missing);
    }
    SayIfIncomplete(services.query(), project, context.StopToken());
    ci::CodeGraphResult found = services.query().QueryGraph(project, query, context.StopToken());
    // Counted once, when either list is full.
    std::optional<std::optional<ci::CodeGraphTotals>> totals;
    // The member pointer picks the edge or the reference figure from the one shared count.
    auto total = [&](int64_t ci::CodeGraphTotals::*member) -> std::optional<int64_t> {
      if (!totals) totals = services.query().CountGraph(project, query, context.StopToken());
      if (!*totals) return std::nullopt;
      return (**totals).*member;
    };
    // Edges and references have separate limits, so one list can be cut while the other is
    // complete, and each gets its own notice.
    AnswerCut edges = CutOf(found.edges.size(), ci::kMaxEdgesPerAnswer,
                            [&] { return total(&ci::CodeGraphTotals::edges); });
    AnswerCut references = CutOf(found.references.size(), ci::kMaxReferencesPerAnswer,
                                 [&] { return total(&ci::CodeGraphTotals::references); });
    bool json = parsed.Has("--json");
    Print(json ? CodeJsonContext::Serialize(found, edges, references) + "\n" : RenderGraph(found));
    // Nothing found is a failure a script can test, as for symbols.
    if (found.edges.empty() && found.references.empty()) return Fail(NothingInGraph(query));
    if (!json) {
      SayCut(edges, found.edges.size(), "edges", "--path, --edge-kind, --from, --to or --callers");
      SayCut(references, found.references.size(), "references", "--path");
    }
    return 0;
  });
  return graph;
}

Command CodeCommand::BuildDiagnostics() const {
  Command diagnostics("diagnostics", "List code intelligence diagnostics.");
  diagnostics.AddOption(JsonOption());
  diagnostics.SetAction(
      [services = services_](const ParseResult& parsed, InvocationContext& context) {
        std::string project = CurrentProject(services.index());
        SayIfIncomplete(services.query(), project, context.StopToken());
        std::vector<ci::CodeDiagnostic> found =
            services.diagnostics().QueryDiagnostics(project, context.StopToken());
        AnswerCut cut = CutOf(found.size(), ci::kMaxDiagnosticsPerAnswer, [&] {
          return services.diagnostics().CountDiagnostics(project, context.StopToken());
        });
        bool json = parsed.Has("--json");
        Print(json ? CodeJsonContext::Serialize(found, cut) + "\n" : RenderDiagnostics(found));
        // This command has no filter to offer, and the empty text makes SayCut leave out the
        // advice on narrowing.
        if (!json) SayCut(cut, found.size(), "diagnostics", "");
        return 0;
      });
  return diagnostics;
}

Command CodeCommand::BuildMd() const {
  // Build does not add this command under `code`; its own messages call it `drov md`. The action
  // settles which file and project are meant, refreshes the index, and then fills the JSON
  // document and the text side by side. The parts asked for can be combined and come out in a
  // fixed order: frontmatter, table of contents, sections.
  Command md("md", "Query indexed Markdown structure.");
  md.AddArgument({"file", "Relative path to the indexed Markdown file."});
  md.AddOption(FlagOption("--toc", "Print the table of contents."));
  md.AddOption(StringOption("--section", "Print a specific section by heading path or text."));
  md.AddOption(IntOption("--depth", "Maximum heading depth for --toc."));
  md.AddOption(FlagOption("--frontmatter", "Print frontmatter."));
  md.AddOption(JsonOption());
  md.SetAction([services = services_](const ParseResult& parsed, InvocationContext& context) {
    const std::string file = parsed.Argument("file");
    const CodeIndexService& index = services.index();
    const application::services::CodeQueryService& query = services.query();
    std::stop_token stop = context.StopToken();

    // The file as the user named it, looked up under its project's key.
    std::string full_path = CodeIndexService::FullPath(file);
    std::error_code ec;
    // Directories are turned away here as well, with the same message.
    if (!std::filesystem::is_regular_file(full_path, ec)) return Fail("File not found: " + file);
    // The index reads headings only from Markdown files: any other file
    // would show as empty, which reads as a Markdown file without headings.
    if (application::services::CodeLanguageRegistry::GetLanguage(full_path) != "markdown") {
      return Fail("Not a Markdown file (.md): " + file);
    }
    // A file of exactly the limit is still accepted. On an error file_size returns the largest
    // value of its type, which would read as too big, so the test for a regular file has to come
    // first.
    if (std::filesystem::file_size(full_path, ec) > CodeIndexService::kMaxFileBytes) {
      return Fail("File is over " + common::FormatInt(CodeIndexService::kMaxFileBytes) +
                  " bytes, which Drov does not index: " + file);
    }
    // Must come before the queries below, which read the index and not the file, so that they see
    // its present headings and line numbers.
    index.EnsureFresh(full_path, stop);
    std::string directory = std::filesystem::path(full_path).parent_path().string();
    // The project is looked up from the directory of the file, not the working directory, so a
    // file in another project is read from that project's index.
    std::string project_root = index.ProjectRootOf(directory.empty() ? full_path : directory);
    // The queries know files by their path below the project root: /p/docs/a.md under /p becomes
    // docs/a.md. The step works on the text of the paths alone and follows no links, so the root
    // has to be a leading part of the full path as spelled.
    std::string relative_path =
        std::filesystem::path(full_path).lexically_relative(std::filesystem::path(project_root)).string();
    SayIfIncomplete(query, project_root, stop);

    const bool json = parsed.Has("--json");
    const std::optional<std::string> section = parsed.Value("--section");
    const bool frontmatter = parsed.Has("--frontmatter");
    // Without any choice the table of contents is shown. `--section` or `--frontmatter` alone
    // turns it off, and adding `--toc` brings it back beside them.
    const bool toc = parsed.Has("--toc") || (!section && !frontmatter);
    MarkdownQueryJsonResult document{.file_path = file};
    std::string text;

    if (frontmatter) {
      document.frontmatter = query.QueryFrontmatter(project_root, relative_path, stop);
      if (document.frontmatter) {
        text += *document.frontmatter + "\n";
      } else {
        // Missing frontmatter is a plain answer here and does not make the command fail, unlike a
        // section that is not found.
        text += "(no frontmatter)\n";
      }
    }
    if (toc) {
      document.toc = query.QueryToc(project_root, relative_path, IntValue(parsed, "--depth", 3), stop);
      for (const ci::MarkdownSection& entry : *document.toc) {
        // Two spaces for each level below the first: level 1 gets none, level 3 gets four. The
        // lower bound of 0 keeps a level under 1 from becoming a huge count in the unsigned cast.
        text += std::string(2 * static_cast<size_t>(std::max(entry.heading_level - 1, 0)), ' ') +
                entry.heading_text + "\n";
      }
    }
    if (section) {
      document.section = section;
      // Creates the list even if nothing will match, so that "asked for, none found" differs from
      // "not asked for". The reads of *document.sections below depend on it.
      document.sections.emplace();
      for (ci::MarkdownSection& entry : query.QueryMarkdownSections(project_root, relative_path, stop)) {
        // The comparison is exact, letter case included. A heading text may occur several times in
        // a file, and then each such section is returned; the full heading path is the narrower
        // choice.
        if (entry.heading_path == *section || entry.heading_text == *section) {
          document.sections->push_back(std::move(entry));
        }
      }
      document.section_matched = !document.sections->empty();
      // The section as written: an agent quotes or edits it, so fences,
      // backticks and links stay.
      for (const ci::MarkdownSection& entry : *document.sections) {
        text += entry.heading_path + " (L" + common::FormatInt(entry.start_line) + "-" +
                common::FormatInt(entry.end_line) + ")\n\n" + entry.text.value_or("(no content)");
        // Adds a newline only when the section does not end with one, so the next heading line
        // starts on its own line without an extra blank one.
        if (!text.ends_with('\n')) text += "\n";
      }
    }
    Print(json ? CodeJsonContext::Serialize(document) + "\n" : text);
    // Nothing found is a failure a script can test, as grep's is.
    if (section && !*document.section_matched) {
      return Fail("No Markdown section matched '" + *section + "'. Run `drov md " + common::ShellWord(file) +
                  "` to list the headings.");
    }
    return 0;
  });
  return md;
}

}  // namespace drov::cli::commands

/*
 * Exercises three structure providers, tree-sitter, Markdown and a regex fallback, both directly
 * and through the registry that picks one for a language. Catalogs with grammars removed or
 * replaced simulate broken installations, and the tests check which provider then answers and what
 * it reports. A parse takes a file identity, a text and a stop token, and returns a document with
 * symbols, sections and provenance. Other tests drive the grammar gate itself with small, garbled
 * and deeply nested texts. Cancellation arrives through the token, whereas the time budget is set
 * by a scope object around the calls.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

#include "application/services/code_structure_provider_registry.h"
#include "common/cancellation.h"
#include "common/work_budget.h"
#include "infrastructure/code_intelligence/markdown_structure_provider.h"
#include "infrastructure/code_intelligence/regex_fallback_code_structure_provider.h"
#include "infrastructure/code_intelligence/tree_sitter_code_structure_provider.h"
#include "infrastructure/code_intelligence/tree_sitter_grammar_catalog.h"
#include "infrastructure/code_intelligence/tree_sitter_grammar_gate.h"

namespace drov::infrastructure::code_intelligence {
namespace {

using application::services::CodeStructureProviderRegistry;
using sdk::code_intelligence::CodeFileIdentity;
using sdk::code_intelligence::CodeStructureDocument;
using namespace std::string_literals;

// A language record the core must refuse: only its ABI version is read
// before that, and 1 lies below every version the core supports.
struct RefusedLanguage {
  uint32_t abi_version = 1;
  // Zero-filled room behind the version, so that the object seen through the cast is not just four
  // bytes long.
  unsigned char rest[512] = {};
};
const RefusedLanguage kRefused;
// Has the signature of a grammar's entry function and hands out an object of static lifetime, so
// the pointer stays valid however long a catalog or parser keeps it.
const TSLanguage* RefusedEntry() { return reinterpret_cast<const TSLanguage*>(&kRefused); }
const TSLanguage* NullEntry() { return nullptr; }

/// The built-in catalog with some grammars left out or replaced.
TreeSitterGrammarCatalog CatalogWith(const std::vector<std::string_view>& missing,
                                     const std::vector<std::string_view>& refused = {},
                                     const std::vector<std::string_view>& null = {}) {
  std::vector<TreeSitterEntryPoint> entries;
  auto listed = [](const std::vector<std::string_view>& list, std::string_view library) {
    return std::find(list.begin(), list.end(), library) != list.end();
  };
  // Entries are copied by value, so replacing an entry function changes this list and leaves the
  // built-in catalog as it was.
  for (TreeSitterEntryPoint entry : TreeSitterGrammarCatalog::Builtin().Entries()) {
    // A missing library has no entry at all, while a refused or null one keeps its entry and fails
    // when its function is called. These are different paths, so the tests need both.
    if (listed(missing, entry.library)) continue;
    if (listed(refused, entry.library)) entry.entry = &RefusedEntry;
    // Runs after the refused replacement, so a library named in both lists ends up with the null
    // entry.
    if (listed(null, entry.library)) entry.entry = &NullEntry;
    entries.push_back(entry);
  }
  return TreeSitterGrammarCatalog(std::move(entries));
}

/// The standard registration over one catalog.
struct Providers {
  // The providers are built from a catalog passed by reference, so callers keep the catalog in a
  // named object that outlives this one. The registry receives the addresses of its sibling
  // members in order of preference, with the fallback last.
  explicit Providers(const TreeSitterGrammarCatalog& catalog)
      : tree_sitter(catalog), markdown(catalog), registry({&tree_sitter, &markdown, &fallback}) {}
  TreeSitterCodeStructureProvider tree_sitter;
  MarkdownStructureProvider markdown;
  RegexFallbackCodeStructureProvider fallback;
  // Declared after the providers it points to, so it is built after them and destroyed before
  // them.
  CodeStructureProviderRegistry registry;
};

// Hostile input, the whole suite [label: hostile]
TEST(CodeStructureProvidersTest, SelectByLanguage) {
  // The cases below hold pointers to these catalogs, which is why they are named locals and not
  // temporaries.
  TreeSitterGrammarCatalog no_python = CatalogWith({"tree-sitter-python"});
  TreeSitterGrammarCatalog refused_go = CatalogWith({}, {"tree-sitter-go"});
  TreeSitterGrammarCatalog null_rust = CatalogWith({}, {}, {"tree-sitter-rust"});
  TreeSitterGrammarCatalog no_markdown = CatalogWith({"tree-sitter-markdown"});
  TreeSitterGrammarCatalog no_javascript = CatalogWith({"tree-sitter-javascript"});
  struct Case {
    const TreeSitterGrammarCatalog* catalog;
    std::string language;
    std::string provider;
  };
  const TreeSitterGrammarCatalog* all = &TreeSitterGrammarCatalog::Builtin();
  // Whether a grammar is missing, refused or null, its language goes to the fallback, while other
  // languages of the same catalog are unaffected: without Python, "go" still gets tree-sitter.
  // Markdown without its grammar also leaves its own provider. Matching ignores case, and an
  // unknown or empty language goes to the fallback.
  std::vector<Case> cases = {
      {all, "markdown", "markdown"},
      {all, "MARKDOWN", "markdown"},
      {all, "Python", "tree-sitter"},
      {all, "cobol", "regex-fallback"},
      {all, "", "regex-fallback"},
      {&no_python, "python", "regex-fallback"},
      {&no_python, "go", "tree-sitter"},
      {&refused_go, "go", "regex-fallback"},
      {&null_rust, "rust", "regex-fallback"},
      {&no_markdown, "markdown", "regex-fallback"},
      {&no_markdown, "Markdown", "regex-fallback"},
      {&no_javascript, "javascript", "regex-fallback"},
      {&no_javascript, "jsx", "regex-fallback"},  // jsx has no grammar of its own
      {&no_javascript, "tsx", "tree-sitter"},
  };
  // With the full catalog these languages must all reach tree-sitter. Markdown is absent here
  // because it has a provider of its own.
  for (std::string_view language :
       {"c-sharp", "typescript", "tsx", "javascript", "jsx", "python", "go", "rust", "java", "c",
        "cpp", "bash", "json", "yaml", "toml"}) {
    cases.push_back({all, std::string(language), "tree-sitter"});
  }
  for (const Case& c : cases) {
    // Built anew for each case, since the registry keeps its first answer for a language and must
    // not carry it into the next case.
    Providers providers(*c.catalog);
    EXPECT_EQ(providers.registry.Select(c.language).Id(), c.provider) << c.language;
    // The first answer stays: asking again gives the same provider.
    EXPECT_EQ(providers.registry.Select(c.language).Id(), c.provider) << c.language;
  }
}

// Compares the health messages word for word, so a change in wording or in the order of languages
// shows up here. Tree-sitter's status stays "ok" when C++ and YAML are missing and their names
// just drop out of the list, but the loss of JavaScript turns it into a warning that names the
// library.
TEST(CodeStructureProvidersTest, HealthTexts) {
  struct Case {
    std::vector<std::string_view> missing;
    std::string tree_sitter_status, tree_sitter_message, markdown_status, markdown_message;
  };
  // Sorted by language id. The id jsx is listed on its own although it uses the JavaScript
  // grammar, and Markdown is left to the other provider's message.
  std::string all_languages =
      "bash:grammar+queries, c:grammar+queries, c-sharp:grammar+queries, cpp:grammar+queries, "
      "go:grammar+queries, java:grammar+queries, javascript:grammar+queries, "
      "json:grammar+queries, jsx:grammar+queries, python:grammar+queries, rust:grammar+queries, "
      "toml:grammar+queries, tsx:grammar+queries, typescript:grammar+queries, yaml:grammar+queries";
  const Case cases[] = {
      {{}, "ok", "Tree-sitter library loaded. " + all_languages, "ok",
       "Tree-sitter markdown loaded. markdown:grammar"},
      {{"tree-sitter-cpp", "tree-sitter-yaml", "tree-sitter-markdown"}, "ok",
       "Tree-sitter library loaded. bash:grammar+queries, c:grammar+queries, "
       "c-sharp:grammar+queries, go:grammar+queries, java:grammar+queries, "
       "javascript:grammar+queries, json:grammar+queries, jsx:grammar+queries, "
       "python:grammar+queries, rust:grammar+queries, toml:grammar+queries, "
       "tsx:grammar+queries, typescript:grammar+queries",
       "warn",
       "Tree-sitter grammar library 'tree-sitter-markdown' with entry function "
       "'tree_sitter_markdown' is not available."},
      {{"tree-sitter-javascript"}, "warn",
       "Tree-sitter grammar library 'tree-sitter-javascript' with entry function "
       "'tree_sitter_javascript' is not available.",
       "ok", "Tree-sitter markdown loaded. markdown:grammar"},
  };
  for (const Case& c : cases) {
    TreeSitterGrammarCatalog catalog = CatalogWith(c.missing);
    Providers providers(catalog);
    auto tree_sitter = providers.tree_sitter.CheckHealth();
    EXPECT_EQ(tree_sitter.provider_id, "tree-sitter");
    EXPECT_EQ(tree_sitter.status, c.tree_sitter_status);
    EXPECT_EQ(tree_sitter.message, c.tree_sitter_message);
    auto markdown = providers.markdown.CheckHealth();
    EXPECT_EQ(markdown.provider_id, "markdown");
    EXPECT_EQ(markdown.status, c.markdown_status);
    EXPECT_EQ(markdown.message, c.markdown_message);
  }
  // Checked once outside the loop, because this provider takes no catalog and its answer cannot
  // vary with the cases.
  auto fallback = RegexFallbackCodeStructureProvider().CheckHealth();
  EXPECT_EQ(fallback.provider_id, "regex-fallback");
  EXPECT_EQ(fallback.status, "ok");
  EXPECT_EQ(fallback.message, "Regex fallback provider available.");
}

// The stop is requested before the first call, so each provider must notice it by itself and throw
// the cancellation error instead of returning a document. The Markdown provider appears twice,
// with and without its grammar, to cover both of its ways of parsing.
TEST(CodeStructureProvidersTest, CancelledParsesFailBeforeAnyWork) {
  TreeSitterGrammarCatalog no_markdown = CatalogWith({"tree-sitter-markdown"});
  Providers providers(TreeSitterGrammarCatalog::Builtin());
  Providers without_grammar(no_markdown);
  std::stop_source source;
  source.request_stop();
  CodeFileIdentity python{.relative_path = "a.py", .language = "python"};
  CodeFileIdentity markdown{.relative_path = "a.md", .language = "markdown"};
  const application::ports::ICodeStructureProvider* cases[] = {
      &providers.tree_sitter, &providers.markdown, &providers.fallback, &without_grammar.markdown};
  for (const auto* provider : cases) {
    // Gives each provider a language it handles, so that an unsupported language cannot be the
    // cause of the exception.
    const CodeFileIdentity& file = provider->Id() == "markdown" ? markdown : python;
    EXPECT_THROW(provider->Parse(file, "# x\ndef f(): pass\n", source.get_token()),
                 common::OperationCanceledError)
        << provider->Id();
  }
}

// Fixes the provenance that consumers see. The Markdown provider keeps its id and version without
// a working grammar, but its facts drop from "syntactic" at 0.75 to "heuristic" at 0.45, with the
// same two sections and two symbols for the two headings.
TEST(CodeStructureProvidersTest, DocumentsCarryTheirProvidersProvenance) {
  TreeSitterGrammarCatalog no_markdown = CatalogWith({"tree-sitter-markdown"});
  TreeSitterGrammarCatalog refused_markdown = CatalogWith({}, {"tree-sitter-markdown"});
  Providers providers(TreeSitterGrammarCatalog::Builtin());
  Providers missing(no_markdown);
  Providers refused(refused_markdown);
  CodeFileIdentity python{.relative_path = "a.py", .language = "python"};
  CodeFileIdentity markdown{.relative_path = "a.md", .language = "markdown"};
  std::string markdown_text = "# Title\n## Part\ntext\n";
  struct Case {
    const application::ports::ICodeStructureProvider* provider;
    const CodeFileIdentity* file;
    std::string text;
    std::string provider_id, version, query_version, fact_kind;
    double confidence;
    size_t sections;
    size_t symbols;
  };
  const Case cases[] = {
      {&providers.tree_sitter, &python, "class A:\n    pass\n", "tree-sitter", "1.3.0",
       "tree-sitter-syntactic-graph-1", "syntactic", 0.8, 0, 1},
      {&providers.markdown, &markdown, markdown_text, "markdown", "1.0.0",
       "tree-sitter-syntactic-graph-1", "syntactic", 0.75, 2, 2},
      {&missing.markdown, &markdown, markdown_text, "markdown", "1.0.0",
       "tree-sitter-syntactic-graph-1", "heuristic", 0.45, 2, 2},
      {&refused.markdown, &markdown, markdown_text, "markdown", "1.0.0",
       "tree-sitter-syntactic-graph-1", "heuristic", 0.45, 2, 2},
      // Markdown at the fallback: code-style facts, no sections.
      {&providers.fallback, &markdown, markdown_text, "regex-fallback", "1", "regex-1",
       "heuristic", 0.45, 0, 0},
  };
  for (const Case& c : cases) {
    // The empty braces give a stop token without a stop state, so this parse cannot be cancelled.
    CodeStructureDocument document = c.provider->Parse(*c.file, c.text, {});
    EXPECT_EQ(document.provenance.provider_id, c.provider_id);
    EXPECT_EQ(document.provenance.provider_version, c.version);
    EXPECT_EQ(document.provenance.query_version, c.query_version);
    EXPECT_EQ(document.provenance.fact_kind, c.fact_kind) << c.provider_id;
    EXPECT_DOUBLE_EQ(document.provenance.confidence, c.confidence) << c.provider_id;
    EXPECT_EQ(document.sections.size(), c.sections) << c.provider_id;
    // Plain text must be present exactly in the cases that expect sections, so the fallback leaves
    // it unset even for a Markdown file.
    EXPECT_EQ(document.plain_text.has_value(), c.sections > 0) << c.provider_id;
    EXPECT_EQ(document.symbols.size(), c.symbols) << c.provider_id;
  }
}

// An outline is drawn from ParseOutline: it must show what a full parse shows.
TEST(CodeStructureProvidersTest, OutlineParseKeepsSymbolsAndSections) {
  Providers providers(TreeSitterGrammarCatalog::Builtin());
  CodeFileIdentity python{.relative_path = "a.py", .language = "python"};
  CodeFileIdentity markdown{.relative_path = "a.md", .language = "markdown"};
  const std::string python_text =
      "import os\nclass A(Base):\n    def run(self):\n        go(os.path)\n\ndef main():\n    A().run()\n";
  struct Case {
    const application::ports::ICodeStructureProvider* provider;
    const CodeFileIdentity* file;
    std::string text;
  };
  const Case cases[] = {
      {&providers.tree_sitter, &python, python_text},
      {&providers.fallback, &python, python_text},
      {&providers.markdown, &markdown, "# Title\n## Part\ntext `code`\n```sh\nls\n```\n"},
  };
  for (const Case& c : cases) {
    CodeStructureDocument full = c.provider->Parse(*c.file, c.text, {});
    CodeStructureDocument outline = c.provider->ParseOutline(*c.file, c.text, {});
    // Two empty lists would compare equal, so the full parse must first have found something.
    ASSERT_FALSE(full.symbols.empty()) << c.provider->Id();
    // The form of std::equal with both end iterators also compares the lengths, so an outline with
    // missing or extra symbols fails instead of being read past its end.
    EXPECT_TRUE(std::equal(full.symbols.begin(), full.symbols.end(), outline.symbols.begin(),
                           outline.symbols.end()))
        << c.provider->Id();
    // Sections are compared by count alone, unlike the symbols above.
    EXPECT_EQ(outline.sections.size(), full.sections.size()) << c.provider->Id();
    EXPECT_EQ(outline.provenance.fact_kind, full.provenance.fact_kind) << c.provider->Id();
  }
}

// Calls the provider directly, because the registry would route both languages to the fallback and
// the errors would never show. The messages must tell an unregistered language from a grammar
// whose version does not fit; the 1 in the second text is the version set in RefusedLanguage.
TEST(CodeStructureProvidersTest, TreeSitterFailuresReachTheCaller) {
  TreeSitterGrammarCatalog refused_python = CatalogWith({}, {"tree-sitter-python"});
  struct Case {
    const TreeSitterGrammarCatalog* catalog;
    std::string language;
    std::string message;
  };
  const Case cases[] = {
      {&TreeSitterGrammarCatalog::Builtin(), "cobol",
       "Tree-sitter grammar is not registered for language 'cobol'."},
      {&refused_python, "python",
       "Tree-sitter grammar 'tree-sitter-python' has ABI version 1; this library reads 13 to 15."},
  };
  for (const Case& c : cases) {
    TreeSitterCodeStructureProvider provider(*c.catalog);
    CodeFileIdentity file{.relative_path = "f", .language = c.language};
    try {
      provider.Parse(file, "x = 1\n", {});
      // Reached when Parse returns normally. Without this line a parse that wrongly succeeds would
      // leave the test green.
      ADD_FAILURE() << c.language << " parsed";
    } catch (const TreeSitterError& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
}

// The real grammars run by the real core: each language id parses a small
// sample, and garbage still gives a tree (with errors), so the gate passes.
TEST(CodeStructureProvidersTest, EveryGrammarParses) {
  const std::pair<std::string_view, std::string_view> samples[] = {
      {"c-sharp", "class A { void M() {} }"},
      {"typescript", "let x: number = 1;"},
      {"tsx", "const a = <div>{x}</div>;"},
      {"javascript", "function f() { return 1; }"},
      {"jsx", "const a = <App />;"},
      {"python", "def f():\n    return 1\n"},
      {"go", "package main\nfunc main() {}\n"},
      {"rust", "fn main() { let x = 1; }"},
      {"java", "class A { void m() {} }"},
      {"c", "int main(void) { return 0; }"},
      {"cpp", "namespace n { class A {}; }"},
      {"bash", "echo hi | wc -l\n"},
      {"json", "{\"a\": [1, 2]}"},
      {"yaml", "a: 1\nb: [x, y]\n"},
      {"toml", "[table]\nkey = \"v\"\n"},
      {"markdown", "# Title\n\nText with `code`.\n"},
  };
  TreeSitterGrammarGate gate(TreeSitterGrammarCatalog::Builtin());
  // The explicit length is needed because the text holds a null byte, at which a plain C string
  // would end. The 20 covers the nineteen bytes written here and the literal's own terminating
  // null.
  std::string garbage("\xff\xfe\0\x01 ))) {{ \xef\xbf\xbd <<<", 20);
  for (const auto& [language, sample] : samples) {
    EXPECT_TRUE(gate.CanCreateLanguage(language)) << language;
    EXPECT_NO_THROW(gate.Parse(language, sample)) << language;
    EXPECT_NO_THROW(gate.Parse(language, garbage)) << language;
    // An empty text is valid input for each grammar and must not be reported as a failure.
    EXPECT_NO_THROW(gate.Parse(language, "")) << language;
  }
}

// Nesting deeper than tree-sitter's 1,024-byte scanner state: the Markdown,
// YAML and Python scanners once wrote past it (a cloned repository's file was
// enough to corrupt memory). Each parses now, and the sanitizer build checks
// that nothing is written out of bounds on the way.
TEST(CodeStructureProvidersTest, NestingDeeperThanTheScannerStateParses) {
  // Calls the generator with the index of each piece, so that a line can grow with its depth:
  // spaces(2 * i) indents the list item at index 3 by six spaces.
  auto repeat = [](int count, auto line) {
    std::string text;
    for (int i = 0; i < count; ++i) text += line(i);
    return text;
  };
  auto spaces = [](int count) { return std::string(static_cast<size_t>(count), ' '); };
  struct Case {
    std::string name;
    CodeFileIdentity file;
    std::string text;
  };
  // The cases reach their depth in different ways: many markers on one line, or one more level on
  // each line. "quote lines" ends with 600 markers on its last line, and "python" puts an f-string
  // inside 600 nested blocks, so string state comes on top of the stored indentation.
  const Case cases[] = {
      {"quotes", {.relative_path = "q.md", .language = "markdown"}, std::string(300, '>') + " deep\n# After\n"},
      {"quote lines", {.relative_path = "l.md", .language = "markdown"},
       repeat(600, [](int i) { return std::string(static_cast<size_t>(i + 1), '>') + " x\n"; })},
      {"lists", {.relative_path = "n.md", .language = "markdown"},
       repeat(400, [&](int i) { return spaces(2 * i) + "- item\n"; })},
      {"inline lists", {.relative_path = "i.md", .language = "markdown"}, repeat(400, [](int) { return "- "; }) + "x\n"},
      {"yaml", {.relative_path = "d.yaml", .language = "yaml"},
       repeat(300, [&](int i) { return spaces(i) + "a:\n"; })},
      {"python", {.relative_path = "d.py", .language = "python"},
       repeat(600, [&](int i) { return spaces(i) + "if 1:\n"; }) + spaces(600) + "f'a{b}'\n"},
  };
  Providers providers(TreeSitterGrammarCatalog::Builtin());
  TreeSitterGrammarGate gate(TreeSitterGrammarCatalog::Builtin());
  for (const Case& c : cases) {
    // The gate is asked directly as well, because the Markdown provider reports the same id when
    // it works without a grammar, so the id check below could not reveal a failed grammar parse.
    EXPECT_NO_THROW(gate.Parse(c.file.language, c.text)) << c.name;
    CodeStructureDocument document = providers.registry.Select(c.file.language).Parse(c.file, c.text, {});
    // Shows that the file stayed with its own provider and was not answered by the regex fallback.
    EXPECT_EQ(document.provenance.provider_id,
              c.file.language == "markdown" ? "markdown" : "tree-sitter") << c.name;
  }
}

TEST(CodeStructureProvidersTest, GarbageStillGetsTreeSitterFacts) {
  TreeSitterCodeStructureProvider provider;
  CodeFileIdentity file{.relative_path = "bin.py", .language = "python"};
  // The literal is split after "\x7f" because E is a hexadecimal digit and would be read as part
  // of the escape. The "s" suffix keeps the embedded null bytes, which conversion from a C string
  // would cut off.
  std::string text = "\x7f" "ELF\0\0\xff\n"
                     "def real_function():\n\xff\xfe pass\n"s;
  CodeStructureDocument document = provider.Parse(file, text, {});
  EXPECT_EQ(document.provenance.provider_id, "tree-sitter");
  // The broken bytes before and inside the function must neither hide it nor add symbols of their
  // own.
  ASSERT_EQ(document.symbols.size(), 1u);
  EXPECT_EQ(document.symbols[0].name, "real_function");
}

// A parse that runs out of time ends as such, never as a provider failure
// (which would send the file to another provider's patterns for as long).
TEST(CodeStructureProvidersTest, RunningOutOfTimeEndsTheParseInEveryProvider) {
  std::string code;
  // Two thousand definitions give the parsers enough work for the spent budget to be noticed along
  // the way.
  for (int i = 0; i < 2000; ++i) code += "function f" + std::to_string(i) + "(a) { return a + 1; }\n";
  std::string markdown;
  for (int i = 0; i < 2000; ++i) markdown += "## Part " + std::to_string(i) + "\n\nSome *text*.\n\n";
  TreeSitterGrammarGate gate(TreeSitterGrammarCatalog::Builtin());
  TreeSitterCodeStructureProvider tree_sitter;
  MarkdownStructureProvider markdown_provider;
  RegexFallbackCodeStructureProvider fallback;
  CodeFileIdentity script{.relative_path = "a.js", .language = "javascript"};
  CodeFileIdentity notes{.relative_path = "a.md", .language = "markdown"};

  // The budget is not passed to the calls below but applies while this object lives, so it must be
  // a named variable; a temporary would end at once. Zero milliseconds means the time is already
  // used up.
  common::WorkBudgetScope spent(std::chrono::milliseconds(0));
  // The gate and the providers must all throw the same budget error, so callers can tell it from a
  // grammar that failed.
  EXPECT_THROW(gate.Parse("javascript", code), common::WorkBudgetExceededError);
  EXPECT_THROW(gate.Parse("markdown", markdown), common::WorkBudgetExceededError);
  EXPECT_THROW(tree_sitter.Parse(script, code, {}), common::WorkBudgetExceededError);
  EXPECT_THROW(markdown_provider.Parse(notes, markdown, {}), common::WorkBudgetExceededError);
  EXPECT_THROW(fallback.Parse(script, code, {}), common::WorkBudgetExceededError);
  {
    common::WorkBudgetScope ample(std::chrono::hours(1));  // the inner scope holds while it lives
    EXPECT_NO_THROW(tree_sitter.Parse(script, code, {}));
  }
  // The inner scope has ended, so the spent outer budget must apply again.
  EXPECT_THROW(fallback.Parse(script, code, {}), common::WorkBudgetExceededError);
}

}  // namespace
}  // namespace drov::infrastructure::code_intelligence

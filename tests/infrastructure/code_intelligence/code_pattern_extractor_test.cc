/*
 * Feeds small source texts to the pattern-based extractor and compares the symbols, references,
 * dependency edges and diagnostics it returns with hand-written expectations. Data takes one path
 * through most tests: a table row gives a language id and a text, a helper turns them into a
 * document, and the document is flattened into short strings that are compared as a whole list.
 * Such a comparison fixes the order of facts and the absence of extra ones, not just the presence
 * of those named. One test reads fixture files instead and holds the grammar-based provider to the
 * same expectations. The tests share no mutable state, so they can run in any order.
 */
#include "infrastructure/code_intelligence/code_pattern_extractor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "application/services/code_language_registry.h"
#include "common/number_format.h"
#include "common/sha256.h"
#include "common/text.h"
#include "infrastructure/code_intelligence/tree_sitter_code_structure_provider.h"
#include "test_support.h"

namespace drov::infrastructure::code_intelligence {
namespace {

using sdk::code_intelligence::CodeFileIdentity;
using sdk::code_intelligence::CodeStructureDocument;
using sdk::code_intelligence::CodeSymbol;
using sdk::code_intelligence::ProviderProvenance;

ProviderProvenance Provenance(double confidence = 0.8) {
  return {"tree-sitter", "1.3.0", "tree-sitter-syntactic-graph-1", "syntactic", confidence};
}

// The language id goes in as given and is not worked out from the path, which is why the default
// path can do without an extension. The path still matters to the result: it is hashed into the
// ids, and it is the source id of import edges.
CodeStructureDocument ExtractAs(const std::string& language, const std::string& text,
                                const std::string& path = "src/file") {
  CodeFileIdentity file{.relative_path = path, .language = language};
  return CodePatternExtractor::Extract(file, text, Provenance());
}

// Every definition universal-ctags reports in the fixtures (of the kinds the
// patterns cover) is a symbol of the same name starting on ctags' line; the
// ones a fixture marks as beyond the patterns are not. No symbol comes from
// a comment or a string: the fixtures hide declarations named "decoy…" in
// both. Checked with the blanks found by the grammar and by the lexical scan
// (tests/tools/ctags_expectations.py wrote the list).
TEST(CodePatternExtractorTest, StartLinesAgreeWithCtagsAndProseGivesNoSymbols) {
  // The file is one object whose keys are fixture file names and whose values are lists of
  // definitions. Malformed JSON makes parse throw, which fails the test.
  nlohmann::json expected = nlohmann::json::parse(
      testing::ReadFile(testing::Fixture("code_intelligence/ctags/expected_definitions.json")));
  // Pins the number of fixtures, so an empty or shortened list can't let the loops below pass
  // without checking anything. Adding a fixture means raising this number.
  ASSERT_EQ(expected.size(), 13u);
  TreeSitterCodeStructureProvider tree_sitter;
  for (const auto& [name, definitions] : expected.items()) {
    // The language comes from the fixture's file name through the registry, so a fixture whose
    // name the registry can't map stops the test here, before the optional is dereferenced.
    std::optional<std::string> language =
        application::services::CodeLanguageRegistry::GetLanguage(name);
    ASSERT_TRUE(language) << name;
    std::string text = testing::ReadFile(testing::Fixture("code_intelligence/ctags/" + name));
    CodeFileIdentity file{.relative_path = name, .language = *language};
    // Both documents are made from the same file identity and text, so one list of expected
    // definitions serves for both. The label goes into the failure message, since a line and a
    // name alone would not tell which of the two ways disagreed.
    const std::pair<const char*, CodeStructureDocument> documents[] = {
        {"scan", CodePatternExtractor::Extract(file, text, Provenance())},
        {"grammar", tree_sitter.Parse(file, text, {})}};
    for (const auto& [blanks, document] : documents) {
      std::string path = name + " (" + blanks + ")";
      for (const nlohmann::json& definition : definitions) {
        // The entry is read through a const reference, and nlohmann's operator[] has no defined
        // result there for an absent key. Each entry therefore has to carry name, kind, line and
        // missed.
        std::string symbol = definition["name"];
        // ctags writes "operator ==" for operator==, and "operator bool"
        // as the symbol does: compare without spaces.
        std::erase(symbol, ' ');
        int line = definition["line"];
        bool found = false;
        for (const CodeSymbol& s : document.symbols) {
          std::string name = s.name;
          std::erase(name, ' ');
          // Name and line must match on the same symbol. Overloads and specialisations repeat a
          // name on several lines, so the loop looks at all symbols instead of stopping at the
          // first one of that name.
          found |= name == symbol && s.span.start_line == line;
        }
        // The check works both ways: an entry with missed set to true demands that no symbol
        // matches. When a pattern learns to find such a definition this line fails, and the flag
        // in the list has to be turned with it.
        EXPECT_EQ(found, !definition["missed"].get<bool>())
            << path << ":" << line << " " << definition["kind"] << " " << symbol;
      }
      for (const CodeSymbol& s : document.symbols) {
        // rfind with position 0 returns 0 only when the name begins with "decoy", so anything else
        // passes. Lowering the case first lets the fixtures spell their decoys as the language's
        // naming habits ask, for example with a capital for a class.
        EXPECT_NE(common::ToLowerInvariant(s.name).rfind("decoy", 0), 0u)
            << path << ":" << s.span.start_line << " " << s.name;
      }
    }
  }
}

// A symbol starts on the line that declares it, at its first non-blank
// character; comments and strings give no symbols; keywords and uses of a
// type are no declarations; the constructs each pattern means are found.
TEST(CodePatternExtractorTest, DeclarationsStartOnTheirLineAndProseIsNoCode) {
  struct Case {
    const char* what;
    std::string language;
    std::string text;
    std::vector<std::string> symbols;  // kind:name@line:column
  };
  const Case cases[] = {
      {"python after blank lines", "python", "x = 1\n\n\n    \ndef run():\n    pass\n",
       {"function:run@5:1"}},
      {"python docstring, comment and string", "python",
       "class A:\n    \"\"\"def fake(): a function to call\"\"\"\n    # def nope():\n"
       "    def b(self):\n        return \"def no()\"\n",
       {"class:A@1:1", "function:b@4:5"}},
      {"java constructor, generic method, throw", "java",
       "public class Box {\n  public Box(int v) {}\n  public <T> List<T> wrap(T v) {\n"
       "    throw new IllegalStateException(\"void x()\");\n  }\n}\n",
       {"class:Box@1:8", "function:Box@2:3", "function:wrap@3:3"}},
      {"c: struct uses, else if, names in comments", "c",
       "/* int toHex(char c) { */\nstruct point { int x; };\nint url_decode(struct point *p) {\n"
       "  if (p) {\n  } else if (p->x) {\n  }\n  return 0;\n}\n",
       {"struct:point@2:1", "function:url_decode@3:1"}},
      {"c++ const members, constructors, operators", "cpp",
       "class Shape {\n public:\n  virtual double area() const {\n    return 0;\n  }\n};\n"
       "Shape::Shape(int n) : n_(n) {\n}\nbool Shape::operator==(const Shape& o) const {\n"
       "  return true;\n}\n",
       {"class:Shape@1:1", "function:area@3:3", "function:Shape@7:1", "function:operator==@9:1"}},
      {"rust trait impl is the type's", "rust",
       "// fn fake() {}\nimpl From<u8> for Meters {\n    fn from(v: u8) -> Self { Meters(v) }\n}\n",
       {"impl:Meters@2:1", "function:from@3:5"}},
      {"javascript function expressions", "javascript",
       "var add = function (a, b) {\n  return a + b;\n};\napi.remove = function (id) {\n"
       "  throw new Error('function x(');\n};\n",
       {"function:add@1:1", "function:remove@4:5"}},
      {"go comment and string", "go",
       "// func Fake() {}\nfunc Real() {\n\ts := \"func Nope() {}\"\n}\n", {"function:Real@2:1"}},
      {"bash comment and string", "bash", "# deploy() {\nrun() {\n  echo 'stop() {'\n}\n",
       {"function:run@2:1"}},
      {"typescript doc comment", "typescript", "/** class Fake {} */\nexport class Store {\n}\n",
       {"class:Store@2:1"}},
      {"c# comment and string", "c-sharp",
       "// class Fake\npublic class Inventory {\n  public void Add(string s) { var x = \"class N\"; }\n}\n",
       {"class:Inventory@2:8", "method:Add@3:3"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> symbols;
    // The range is a member of the temporary document, so the language keeps the whole document
    // alive until the loop ends. Going through a function that returns a reference to the list
    // would lose that guarantee before C++23.
    for (const CodeSymbol& s : ExtractAs(c.language, c.text).symbols) {
      symbols.push_back(s.kind + ":" + s.name + "@" + std::to_string(s.span.start_line) + ":" +
                        std::to_string(s.span.start_column));
    }
    EXPECT_EQ(symbols, c.symbols) << c.what;
  }
}

// Short forms of facts for the tables below: references as
// "kind target@offset confidence", edges as "kind source->target status
// confidence" with symbol ids shown as the symbol's name.
std::string Name(const CodeStructureDocument& document, const std::string& id) {
  // Returns the first symbol with this id, or the id itself if no symbol has it. The fallback is
  // what makes external targets readable, as their target id is the plain name. Two symbols of one
  // name come out alike, so a test that has to tell them apart must compare ids or lines instead.
  for (const CodeSymbol& s : document.symbols) {
    if (s.id == id) return s.name;
  }
  return id;
}

// Keeps the document's order, whatever the order of the kinds asked for, so the expected lists
// also check the order in which references are emitted. The offset printed after @ is start_byte,
// which counts UTF-16 units from 0; for the ASCII texts in the tables that equals the character
// position.
std::vector<std::string> References(const CodeStructureDocument& document,
                                    const std::vector<std::string>& kinds) {
  std::vector<std::string> out;
  for (const auto& r : document.references) {
    if (std::find(kinds.begin(), kinds.end(), r.kind) == kinds.end()) continue;
    out.push_back(r.kind + " " + r.target + "@" + std::to_string(r.span.start_byte) + " " +
                  common::FormatDouble(r.provenance.confidence));
  }
  return out;
}

// Works as References does, but prints both ends through Name. An edge shows no offset here, so
// two edges from different places in the text can give equal strings.
std::vector<std::string> Edges(const CodeStructureDocument& document,
                               const std::vector<std::string>& kinds) {
  std::vector<std::string> out;
  for (const auto& e : document.dependency_edges) {
    if (std::find(kinds.begin(), kinds.end(), e.kind) == kinds.end()) continue;
    out.push_back(e.kind + " " + Name(document, e.source_id) + "->" + Name(document, e.target_id) +
                  " " + e.target_resolution_status + " " +
                  common::FormatDouble(e.provenance.confidence));
  }
  return out;
}

// One row can check references, edges or both. An empty list of kinds switches that half off,
// while a list of kinds with an empty expectation demands that the text gives no fact of those
// kinds. Leaving the kinds out by mistake therefore makes a row pass without looking.
struct RelationCase {
  const char* what;
  std::string language;
  std::string text;
  // Which references to compare. Kinds left out here are ignored even if the text yields them, so
  // a row on calls need not list each identifier.
  std::vector<std::string> reference_kinds;
  std::vector<std::string> references;
  // Chosen apart from reference_kinds because the two use different words for one relation: the
  // reference is "inheritance" and the edge is "inherits".
  std::vector<std::string> edge_kinds;
  std::vector<std::string> edges;
};

const std::vector<std::string> kCalls = {"call"};
const std::vector<std::string> kCallEdges = {"calls"};
const std::vector<std::string> kTypes = {"inheritance", "implementation"};
const std::vector<std::string> kTypeEdges = {"inherits", "implements"};

TEST(CodePatternExtractorTest, Relationships) {
  // A call is named after the last member before the bracket: `this.save(x)` gives save at 5 and
  // `a.b.c(d)` gives c at 4. An edge also needs a symbol around the call to start from. In the
  // containers row setup() at 4 stands outside any symbol and yields a reference only, while
  // build() at 29 belongs to class A and helper() at 64 to run, the innermost one. In the Go
  // struct row Server->Logger appears twice and is no duplicate: the field name is at 22 and the
  // type at 33, and offsets are part of an id.
  const RelationCase cases[] = {
      // Calls.
      {"member call", "javascript", "this.save(x)", kCalls, {"call save@5 0.72"}, kCallEdges, {}},
      {"last member of a chain", "javascript", "a.b.c(d)", kCalls, {"call c@4 0.72"}, {}, {}},
      {"keywords are no calls", "javascript", "if (x) { return (x); }", kCalls, {}, {}, {}},
      {"a method declaration is no call",
       "c-sharp",
       "public void Foo(int x) { }",
       kCalls,
       {},
       {},
       {}},
      {"a def line is no call", "python", "def run(self):", kCalls, {}, {}, {}},
      {"a class line is no call", "python", "class Foo(Base):", kCalls, {}, {}, {}},
      {"containers: none, a class, a function",
       "python",
       "x = setup()\nclass A:\n    y = build()\n    def run(self):\n        helper()\n",
       kCalls,
       {"call setup@4 0.72", "call build@29 0.72", "call helper@64 0.72"},
       kCallEdges,
       {"calls A->build external-name 0.62", "calls run->helper external-name 0.62"}},
      // A pattern that finds `name(` also finds every definition's own
      // name (fmt/print.go: `func parsenum(` was a call from tooLarge, the
      // function before it).
      {"a go definition is no call of itself",
       "go",
       "func tooLarge(x int) bool {\n\treturn x > 1\n}\n\n"
       "func parsenum(s string) (num int) {\n\tif tooLarge(num) {\n\t}\n\treturn\n}\n",
       kCalls,
       {"call tooLarge@85 0.72"},
       kCallEdges,
       {"calls parsenum->tooLarge local-symbol 0.78"}},
      {"nor a rust, java or c one",
       "rust",
       "impl Square {\n    fn area(&self) -> f64 {\n        self.side()\n    }\n}\n",
       kCalls,
       {"call side@55 0.72"},
       kCallEdges,
       {"calls area->side external-name 0.62"}},
      {"java", "java", "class L {\n  Book first() {\n    return get(0);\n  }\n}\n", kCalls,
       {"call get@38 0.72"}, kCallEdges, {"calls first->get external-name 0.62"}},
      {"c", "c", "static int\nadd(int a)\n{\n  return twice(a);\n}\n", kCalls,
       {"call twice@33 0.72"}, kCallEdges, {"calls add->twice external-name 0.62"}},
      {"resolution statuses and recursion",
       "python",
       "def one(): pass\ndef two(): pass\ndef two(): pass\n"
       "def main():\n    one()\n    two()\n    missing()\n    main()\n",
       {},
       {},
       kCallEdges,
       {"calls main->one local-symbol 0.78", "calls main->two unresolved 0.62",
        "calls main->missing external-name 0.62", "calls main->main local-symbol 0.78"}},
      // Identifiers.
      {"type-usage and identifier",
       "javascript",
       "Foo + foo",
       {"identifier", "type-usage"},
       {"type-usage Foo@0 0.55", "identifier foo@6 0.55"},
       {},
       {}},
      {"the first word of a C definition",
       "c",
       "int add(int a) { return a; }",
       {"identifier", "type-usage"},
       {"identifier add@4 0.55", "identifier int@8 0.55", "identifier a@12 0.55",
        "identifier a@24 0.55"},
       {},
       {}},
      {"Python reserved words are no identifiers",
       "python",
       "if x is not None or flag: raise Err",
       {"identifier", "type-usage"},
       {"identifier x@3 0.55", "identifier flag@20 0.55", "type-usage Err@32 0.55"},
       {},
       {}},
      {"the same words name things in other languages",
       "javascript",
       "is or not",
       {"identifier", "type-usage"},
       {"identifier is@0 0.55", "identifier or@3 0.55", "identifier not@6 0.55"},
       {},
       {}},
      // Type relationships.
      // The last two pieces, " IFoo" twice, are one text: both take the
      // offset of the first, so the second facts are duplicates.
      {"c-sharp base list with a repeated item",
       "c-sharp",
       "class A : Base, IFoo, IFoo\n{}",
       kTypes,
       {"inheritance Base@10 0.74", "implementation IFoo@16 0.74"},
       kTypeEdges,
       {"inherits A->Base external-name 0.68", "implements A->IFoo external-name 0.68"}},
      {"c-sharp interface first",
       "c-sharp",
       "class A : IFoo, Base {}",
       kTypes,
       {"implementation IFoo@10 0.74", "implementation Base@16 0.74"},
       {},
       {}},
      {"c-sharp generic class gives nothing",
       "c-sharp",
       "class A<T> : Base {}",
       kTypes,
       {},
       kTypeEdges,
       {}},
      {"c-sharp local base",
       "c-sharp",
       "class Base {}\nclass A : Base {}",
       {},
       {},
       kTypeEdges,
       {"inherits A->Base local-symbol 0.8"}},
      {"typescript extends and implements",
       "typescript",
       "class A extends B implements C, D {}",
       kTypes,
       {"inheritance B@16 0.74", "implementation C@29 0.74", "implementation D@32 0.74"},
       kTypeEdges,
       {"inherits A->B external-name 0.68", "implements A->C external-name 0.68",
        "implements A->D external-name 0.68"}},
      {"typescript qualified base",
       "typescript",
       "class A extends React.Component {}",
       kTypes,
       {"inheritance React@16 0.74"},
       {},
       {}},
      {"typescript interface: a reference, no edge",
       "typescript",
       "interface Shape extends Base {}",
       kTypes,
       {"inheritance Base@24 0.74"},
       kTypeEdges,
       {}},
      {"javascript has no type relationships",
       "javascript",
       "class A extends B {}",
       kTypes,
       {},
       {},
       {}},
      {"java implements swallowed by extends",
       "java",
       "class A extends B implements C {}",
       kTypes,
       {"inheritance B@16 0.74"},
       {},
       {}},
      {"python bases and a keyword argument",
       "python",
       "class A(B, metaclass=M):\n    pass",
       kTypes,
       {"inheritance B@8 0.74", "inheritance metaclass@11 0.74"},
       {},
       {}},
      {"rust trait impl",
       "rust",
       "struct Point {}\nimpl Display for Point {}",
       kTypes,
       {"implementation Display@21 0.74"},
       kTypeEdges,
       // The impl is the type's symbol: the trait is not one of this file.
       {"implements Point->Display external-name 0.68"}},
      {"rust impl without trait, and with generics after impl",
       "rust",
       "impl Point {}\nimpl<T> Display for Point<T> {}",
       kTypes,
       {},
       {},
       {}},
      {"go struct members",
       "go",
       "type Server struct {\n\tLogger log.Logger\n\tmu sync.Mutex\n}",
       kTypes,
       {"implementation Logger@22 0.74", "implementation Logger@33 0.74",
        "implementation Mutex@49 0.74"},
       kTypeEdges,
       {"implements Server->Logger external-name 0.68",
        "implements Server->Logger external-name 0.68",
        "implements Server->Mutex external-name 0.68"}},
      // Overrides.
      {"c-sharp override: an edge from the method to itself",
       "c-sharp",
       "class A : B {\n  public override string ToString() { return \"\"; }\n}",
       {"override"},
       {"override ToString@39 0.76"},
       {"overrides"},
       {"overrides ToString->ToString local-symbol 0.78"}},
      {"typescript override without a symbol of its name",
       "typescript",
       "class A extends B {\n  override render() {}\n}",
       {"override"},
       {"override render@31 0.76"},
       {"overrides"},
       {"overrides A->render unresolved 0.64"}},
      {"java override in an LF file",
       "java",
       "class A extends B {\n  @Override\n  public void run() {\n  }\n}",
       {"override"},
       {"override run@46 0.76"},
       {"overrides"},
       {"overrides run->run local-symbol 0.78"}},
      {"no overrides in python",
       "python",
       "class A:\n  override = 1\n  def override(x): pass",
       {"override"},
       {},
       {"overrides"},
       {}},
  };
  // In the expected edges the status and confidence go together. For calls, one symbol of that
  // name in the text gives local-symbol and 0.78; none gives external-name and 0.62; two functions
  // named `two` give unresolved and 0.62. A function that calls itself keeps its edge, as
  // main->main shows. An override is looked up by the method's own name in the same file, so in C#
  // ToString it finds itself.
  for (const RelationCase& c : cases) {
    CodeStructureDocument document = ExtractAs(c.language, c.text);
    // An empty list of kinds would make References return nothing, so without this guard a row
    // that checks only edges would still go through the comparison, and would prove nothing by
    // passing it.
    if (!c.reference_kinds.empty()) {
      EXPECT_EQ(References(document, c.reference_kinds), c.references) << c.what;
    }
    if (!c.edge_kinds.empty()) {
      EXPECT_EQ(Edges(document, c.edge_kinds), c.edges) << c.what;
    }
  }
}

// Offsets count UTF-16 units: two for a character above U+FFFF, one for any
// other, however many bytes it takes. Ids hash those offsets.
// A call without a receiver in a file that has a module-level function and
// a method of the same name is the module's function: `run()` stayed
// unresolved, so `--callers` of the function answered nothing. A call
// through a receiver keeps both candidates.
TEST(CodePatternExtractorTest, BareCallsReachTheModuleFunction) {
  // In each text the method comes under the same name as the free function, so the name alone has
  // two candidates. The Python row puts the function first and the other two put the method first,
  // so taking simply the first or the last symbol of that name can't satisfy all rows.
  struct Case {
    std::string language;
    std::string text;
    std::string target_line;  // the line of the symbol a bare call resolves to
  };
  const Case cases[] = {
      {"python",
       "def run(args):\n    return args\n\nclass Job:\n    def run(self):\n"
       "        return self.run()\n\ndef main():\n    return run([])\n",
       "1"},
      {"go",
       "func (s *Server) run() {\n\ts.run()\n}\n\nfunc run() {\n}\n\nfunc main() {\n\trun()\n}\n",
       "5"},
      {"rust",
       "impl Job {\n    fn run(&self) {\n        self.run();\n    }\n}\n\nfn run() {\n}\n\n"
       "fn main() {\n    run();\n}\n",
       "7"},
  };
  for (const Case& c : cases) {
    CodeStructureDocument document = ExtractAs(c.language, c.text);
    // Both candidates are called run, so Name would print the same word for either. The start line
    // tells which one the edge points to.
    std::map<std::string, std::string> line_of;  // symbol id -> start line
    for (const CodeSymbol& s : document.symbols) line_of[s.id] = std::to_string(s.span.start_line);
    std::vector<std::string> calls;
    for (const auto& e : document.dependency_edges) {
      // target_name is optional, and an empty optional compares unequal to "run", so an edge
      // without a name is skipped here and needs no check of its own.
      if (e.kind != "calls" || e.target_name != "run") continue;
      // Only a resolved edge has a line to show; for the others the status stands in. If a
      // resolved id belonged to no symbol, the map would insert an empty string and the result
      // "line " would fail the comparison.
      calls.push_back(e.target_resolution_status == "local-symbol" ? "line " + line_of[e.target_id]
                                                                   : e.target_resolution_status);
    }
    // The call through `self.`/`s.` first, the bare call last.
    EXPECT_EQ(calls, (std::vector<std::string>{"unresolved", "line " + c.target_line}))
        << c.language;
  }
}

TEST(CodePatternExtractorTest, IdsHashUtf16Offsets) {
  std::string text =
      "# h\u00e9llo \U0001F600 w\u00f6rld\r\nclass Foo:\n    def bar(self):\n        baz()\n";
  // Cuts the text before the first occurrence of the needle and measures that piece in UTF-16
  // units. A needle must therefore first occur at the place meant; `bar`, for example, must not
  // turn up earlier in the comment line. One that is absent would measure the whole text.
  auto units_before = [&](std::string_view needle) {
    return static_cast<int32_t>(common::Utf16Length(text.substr(0, text.find(needle))));
  };
  // The visible part of the first line is 15 characters, 16 units with the smiley as two, and CR
  // LF brings it to 18. In UTF-8 the same piece is 22 bytes, as é and ö take two each and the
  // smiley four, so an extractor that counted bytes would fail each offset below.
  ASSERT_EQ(units_before("class"), 18) << "16 characters, the smiley counting two";
  // Sixteen hex digits are the first 64 bits of the digest. The ids keep this short form behind a
  // prefix that tells symbols, references and edges apart.
  auto hash = [](const std::string& joined) { return common::Sha256Hex(joined).substr(0, 16); };
  // The backslash is here on purpose: the hashes below are made with "src/tasks.py", so one file
  // gets the same ids whichever separator the caller uses.
  CodeStructureDocument document = ExtractAs("python", text, "src\\tasks.py");

  // Stops the test before the list is indexed at 0 and 1.
  ASSERT_EQ(document.symbols.size(), 2u);
  const CodeSymbol& foo = document.symbols[0];
  // The hashed offset is that of the name and not of the declaration: Foo is at 24, six units
  // after `class` at 18. Ids that were stored somewhere stop matching if the parts, their order or
  // the bar between them change.
  EXPECT_EQ(foo.id, "sym_" + hash("src/tasks.py|class|Foo|" + std::to_string(units_before("Foo"))));
  EXPECT_EQ(foo.file_path, "src\\tasks.py") << "the path is kept as given";
  // The span, unlike the id, starts at the keyword, 18.
  EXPECT_EQ(foo.span.start_byte, units_before("class"));
  EXPECT_EQ(foo.span.start_line, 2);
  EXPECT_EQ(document.symbols[1].id,
            "sym_" + hash("src/tasks.py|function|bar|" + std::to_string(units_before("bar"))));

  // Points into the document's own list, so it is valid only while the document lives unchanged.
  // Should there be several calls the last one wins, but the single edge asserted below fits the
  // one call to baz; `def bar(self)` is not counted as one.
  const sdk::code_intelligence::CodeReference* call = nullptr;
  for (const auto& r : document.references) {
    if (r.kind == "call") call = &r;
  }
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->id,
            "ref_" + hash("src/tasks.py|call|baz|" + std::to_string(units_before("baz"))));
  EXPECT_EQ(call->span, (sdk::code_intelligence::SourceSpan{4, 9, 4, 12, units_before("baz"),
                                                            units_before("baz") + 3}));
  ASSERT_EQ(document.dependency_edges.size(), 1u);
  // An edge's id is built on the id of the symbol it starts from, here bar, so anything that
  // changes a symbol's id changes the ids of its outgoing edges as well.
  EXPECT_EQ(document.dependency_edges[0].id, "edge_" + hash(document.symbols[1].id + "|baz|calls|" +
                                                            std::to_string(units_before("baz"))));
}

// References: imports, calls, identifiers, type relationships, overrides;
// edges: imports, calls, type relationships, overrides; each list without a
// second fact of an id, the first kept in its place.
TEST(CodePatternExtractorTest, OrdersStepsAndDropsLaterDuplicates) {
  // The second C in the base list is the planted duplicate, and the rest of the text holds one
  // construct for each step. In the list of kinds, type-usage comes before identifier only because
  // the capitalised names, System to Run, precede go and x in this text; the Python row `if x is
  // not None or flag: raise Err` has them the other way round.
  CodeStructureDocument document =
      ExtractAs("c-sharp",
                "using System;\nclass A : B, C, C\n{\n  public override void Run()\n  {\n"
                "    go(x);\n  }\n}\n");
  // Collapses each run of equal kinds to one entry. If two steps mixed their results, a kind would
  // show up a second time and the comparison would fail.
  std::vector<std::string> kinds;
  for (const auto& r : document.references) {
    if (kinds.empty() || kinds.back() != r.kind) kinds.push_back(r.kind);
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"import", "call", "type-usage", "identifier",
                                             "inheritance", "implementation", "override"}));
  EXPECT_EQ(References(document, kTypes),
            (std::vector<std::string>{"inheritance B@24 0.74", "implementation C@27 0.74"}));
  std::vector<std::string> edge_kinds;
  // Edge kinds are not collapsed, so the list below also says that there is exactly one edge of
  // each kind, and thus that the repeated C added no second implements edge.
  for (const auto& e : document.dependency_edges) edge_kinds.push_back(e.kind);
  EXPECT_EQ(edge_kinds,
            (std::vector<std::string>{"imports", "calls", "inherits", "implements", "overrides"}));
  std::set<std::string> ids;
  // insert reports false when the id was there already, so this fails on any repeated id among the
  // references, whatever its kind.
  for (const auto& r : document.references) EXPECT_TRUE(ids.insert(r.id).second) << r.target;
}

// Symbols must not depend on the references and edges a symbols-only
// extraction skips.
TEST(CodePatternExtractorTest, SymbolsOnlyExtractionKeepsEverySymbol) {
  struct Case {
    std::string language;
    std::string text;
  };
  // Each text has an import, a type and a call beside its symbols, so the full extraction has
  // something to leave out when it is limited to symbols.
  const Case cases[] = {
      {"c-sharp", "using System;\nclass A : B, C\n{\n  public override void Run()\n  {\n    go(x);\n  }\n}\n"},
      {"python", "import os\nclass A(Base):\n    def run(self):\n        go(os.path)\n"},
      {"go", "package m\nimport \"fmt\"\ntype T struct{}\nfunc (t T) Run() { fmt.Println(t) }\n"},
      {"typescript", "import { x } from \"y\";\nclass A extends B {\n  run() { go(x); }\n}\n"},
  };
  for (const Case& c : cases) {
    CodeFileIdentity file{.relative_path = "src/file", .language = c.language};
    CodeStructureDocument full = CodePatternExtractor::Extract(file, c.text, Provenance());
    // Only the scope differs between the two calls. The result must agree in each field that
    // symbol equality compares, not merely in the names.
    CodeStructureDocument symbols =
        CodePatternExtractor::Extract(file, c.text, Provenance(), ExtractionScope::kSymbols);
    // Without these two guards the test would pass on two empty documents.
    ASSERT_FALSE(full.symbols.empty()) << c.language;
    ASSERT_FALSE(full.references.empty()) << c.language;
    // The form of std::equal with both ends also compares the lengths, so a symbol lost or added
    // at the end is noticed.
    EXPECT_TRUE(std::equal(full.symbols.begin(), full.symbols.end(), symbols.symbols.begin(),
                           symbols.symbols.end()))
        << c.language;
    EXPECT_TRUE(symbols.references.empty() && symbols.dependency_edges.empty()) << c.language;
  }
}

TEST(CodePatternExtractorTest, AnyTextGivesADocument) {
  struct Case {
    const char* what;
    std::string language;
    std::string text;
    std::vector<std::string> symbols;  // kind:name
    // This and the next flag say whether at least one such reference exists; the number and the
    // targets are left to the Relationships table.
    bool calls;
    bool type_relations;
  };
  // The C row gives its length, 30, because a plain literal would end at the first NUL: 14
  // characters up to the brace, 2 NULs, the closing brace and line end, two replacement characters
  // of 3 bytes each, and the 6 of ` g(x);`. The length has to follow any change to that text. The
  // row "Python" shows that language ids are matched by case when symbol patterns are chosen: the
  // class is found and `def foo` is not.
  const Case cases[] = {
      {"empty text", "c-sharp", "", {}, false, false},
      {"NUL bytes and replacement characters",
       "c",
       std::string("int f(int a) {\0\0}\n\xef\xbf\xbd\xef\xbf\xbd g(x);", 30),
       {"function:f"},
       true,
       false},
      {"a language outside the tables: basic pack, C# type pattern",
       "cobol",
       "class Foo : Bar {\n  run();\n}",
       {"class:Foo"},
       true,
       false},
      {"a listed id in capitals: its pack, but the default symbol pattern",
       "Python",
       "def foo():\n    go()\nclass Bar(Base):\n    pass",
       {"class:Bar"},
       true,
       false},
      {"json: keys and imports only",
       "json",
       "{\"import\": 1, \"run\": f(x)}",
       {"key:import", "key:run"},
       false,
       false},
  };
  for (const Case& c : cases) {
    CodeStructureDocument document = ExtractAs(c.language, c.text);
    std::vector<std::string> symbols;
    for (const CodeSymbol& s : document.symbols) symbols.push_back(s.kind + ":" + s.name);
    EXPECT_EQ(symbols, c.symbols) << c.what;
    bool calls = false;
    bool type_relations = false;
    for (const auto& r : document.references) {
      calls |= r.kind == "call";
      type_relations |= r.kind == "inheritance" || r.kind == "implementation";
    }
    EXPECT_EQ(calls, c.calls) << c.what;
    EXPECT_EQ(type_relations, c.type_relations) << c.what;
    // Each row either yields a symbol or has an empty text, so none of them is due the
    // "no-symbols" diagnostic that CodeWithoutSymbolsGetsADiagnostic expects.
    EXPECT_TRUE(document.diagnostics.empty() && document.sections.empty()) << c.what;
  }
}

// Leaves out positions, so the tables that use it stay readable and don't notice a symbol that
// starts at the wrong place; DeclarationsStartOnTheirLineAndProseIsNoCode covers that. The order
// of the symbols is still compared.
std::vector<std::string> SymbolKinds(const std::string& language, const std::string& text) {
  std::vector<std::string> symbols;
  for (const CodeSymbol& s : ExtractAs(language, text).symbols) symbols.push_back(s.kind + ":" + s.name);
  return symbols;
}

// A symbol's kind is the construct its pattern matched, never a word found
// elsewhere in the text (`def construct_yaml_map` was a struct, Go's `func
// parsenum` an enum, Java's `enumerate()` an enum, every Rust trait and impl
// a function).
TEST(CodePatternExtractorTest, KindsComeFromTheConstruct) {
  struct Case {
    std::string language;
    std::string text;
    std::vector<std::string> symbols;  // kind:name
  };
  // Several constructs share a kind: a Java or C# record is a class, and a Rust trait is an
  // interface. In the C row `struct point *make_point` uses the struct only as a return type, so
  // the function is the one symbol of that line. "YAML" in capitals is not the id "yaml": instead
  // of keys, it gets the patterns that find `interface Foo`.
  const Case cases[] = {
      {"python", "def construct_yaml_map(self, node):\n    pass\nclass Loader:\n    pass\n",
       {"function:construct_yaml_map", "class:Loader"}},
      {"go",
       "func parsenum(s string) int { return 0 }\ntype Reader interface {\n}\n"
       "type buffer []byte\ntype pp struct {\n}\n",
       {"function:parsenum", "interface:Reader", "type:buffer", "struct:pp"}},
      {"java", "class Enumerations {\n  static int enumerate() {\n    return 0;\n  }\n}\n",
       {"class:Enumerations", "function:enumerate"}},
      {"java", "record Point(int x, int y) {\n}\ninterface Shape {\n}\n", {"class:Point", "interface:Shape"}},
      {"rust",
       "pub trait Area {\n}\nimpl Arc {\n}\nimpl<T> From<T> for Arc<T> {\n}\nstruct Point;\n"
       "enum Shape {}\nfn area() {}\n",
       {"interface:Area", "impl:Arc", "impl:Arc", "struct:Point", "enum:Shape", "function:area"}},
      {"c", "struct point *make_point(int x) {\n}\nenum color { RED };\n",
       {"function:make_point", "enum:color"}},
      {"cpp", "enum class Mode { kOn };\nclass Buffer final {\n};\n", {"enum:Mode", "class:Buffer"}},
      {"c-sharp", "public record Point(int X);\nstruct Size {}\n", {"class:Point", "struct:Size"}},
      {"yaml", "class: one\nname: two\n", {"key:class", "key:name"}},
      {"YAML", "interface Foo", {"interface:Foo"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SymbolKinds(c.language, c.text), c.symbols) << c.text;
}

// Constructs the patterns mean and missed or misread, each in the shape of
// the real file that showed it.
TEST(CodePatternExtractorTest, ConstructsThePatternsMean) {
  struct Case {
    const char* what;
    std::string language;
    std::string text;
    std::vector<std::string> symbols;  // kind:name
  };
  // Symbols are not always listed by position. In the Go row the grouped types open the text, yet
  // BadExpr, Ident, ChanDir and Alias come after the function, G and Grid, and the comparison pins
  // that order. Repeated names are kept: both specialisations of hash are listed, and the Rust
  // impls for `&'a T`, `[T]` and `&mut [T]` each give T, as references and slices are named after
  // the type inside. A conversion operator keeps the blank in its name, "operator bool", while
  // "operator()" has none.
  const Case cases[] = {
      {"java constructors without a modifier (java.util)",
       "java",
       "class Node<K,V> {\n    Node(int hash, Node<K,V> next) {\n        this.hash = hash;\n"
       "        init(hash);\n    }\n    Node<K,V> next() {\n        return null;\n    }\n}\n",
       {"class:Node", "function:Node", "function:next"}},
      {"go grouped types and generics (go/ast, net/netip)",
       "go",
       "type (\n\tBadExpr struct {\n\t\tFrom, To token.Pos\n\t}\n\t// A comment line\n"
       "\tIdent struct {\n\t\tName string\n\t}\n\tChanDir int\n\tAlias = Ident\n)\n\n"
       "func checkStringParseRoundTrip[P netipTypeCmp](t *testing.T, x P) {\n}\n\n"
       "type G[T any] struct{}\ntype Grid [4]int\n",
       {"function:checkStringParseRoundTrip", "struct:G", "type:Grid", "struct:BadExpr",
        "struct:Ident", "type:ChanDir", "type:Alias"}},
      {"a go method named like a keyword of other languages (net/http)",
       "go",
       "func (c *Client) do(req *Request) error {\n\treturn nil\n}\nfunc try() {}\n",
       {"function:do", "function:try"}},
      {"c++ operators, return types on their own line, specialisations, base lists (bits/)",
       "cpp",
       "namespace std _GLIBCXX_VISIBILITY(default)\n{\n"
       "  template<typename _Tp>\n    struct hash<_Tp*> : public __hash_base<size_t, _Tp*>\n    {\n"
       "      size_t\n      operator()(_Tp* __p) const noexcept\n      { return 0; }\n    };\n"
       "  template<>\n    struct hash<double> : public __hash_base<size_t, double>\n    { };\n"
       "  struct __foo\n  : public bar<int>\n  { };\n"
       "  class X {\n   public:\n    explicit operator bool() const { return true; }\n"
       "    void* operator new(size_t n) { return 0; }\n"
       "    bool operator<(const X& o) const { return false; }\n  };\n"
       "  template<typename _Tp>\n    typename vector<_Tp>::iterator\n    vector<_Tp>::\n"
       "    insert(iterator __pos)\n    { return __pos; }\n"
       "  inline bool\n  operator==(const X& a, const X& b)\n  { return true; }\n}\n",
       {"struct:hash", "function:operator()", "struct:hash", "struct:__foo", "class:X",
        "function:operator bool", "function:operator new", "function:operator<", "function:insert",
        "function:operator=="}},
      {"a c attribute macro line keeps the function after it",
       "c",
       "__declspec(dllexport)\nint exported(void)\n{\n  return 0;\n}\n",
       {"function:exported"}},
      {"a packed struct (linux/nl80211.h)",
       "c",
       "struct nl80211_sta_flag_update {\n\t__u32 mask;\n\t__u32 set;\n} "
       "__attribute__((packed));\n",
       {"struct:nl80211_sta_flag_update"}},
      {"javascript: a shift is no function, an arrow function is one",
       "javascript",
       "function bsearch(a, x) {\n  var mid = (low + high) >>> 1;\n  var pick = (a, b) => a;\n"
       "  const typed = (a: T): T => a;\n}\n",
       {"function:bsearch", "function:pick", "function:typed"}},
      {"rust impls (alloc, core)",
       "rust",
       "fn make() -> impl FnMut(u8) -> u8 {\n    |x| x\n}\nimpl const Default for String {\n}\n"
       "impl<A: Step> Iterator for ops::Range<A> {\n}\nimpl<'a, T: ?Sized> Deref for &'a T {\n}\n"
       "impl<T> Index<usize> for [T] {\n}\nimpl<T> IndexMut<usize> for &mut [T] {\n}\n"
       "unsafe impl<T: Sync> Send for Arc<T> {}\n",
       {"function:make", "impl:String", "impl:Range", "impl:T", "impl:T", "impl:T", "impl:Arc"}},
      {"bash: fi, done and esac before a { } group are no functions",
       "bash",
       "if [ -n \"$1\" ]; then\n  dir=$1\nfi\n{ echo start; } >&2\n"
       "for f in *.sh; do\n  :\ndone\n{ echo end; }\ncase $x in\n  a) ;;\nesac\n{ :; }\n"
       "usage () {\n  echo usage\n}\nfunction setup {\n  :\n}\n",
       {"function:usage", "function:setup"}},
      {"c: a case label before an if block is no function (glibc vfscanf-internal.c)",
       "c",
       "static int\nread_int (const CHAR_T **pstr)\n{\n  switch (**pstr)\n    {\n"
       "\tcase L_('l'):\n\t  if (flags & (SHORT|LONGDBL|CHAR))\n\t    {\n"
       "\t      conv_error ();\n\t    }\n\t  break;\n    }\n  return 0;\n}\n",
       {"function:read_int"}},
      {"c++: export macros before a class name (boost)",
       "cpp",
       "class API Widget {\n};\n"
       "class BOOST_SYMBOL_VISIBLE bad_weak_ptr: public std::exception\n{\n};\n"
       "struct __attribute__((visibility(\"default\"))) Shown { };\n"
       "struct BOOST_SYMBOL_VISIBLE x { };\n",
       {"class:Widget", "class:bad_weak_ptr", "struct:Shown", "struct:x"}},
      {"c++: namespace visibility and if constexpr macros are no functions (bits/)",
       "cpp",
       "namespace std _GLIBCXX_VISIBILITY(default)\n{\n_GLIBCXX_BEGIN_NAMESPACE_VERSION\n"
       "  template<typename _Tp>\n    void\n    __fill_a(_Tp* __first, const _Tp& __value)\n    {\n"
       "      if _GLIBCXX17_CONSTEXPR (__is_byte<_Tp>::__value)\n\t{ __first = 0; }\n    }\n}\n",
       {"function:__fill_a"}},
      {"c++: members after qualifiers and macros (bits/stl_tree.h, range_access.h)",
       "cpp",
       "  struct _Rb_tree_header\n  {\n      _Base_ptr\n      _M_end() const _GLIBCXX_NOEXCEPT\n"
       "      { return this->_M_header; }\n      static _Base_ptr\n"
       "      _S_right(_Const_Base_ptr __x) _GLIBCXX_NOEXCEPT\n      { return __x->_M_right; }\n"
       "      void swap(_Rb_tree_header& __x) noexcept(noexcept(std::swap(__x, __x)))\n      { }\n"
       "      virtual void draw() const override final { }\n  };\n"
       "  template<typename _Tp>\n    concept __adl_end = requires(_Tp& __t)\n\t{ end(__t); };\n",
       {"struct:_Rb_tree_header", "function:_M_end", "function:_S_right", "function:swap",
        "function:draw"}},
      {"c++: an explicit specialisation of a function template (bits/)",
       "cpp",
       "template<>\n  inline void\n  swap<int>(int& __a, int& __b) noexcept\n  { }\n"
       "  if (__a < __b) { }\n  return __f<_Tp>(__x);\n",
       {"function:swap"}},
      {"java: a blank before the brackets of an array type (JDK java.net)",
       "java",
       "public class Socket {\n    public String [] getSupportedCipherSuites() {\n        return "
       "null;\n"
       "    }\n    static int [] counts(int n) {\n        return null;\n    }\n}\n",
       {"class:Socket", "function:getSupportedCipherSuites", "function:counts"}},
      {"rust: an impl of a trait with an array argument is named after its type (syn)",
       "rust",
       "impl IntoSpans<[Span; 1]> for Span {\n}\nimpl IntoSpans<[Span; 2]> for [Span; 2] {\n}\n",
       {"impl:Span", "impl:Span"}},
      {"rust: an impl for a macro variable names nothing (core)",
       "rust",
       "macro_rules! step_integer_impls {\n    ($type:ty) => {\n"
       "        unsafe impl TrustedStep for $type {}\n    };\n}\n",
       {}},
  };
  // The row's description is the failure message here, as the texts are too long to be recognised
  // at a glance.
  for (const Case& c : cases) EXPECT_EQ(SymbolKinds(c.language, c.text), c.symbols) << c.what;
}

// Names with letters outside ASCII, in every language that has declaration
// patterns: each was cut at its first such letter or not found at all
// (`class Größe` gave `Gr`, x/tools' `func ext۰math۰Abs` nothing).
TEST(CodePatternExtractorTest, NamesInAnyScript) {
  struct Case {
    std::string language;
    std::string text;
    std::vector<std::string> symbols;  // kind:name
  };
  // The odd letters stand at the start, in the middle and near the end of names, so a pattern that
  // allows them only after a first ASCII letter fails too. The YAML row also shows that a nested
  // key, ñandú under straße, is listed beside the top-level ones with no trace of its parent.
  const Case cases[] = {
      {"java",
       "public class Größe {\n    public String straße() { return null; }\n}\n",
       {"class:Größe", "function:straße"}},
      {"python",
       "def größe(x):\n    return x\n\nclass Straße:\n    pass\n",
       {"function:größe", "class:Straße"}},
      {"go",
       "func TestÜnicodeWorks(t *testing.T) {\n}\n\n"
       "func ext۰math۰Abs(fr *frame, args []value) value {\n\treturn nil\n}\n"
       "type Größe struct{}\n",
       {"function:TestÜnicodeWorks", "function:ext۰math۰Abs", "struct:Größe"}},
      {"javascript",
       "class Ñu {}\nfunction ñandú(a) {\n  return a;\n}\nconst größe = (a) => a;\n",
       {"class:Ñu", "function:ñandú", "function:größe"}},
      {"typescript",
       "export function ɵɵdefineComponent<T>(componentDefinition: T): T {\n  return "
       "componentDefinition;\n}\n",
       {"function:ɵɵdefineComponent"}},
      {"c", "int Ärger(void)\n{\n  return 0;\n}\n", {"function:Ärger"}},
      {"cpp", "class Größe {\n};\nstruct Straße : Basis {\n};\n", {"class:Größe", "struct:Straße"}},
      {"rust",
       "pub fn größe() -> u8 {\n    0\n}\nstruct Straße;\nimpl Straße {\n}\n",
       {"function:größe", "struct:Straße", "impl:Straße"}},
      {"c-sharp",
       "public class Größe {\n    public int Straße(int x) { return x; }\n}\n",
       {"class:Größe", "method:Straße"}},
      {"bash",
       "größe() {\n  echo x\n}\nfunction straße {\n  :\n}\n",
       {"function:größe", "function:straße"}},
      {"yaml", "größe: 1\nstraße:\n  ñandú: 2\n", {"key:größe", "key:straße", "key:ñandú"}},
      {"json", "{\"größe\": 1}", {"key:größe"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SymbolKinds(c.language, c.text), c.symbols) << c.language;
}

// Calls and references of such names: `--callers größe` answered nothing.
TEST(CodePatternExtractorTest, CallsAndReferencesOfNamesInAnyScript) {
  // größe is both defined and called, so the edge resolves to local-symbol only if both places
  // read the whole name alike. Ärger is expected as a type-usage, which means that the capital Ä
  // counts as upper case just as an ASCII one does.
  CodeStructureDocument document =
      ExtractAs("python", "def größe(x):\n    return x\n\ndef main():\n    return größe(Ärger)\n");
  std::vector<std::string> facts;
  for (const auto& r : document.references) facts.push_back(r.kind + ":" + r.target);
  for (const auto& e : document.dependency_edges) {
    facts.push_back(e.kind + ":" + e.target_name.value_or("") + ":" + e.target_resolution_status);
  }
  // Looks for these three facts and ignores the others, such as the identifiers that the same text
  // yields.
  for (const char* fact : {"call:größe", "type-usage:Ärger", "calls:größe:local-symbol"}) {
    EXPECT_NE(std::find(facts.begin(), facts.end(), fact), facts.end()) << fact;
  }
}

// Python's object.h gave no symbol at all: a comment of prose, blanked, left
// a long run of white space in which the C pattern backtracked until the
// engine gave up, ending the walk before the first declaration.
TEST(CodePatternExtractorTest, LongBlankedCommentsDoNotEndTheWalk) {
  // Sixty lines of 57 characters make a comment of about 3,400 characters. The length is the point
  // of the test: a short comment would be passed over even by a pattern that backtracks at each
  // blank.
  std::string comment = "/*\n";
  for (int i = 0; i < 60; ++i) comment += "An object's 'type' determines what it represents and how\n";
  comment += "*/\n";
  // The comment stands before both declarations, so a walk that ends in it finds nothing. The
  // brace of `extern "C"` is left open to the end of the text, which means the patterns also have
  // to manage without balanced braces.
  std::string text = "#ifndef Py_OBJECT_H\n#define Py_OBJECT_H\n#ifdef __cplusplus\nextern \"C\" {\n#endif\n\n" +
                     comment + "\n#if defined(Py_LIMITED_API) && defined(Py_TRACE_REFS)\n"
                     "#  error Py_LIMITED_API is incompatible with Py_TRACE_REFS\n#endif\n\n"
                     "struct _object {\n    Py_ssize_t ob_refcnt;\n};\n\n"
                     "static inline Py_ssize_t Py_REFCNT(PyObject *ob) {\n    return ob->ob_refcnt;\n}\n";
  EXPECT_EQ(SymbolKinds("c", text), (std::vector<std::string>{"struct:_object", "function:Py_REFCNT"}));
}

// A file of code in which the patterns find nothing says so; an empty one
// or one of comments only has nothing to say.
TEST(CodePatternExtractorTest, CodeWithoutSymbolsGetsADiagnostic) {
  struct Case {
    std::string language;
    std::string text;
    bool diagnostic;
  };
  // Having no symbols is not enough for a diagnostic. The JSON array and the markdown line yield
  // none and stay silent, while the C and Python rows, which hold only a macro, an extern
  // variable, an import and a call, are reported.
  const Case cases[] = {
      {"c", "#define A 1\nextern int x;\n", true},
      {"python", "import os\nprint(os.name)\n", true},
      {"python", "", false},
      {"go", "// Package doc only.\n", false},
      {"json", "[1, 2]", false},
      {"markdown", "plain text", false},
      {"python", "def f():\n    pass\n", false},
  };
  for (const Case& c : cases) {
    CodeStructureDocument document = ExtractAs(c.language, c.text);
    // Guards the access to the first element below. It also ends the whole test at the first
    // mismatch, so the rows after a failing one are not run.
    ASSERT_EQ(document.diagnostics.size(), c.diagnostic ? 1u : 0u) << c.language << ": " << c.text;
    if (c.diagnostic) {
      EXPECT_EQ(document.diagnostics[0].code, "no-symbols");
      EXPECT_EQ(document.diagnostics[0].severity, "info");
      // The finding concerns the file as a whole, so there is no place to point at.
      EXPECT_FALSE(document.diagnostics[0].span);
    }
  }
}

// Imports are read from code only: Go's `import ( … )` block gives one
// import per path (it gave one of "("), and a comment line that starts
// with "require" or "from" imports nothing (fmt/doc.go).
TEST(CodePatternExtractorTest, ImportsAreReadFromCode) {
  std::string text =
      "/*\nScanln, Fscanln and Sscanln stop scanning at a newline and\n"
      "require that the items be followed by a newline or EOF.\n"
      "from the input\n*/\npackage fmt\n\nimport (\n\t\"errors\"\n\t_ \"embed\"\n"
      "\tstr \"strings\" // strings\n\t// \"commented/out\"\n)\nimport \"os\"\n"
      "var s = `\nimport \"not/an/import\"\n`\n";
  CodeStructureDocument document = ExtractAs("go", text);
  std::vector<std::string> imports;
  for (const auto& r : document.references) {
    if (r.kind == "import") imports.push_back(r.target + "@" + std::to_string(r.span.start_line));
  }
  EXPECT_EQ(imports, (std::vector<std::string>{"fmt@6", "errors@9", "embed@10", "strings@11", "os@14"}));
  size_t import_edges = 0;
  // The comparison yields a bool, which adds 0 or 1, so this counts the import edges. The equal
  // totals below mean that no import lost its edge.
  for (const auto& e : document.dependency_edges) import_edges += e.kind == "imports";
  EXPECT_EQ(import_edges, imports.size());
}

TEST(CodePatternExtractorTest, Imports) {
  CodeStructureDocument document =
      ExtractAs("c", "#include <stdio.h>\n#include \"local.h\"\nfrom os import path\n");
  std::vector<std::string> targets;
  for (const auto& r : document.references) targets.push_back(r.kind + ":" + r.target);
  // The third line is Python in a C file and is still read as an import, with the rest of the line
  // as its target. Words between angle brackets also come out as identifiers, stdio and h, while
  // those in quotes do not, so local.h gives none. `include` is listed twice because its two
  // offsets make two ids.
  EXPECT_EQ(targets,
            (std::vector<std::string>{"import:stdio.h", "import:local.h", "import:os import path",
                                      "identifier:include", "identifier:stdio", "identifier:h",
                                      "identifier:include", "identifier:os", "identifier:path"}));
  ASSERT_EQ(document.dependency_edges.size(), 3u);
  // An import belongs to no symbol, so its edge starts from the file's path.
  EXPECT_EQ(document.dependency_edges[0].source_id, "src/file");
  EXPECT_EQ(document.dependency_edges[0].target_resolution_status, "external-name");
  // Relies on imports being emitted first, so that the first edge and the first reference stand
  // for the same include.
  EXPECT_EQ(document.dependency_edges[0].source_span, document.references[0].span);
}

// A C++ include names the header between its brackets (`chrono>` was the
// target of `#include <chrono>`), and a type alias is no import.
TEST(CodePatternExtractorTest, CppIncludesAndAliases) {
  CodeStructureDocument document =
      ExtractAs("cpp",
                "#include <chrono>\n#include <cstdio> // printf\n#include \"clock.h\"\n"
                "using Clock = std::chrono::steady_clock;\nusing std::swap;\n");
  std::vector<std::string> imports;
  for (const auto& r : document.references) {
    // The end column shows that the closing bracket stays out of the span: in `#include <chrono>`
    // the name fills columns 11 to 16, and the exclusive end is 17, the column of the bracket
    // itself.
    if (r.kind == "import") imports.push_back(r.target + "@" + std::to_string(r.span.end_column));
  }
  EXPECT_EQ(imports,
            (std::vector<std::string>{"chrono@17", "cstdio@17", "clock.h@18", "std::swap@16"}));
  std::vector<std::string> edges;
  for (const auto& e : document.dependency_edges) {
    // For an import the target id is the written name itself, with no prefix or hash, so it can be
    // compared directly with the references above.
    if (e.kind == "imports") edges.push_back(e.target_id);
  }
  EXPECT_EQ(edges, (std::vector<std::string>{"chrono", "cstdio", "clock.h", "std::swap"}));
}

}  // namespace
}  // namespace drov::infrastructure::code_intelligence

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "application/services/code_stable_id.h"
#include "common/text.h"
#include "infrastructure/code_intelligence/code_pattern_extractor.h"
#include "test_support.h"

namespace drov::infrastructure::code_intelligence {
namespace {

using application::services::CodeStableId;
using sdk::code_intelligence::CodeFileIdentity;
using sdk::code_intelligence::CodeStructureDocument;
using sdk::code_intelligence::CodeSymbol;
using sdk::code_intelligence::MarkdownSection;
using sdk::code_intelligence::ProviderProvenance;

ProviderProvenance Provenance(double confidence = 0.75) {
  return {"markdown", "1.0.0", "tree-sitter-syntactic-graph-1", "syntactic", confidence};
}

CodeStructureDocument Extract(const std::string& text, double confidence = 0.75) {
  CodeFileIdentity file{.relative_path = "docs/guide.md", .language = "markdown"};
  return CodePatternExtractor::ExtractMarkdown(file, text, Provenance(confidence));
}

std::vector<std::string> SymbolsOfKind(const CodeStructureDocument& document,
                                       const std::string& kind) {
  std::vector<std::string> names;
  for (const CodeSymbol& symbol : document.symbols) {
    if (symbol.kind == kind) names.push_back(symbol.name);
  }
  return names;
}

std::string NameOf(const CodeStructureDocument& document, const std::string& id) {
  for (const CodeSymbol& symbol : document.symbols) {
    if (symbol.id == id) return symbol.name;
  }
  return "?" + id;
}

std::vector<std::string> Edges(const CodeStructureDocument& document) {
  std::vector<std::string> edges;
  for (const auto& edge : document.dependency_edges) {
    edges.push_back(NameOf(document, edge.source_id) + "->" + NameOf(document, edge.target_id));
  }
  return edges;
}

// Hostile input, the whole suite [label: hostile]
TEST(MarkdownExtractionTest, HeadingsFollowTheLineRule) {
  struct Case {
    std::string text;
    std::vector<std::string> headings;
  };
  const Case cases[] = {
      {"# Title\n## Sub section\n", {"Title", "Sub section"}},
      {"## Issue #12\n", {"Issue #12"}},           // a hash inside the text stays
      {"### Title ###\n", {"Title"}},              // a closing run goes
      {"# C# ##\n", {"C#"}},                       // a run glued to the text is text
      {"#Title\n", {}},                            // no white space after the hashes
      {"####### Seven\n", {}},                     // more than six
      {"   ## Indented\n    # Code\n", {"Indented"}},  // four spaces: indented code
      {"##\nText after hashes\n", {""}},           // an empty heading, then a paragraph
      {"# Crlf heading\r\n\r\nBody\r\n", {"Crlf heading"}},
      {"```sh\n# comment in a fence\n```\n# After\n", {"After"}},
      {"~~~~\n# tilde fence\n~~~\n# still inside\n~~~~\n", {}},
      {"```\n# never closed\n", {}},
      {"Title\n=====\n\nSub\ntitle\n---\n", {"Title", "Sub title"}},  // setext
      {"---\ntitle: x\n---\n# Body\n", {"Body"}},  // front matter is no setext heading
      {"text\n\n---\n", {}},                      // a thematic break after a blank line
      {"- item\n---\n", {}},                       // a list item is no paragraph
      {"    code\n---\n", {}},                     // nor is indented code
      {"Intro # not at line start\n", {}},
      // Containers hold blocks of their own.
      {"- # In a list item\n1. ## In an ordered one\n", {"In a list item", "In an ordered one"}},
      {"> # Quoted\n> > ## Twice\n", {"Quoted", "Twice"}},
      {"> Quoted\n> title\n> ---\n", {"Quoted title"}},
      {"> ```\n> # a comment in a quoted fence\n> ```\n", {}},
      {"Title\n-\n", {"Title"}},                // a lone dash underlines, no empty item
      // HTML blocks are not Markdown.
      {"<div align=\"center\">\n# Inside a div\n</div>\n\n# After\n", {"After"}},
      {"<!--\n# A commented heading\n-->\n# After\n", {"After"}},
      {"<details>\n<summary>More</summary>\n\n# After a blank line\n", {"After a blank line"}},
      {"<img src=\"a.png\">\n# Inside a tag block\n\n# After\n", {"After"}},
      {"Text\n<span>\n# Heading\n", {"Heading"}},  // an inline tag does not interrupt a paragraph
      {"<!-- one line -->\n# After\n", {"After"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SymbolsOfKind(Extract(c.text), "heading"), c.headings) << c.text;
  }
}

TEST(MarkdownExtractionTest, HeadingLevelIsReadFromTheLineAtTheOffset) {
  struct Case {
    std::string text;
    int32_t offset;
    int level;
  };
  const Case cases[] = {
      {"### Three\n", 0, 3},      {"###### Six", 0, 6},      {"##\nText\n", 0, 2},
      {"Title\n===\n", 0, 1},     {"Sub\nline\n---\n", 0, 2}, {"para\n\n---\n", 0, 1},
      {"text\n## Two\n", 5, 2},   {"plain\n", 0, 1},         {"# x", 3, 1},
      {"é\n## Two\n", 2, 2},      // UTF-16 offset past a two-byte character
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CodePatternExtractor::GetMarkdownHeadingLevelAtOffset(c.text, c.offset), c.level)
        << c.text << " @" << c.offset;
  }
}

TEST(MarkdownExtractionTest, ParentEdgesGroupByLevel) {
  struct Case {
    std::string text;
    std::vector<std::string> edges;
  };
  const Case cases[] = {
      {"# A\n## B\n### C\n## D\n", {"A->B", "A->D", "B->C"}},
      {"## A\n### B\n", {"A->B"}},
      {"# A\n# B\n", {}},
      {"### Deep\n# Top\n## Mid\n", {"Top->Mid"}},  // no ancestor before the first heading
      {"# A\n### C\n## B\n### D\n", {"A->C", "B->D", "A->B"}},
      {"# A\n> B\n> ---\n- ### C\n", {"A->B", "B->C"}},  // levels inside containers
  };
  for (const Case& c : cases) EXPECT_EQ(Edges(Extract(c.text)), c.edges) << c.text;

  CodeStructureDocument document = Extract("# A\n## B\n");
  const auto& edge = document.dependency_edges[0];
  EXPECT_EQ(edge.kind, "child-of");
  EXPECT_EQ(edge.id, CodeStableId::ForEdge(document.symbols[0].id, document.symbols[1].id,
                                           "child-of", document.symbols[1].span.start_byte));
  EXPECT_FALSE(edge.source_span);
  EXPECT_FALSE(edge.target_name);
  EXPECT_EQ(edge.target_resolution_status, "unresolved");
  EXPECT_EQ(edge.provenance, document.symbols[1].provenance);
}

TEST(MarkdownExtractionTest, CodeBlocksAreNamedByTheirLanguage) {
  struct Case {
    std::string text;
    std::vector<std::string> blocks;
  };
  const Case cases[] = {
      {"```json\n{}\n```\n", {"json-block"}},
      {"```shell-session\n$ ls\n```\n", {"shell-block"}},  // the language stops at '-'
      {"```\nplain\n```\n", {"code-block"}},
      {"```unknown\nx\n```\n", {"code-block"}},
      {"```python\nopen fence never closed\n", {}},
      {"text ```js inline``` text\n", {"js-block"}},  // a fence need not begin a line
      {"```a\n1\n```\n```b\n2\n```\n", {"a-block", "b-block"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SymbolsOfKind(Extract(c.text), "code-block"), c.blocks) << c.text;
  }
  CodeStructureDocument document = Extract("Intro\n```json\n{}\n```\n");
  EXPECT_EQ(document.symbols[0].span.start_byte, 6);
  EXPECT_EQ(document.symbols[0].span.end_byte, 20);  // both fences
}

TEST(MarkdownExtractionTest, IdentifierWordsStartLowerCaseAndHaveTwoLetters) {
  CodeStructureDocument document = Extract("# Intro\na Word go snake_case x-ray é ok\n");
  std::vector<std::string> words;
  for (const auto& reference : document.references) words.push_back(reference.target);
  EXPECT_EQ(words, (std::vector<std::string>{"go", "snake_case", "x-ray", "ok"}));
  const auto& go = document.references[0];
  EXPECT_EQ(go.kind, "identifier");
  EXPECT_EQ(go.span.start_byte, 15);
  EXPECT_EQ(go.id, CodeStableId::ForReference("docs/guide.md", "identifier", "go", 15));
  // After "é" (one UTF-16 unit, two bytes) offsets are in UTF-16 units.
  EXPECT_EQ(document.references[3].span.start_byte, 37);
}

// Words of any script: a lower-case first letter counts, an upper-case one
// does not, whatever the alphabet.
TEST(MarkdownExtractionTest, IdentifierWordsOfAnyScript) {
  CodeStructureDocument document = Extract("ñandú Ärger größe_x ß\n");
  std::vector<std::string> words;
  for (const auto& reference : document.references) words.push_back(reference.target);
  EXPECT_EQ(words, (std::vector<std::string>{"ñandú", "größe_x"}));
}

TEST(MarkdownExtractionTest, ConfidencesAreCapped) {
  std::string text = "---\ntitle: x\n---\n# Head\n```js\ncode\n```\nword\n";
  struct Case {
    double document;
    double heading, block, word, frontmatter;
  };
  const Case cases[] = {{0.9, 0.85, 0.8, 0.5, 0.85}, {0.45, 0.45, 0.45, 0.45, 0.85}};
  for (const Case& c : cases) {
    CodeStructureDocument document = Extract(text, c.document);
    for (const CodeSymbol& symbol : document.symbols) {
      EXPECT_DOUBLE_EQ(symbol.provenance.confidence, symbol.kind == "heading" ? c.heading : c.block)
          << symbol.name;
      EXPECT_EQ(symbol.provenance.fact_kind, "syntactic");
    }
    for (const auto& reference : document.references) {
      bool key = reference.kind == "frontmatter";
      EXPECT_DOUBLE_EQ(reference.provenance.confidence, key ? c.frontmatter : c.word)
          << reference.target;
      EXPECT_EQ(reference.provenance.fact_kind, key ? "heuristic" : "syntactic");
    }
    for (const MarkdownSection& section : document.sections) {
      EXPECT_EQ(section.provenance, Provenance(c.document));
    }
  }
}

TEST(MarkdownExtractionTest, FrontMatterKeysAndText) {
  std::string text = "---\ntitle: Guide\n\nauthor_name : Ann\n  : no key\n---\n# Body\n";
  CodeStructureDocument document = Extract(text);
  ASSERT_TRUE(document.frontmatter_yaml);
  EXPECT_EQ(*document.frontmatter_yaml, "title: Guide\n\nauthor_name : Ann\n  : no key");
  std::vector<std::string> keys;
  for (const auto& reference : document.references) {
    if (reference.kind != "frontmatter") continue;
    keys.push_back(reference.target + "@" + std::to_string(reference.span.start_byte) + "+" +
                   std::to_string(reference.span.end_byte - reference.span.start_byte));
  }
  // The second entry's match begins on the blank line before its key.
  EXPECT_EQ(keys, (std::vector<std::string>{"title@4+12", "author_name@17+18"}));
  // Front-matter references come after every identifier reference.
  EXPECT_EQ(document.references[document.references.size() - 1].kind, "frontmatter");
  EXPECT_EQ(*document.plain_text, "Body");

  struct Case {
    std::string text;
    std::optional<std::string> yaml;
    std::string plain;
  };
  const Case cases[] = {
      {"# No front matter\n", std::nullopt, "No front matter"},
      {"Top\n---\nmiddle: 1\n---\nEnd\n", "middle: 1", "Top\n\nEnd"},  // anywhere in the text
      {"---\r\nkey: v\r\n--- trailing\r\nrest", "key: v", "trailing\r\nrest"},
      {"---\nunclosed: 1\n", std::nullopt, "---\nunclosed: 1"},
  };
  for (const Case& c : cases) {
    CodeStructureDocument d = Extract(c.text);
    EXPECT_EQ(d.frontmatter_yaml, c.yaml) << c.text;
    EXPECT_EQ(d.plain_text, c.plain) << c.text;
  }
}

TEST(MarkdownExtractionTest, PlainTextDropsMarkup) {
  struct Case {
    std::string text;
    bool strip;
    std::string plain;
  };
  const Case cases[] = {
      {"## Title\nSee [the docs](https://x.test/a) and `run()`.\n", false,
       "Title\nSee the docs and run()."},
      {"**bold** and _it_ and snake_case\n", false, "bold and it and snakecase"},
      {"```sh\necho hi\n```\nafter\n", false, "echo hi\n\nafter"},
      {"a\n\n\n\n\nb\n", false, "a\n\nb"},
      {"a\r\n\r\n\r\nb", false, "a\n\nb"},
      {"---\nk: v\n---\nbody", true, "body"},
      {"---\nk: v\n---\nbody", false, "---\nk: v\n---\nbody"},
      {"   # Indented heading\n", false, "Indented heading"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CodePatternExtractor::ToMarkdownPlainText(c.text, c.strip), c.plain) << c.text;
  }
}

TEST(MarkdownExtractionTest, Anchors) {
  struct Case {
    std::string heading;
    std::string anchor;
  };
  const Case cases[] = {
      {"Getting Started!", "getting-started"},
      {"Install & Run", "install--run"},
      {"?!?", ""},
      {"  API  Reference  ", "api-reference"},
      {"Ünïcode Straße", "ncode-strae"},
      {"-Dash-", "dash"},
      {"v1.2 Notes", "v12-notes"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CodePatternExtractor::ToMarkdownAnchor(c.heading), c.anchor) << c.heading;
  }
}

std::vector<std::string> SectionSummaries(const CodeStructureDocument& document) {
  std::vector<std::string> out;
  for (const MarkdownSection& s : document.sections) {
    out.push_back(s.heading_path + " L" + std::to_string(s.heading_level) + " " +
                  std::to_string(s.start_byte) + "-" + std::to_string(s.end_byte) + " lines " +
                  std::to_string(s.start_line) + "-" + std::to_string(s.end_line));
  }
  return out;
}

TEST(MarkdownExtractionTest, SectionsReachTheNextHeadingOfTheirRank) {
  struct Case {
    std::string text;
    std::vector<std::string> sections;
  };
  const Case cases[] = {
      {"# Intro\n## Setup\n### Linux\ntext\n## Use\n",
       {"Intro L1 0-39 lines 1-6", "Intro/Setup L2 8-32 lines 2-5",
        "Intro/Setup/Linux L3 17-32 lines 3-5", "Intro/Use L2 32-39 lines 5-6"}},
      {"## A\n### B\n", {"A L2 0-11 lines 1-3", "A/B L3 5-11 lines 2-3"}},
      {"no headings\n", {}},
      {"# Same\n# Same\n", {"Same L1 0-7 lines 1-2", "Same L1 7-14 lines 2-3"}},
      {"# a/b\n## c\n", {"a/b L1 0-11 lines 1-3", "a/b/c L2 6-11 lines 2-3"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SectionSummaries(Extract(c.text)), c.sections) << c.text;

  CodeStructureDocument document = Extract("# Same\n# Same\n");
  EXPECT_NE(document.symbols[0].id, document.symbols[1].id);
  EXPECT_NE(document.sections[0].id, document.sections[1].id);
  EXPECT_EQ(document.sections[1].id, CodeStableId::ForSymbol("docs/guide.md", "section", "Same", 7));
}

TEST(MarkdownExtractionTest, SectionTextAndPlainText) {
  CodeStructureDocument document =
      Extract("---\nk: v\n---\n# Install & Run\nUse **npm**.\r\n## Next\n");
  ASSERT_EQ(document.sections.size(), 2u);
  const MarkdownSection& first = document.sections[0];
  EXPECT_EQ(first.heading_text, "Install & Run");
  EXPECT_EQ(first.heading_anchor, "install--run");
  EXPECT_EQ(first.text, "# Install & Run\nUse **npm**.\r\n## Next\n");
  EXPECT_EQ(first.plain_text, "Install & Run\nUse npm.\r\nNext");
  EXPECT_EQ(first.file_path, "docs/guide.md");
  EXPECT_EQ(document.symbols[0].language, "markdown");
  EXPECT_FALSE(document.symbols[0].parent_id);
}

// A section is the text as written, and a `#` line of a code example does
// not end it.
TEST(MarkdownExtractionTest, SectionsSpanCodeExamplesAndSetextHeadings) {
  std::string configuration =
      "Configuration\n-------------\n\nSet `KEY` in [the file](docs/x.md):\n\n```sh\n"
      "# comment\nexport KEY=1\n```\n\n";
  std::string text = "Guide\n=====\n\n" + configuration + "Usage\n-----\nrun it\n";
  CodeStructureDocument document = Extract(text);
  ASSERT_EQ(document.sections.size(), 3u);
  EXPECT_EQ(document.sections[0].heading_path, "Guide");
  EXPECT_EQ(document.sections[1].heading_path, "Guide/Configuration");
  EXPECT_EQ(document.sections[1].heading_level, 2);
  EXPECT_EQ(document.sections[1].start_line, 4);
  EXPECT_EQ(document.sections[1].text, configuration);
  EXPECT_EQ(document.sections[2].text, "Usage\n-----\nrun it\n");
}

TEST(MarkdownExtractionTest, CrlfHeadingsLoseTheCarriageReturn) {
  CodeStructureDocument document = Extract("# One\r\nbody\r\n## Two\r\n");
  EXPECT_EQ(SymbolsOfKind(document, "heading"), (std::vector<std::string>{"One", "Two"}));
  // The carriage return is part of the match, and a column of its line.
  EXPECT_EQ(document.symbols[0].span.end_column, 7);
  EXPECT_EQ(document.sections[1].heading_anchor, "two");
  EXPECT_EQ(document.sections[0].end_line, 4);
}

TEST(MarkdownExtractionTest, PiecesAgreeWithTheDocument) {
  std::string text = "# A\n## B\n### C\n## D\n";
  CodeFileIdentity file{.relative_path = "r.md", .language = "markdown"};
  std::vector<CodeSymbol> headings =
      CodePatternExtractor::ExtractMarkdownHeadings(file, text, Provenance());
  ASSERT_EQ(headings.size(), 4u);
  EXPECT_EQ(CodePatternExtractor::BuildMarkdownHeadingPath(text, headings, headings[2]), "A/B/C");
  EXPECT_EQ(CodePatternExtractor::FindClosestAncestor(text, headings, headings[3])->name, "A");
  EXPECT_FALSE(CodePatternExtractor::FindClosestAncestor(text, headings, headings[0]));
  EXPECT_EQ(CodePatternExtractor::ExtractMarkdownEdges(text, headings).size(), 3u);
  CodeStructureDocument document = CodePatternExtractor::ExtractMarkdown(file, text, Provenance());
  EXPECT_EQ(CodePatternExtractor::ExtractMarkdownSections(file, text, headings, Provenance()),
            std::vector<MarkdownSection>(document.sections.begin(), document.sections.end()));
}

// Real documents: every file extracts, and every section ends where the next
// heading of the same or a higher level starts, or at the end of the text.
TEST(MarkdownExtractionTest, RealDocumentsKeepTheSectionRule) {
  std::vector<std::filesystem::path> files;
  std::filesystem::path npm = std::filesystem::path(DROV_FIXTURES) / "../../third_party/npm/node_modules";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(
           npm, std::filesystem::directory_options::skip_permission_denied)) {
    if (entry.path().filename() == "README.md") files.push_back(entry.path());
  }
  if (std::filesystem::exists("/usr/share/doc")) {
    for (const auto& dir : std::filesystem::directory_iterator("/usr/share/doc")) {
      std::error_code error;
      for (const auto& entry : std::filesystem::directory_iterator(dir.path(), error)) {
        if (entry.path().extension() == ".md") files.push_back(entry.path());
      }
    }
  }
  ASSERT_GE(files.size(), 10u);
  size_t sections = 0;
  for (const auto& path : files) {
    std::string text = testing::ReadFile(path);
    CodeStructureDocument document = Extract(text);
    std::vector<const CodeSymbol*> headings;
    for (const CodeSymbol& s : document.symbols) {
      if (s.kind == "heading") headings.push_back(&s);
    }
    ASSERT_EQ(document.sections.size(), headings.size()) << path;
    int32_t length = static_cast<int32_t>(common::Utf16Length(text));
    for (size_t i = 0; i < document.sections.size(); ++i) {
      const MarkdownSection& section = document.sections[i];
      int32_t expected_end = length;
      for (size_t j = i + 1; j < document.sections.size(); ++j) {
        if (document.sections[j].heading_level <= section.heading_level) {
          expected_end = document.sections[j].start_byte;
          break;
        }
      }
      EXPECT_EQ(section.end_byte, expected_end) << path << " " << section.heading_path;
      EXPECT_EQ(section.start_byte, headings[i]->span.start_byte) << path;
      EXPECT_GE(section.end_line, section.start_line) << path;
    }
    sections += document.sections.size();
  }
  EXPECT_GT(sections, 50u);
}

}  // namespace
}  // namespace drov::infrastructure::code_intelligence

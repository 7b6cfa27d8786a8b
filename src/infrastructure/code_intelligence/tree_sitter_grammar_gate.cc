#include "infrastructure/code_intelligence/tree_sitter_grammar_gate.h"

#include <tree_sitter/api.h>

#include <cstdint>
#include <limits>
#include <memory>

#include "common/cancellation.h"
#include "common/text.h"
#include "common/work_budget.h"

namespace drov::infrastructure::code_intelligence {
namespace {

struct LanguageDeleter {
  void operator()(const TSLanguage* language) const { ts_language_delete(language); }
};
struct ParserDeleter {
  void operator()(TSParser* parser) const { ts_parser_delete(parser); }
};
struct TreeDeleter {
  void operator()(TSTree* tree) const { ts_tree_delete(tree); }
};
using LanguagePtr = std::unique_ptr<const TSLanguage, LanguageDeleter>;
using ParserPtr = std::unique_ptr<TSParser, ParserDeleter>;
using TreePtr = std::unique_ptr<TSTree, TreeDeleter>;

LanguagePtr CreateLanguage(const TreeSitterGrammarCatalog& catalog, std::string_view language) {
  std::optional<TreeSitterGrammar> grammar = TreeSitterQueryRegistry::FindGrammar(language);
  if (!grammar) {
    throw TreeSitterError("Tree-sitter grammar is not registered for language '" +
                          std::string(language) + "'.");
  }
  TreeSitterLanguageFunction entry = catalog.Find(*grammar);
  if (entry == nullptr) {
    throw TreeSitterError("Tree-sitter grammar library '" + std::string(grammar->library) +
                          "' with entry function '" + std::string(grammar->function) +
                          "' is not available.");
  }
  LanguagePtr loaded(entry());
  if (!loaded) {
    throw TreeSitterError("Tree-sitter grammar entry function '" + std::string(grammar->function) +
                          "' returned no language.");
  }
  uint32_t abi = ts_language_abi_version(loaded.get());
  if (abi < TREE_SITTER_MIN_COMPATIBLE_LANGUAGE_VERSION || abi > TREE_SITTER_LANGUAGE_VERSION) {
    throw TreeSitterError("Tree-sitter grammar '" + std::string(grammar->library) +
                          "' has ABI version " + std::to_string(abi) + "; this library reads " +
                          std::to_string(TREE_SITTER_MIN_COMPATIBLE_LANGUAGE_VERSION) + " to " +
                          std::to_string(TREE_SITTER_LANGUAGE_VERSION) + ".");
  }
  return loaded;
}

ParserPtr CreateParser(const TSLanguage* language, std::string_view language_id) {
  ParserPtr parser(ts_parser_new());
  if (!ts_parser_set_language(parser.get(), language)) {
    throw TreeSitterError("Tree-sitter refused the grammar of language '" +
                          std::string(language_id) + "'.");
  }
  return parser;
}

struct TextInput {
  std::string_view text;
};

const char* ReadText(void* payload, uint32_t byte_index, TSPoint, uint32_t* bytes_read) {
  auto* input = static_cast<TextInput*>(payload);
  if (byte_index >= input->text.size()) {
    *bytes_read = 0;
    return "";
  }
  *bytes_read = static_cast<uint32_t>(input->text.size() - byte_index);
  return input->text.data() + byte_index;
}

// The parser calls back once every hundred of its operations (shifts,
// reductions, recovery steps, and the balancing of the finished tree scaled
// by its size): the work a parse does, counted the same on any machine.
constexpr uint64_t kWorkPerParserCheck = 100;

// Called by the C parser between steps; must not throw. A run out of its
// budget ends the parse as cancellation does.
bool StopRequested(TSParseState* state) {
  common::ChargeWork(kWorkPerParserCheck);
  return static_cast<const std::stop_token*>(state->payload)->stop_requested() ||
         common::PollWorkBudget() != common::WorkStopReason::kNone;
}

// Types whose text is prose or data, never code: every grammar names its
// comment and string nodes so ("line_comment", "interpreted_string_literal",
// "template_string", "char_literal", "regex", …).
std::vector<bool> HiddenSymbols(const TSLanguage* language) {
  uint32_t count = ts_language_symbol_count(language);
  std::vector<bool> hidden(count, false);
  for (uint32_t symbol = 0; symbol < count; ++symbol) {
    std::string_view name = ts_language_symbol_name(language, static_cast<TSSymbol>(symbol));
    hidden[symbol] = name.find("comment") != std::string_view::npos ||
                     name.find("string") != std::string_view::npos || name == "char_literal" ||
                     name == "character_literal" || name == "rune_literal" || name == "regex" ||
                     name == "heredoc_body" || name == "text_block";
  }
  return hidden;
}

std::vector<ByteRange> HiddenRanges(const TSTree* tree, const std::vector<bool>& hidden) {
  std::vector<ByteRange> ranges;
  TSTreeCursor cursor = ts_tree_cursor_new(ts_tree_root_node(tree));
  for (bool more = true; more;) {
    TSNode node = ts_tree_cursor_current_node(&cursor);
    TSSymbol symbol = ts_node_symbol(node);
    if (symbol < hidden.size() && hidden[symbol]) {
      ranges.push_back({ts_node_start_byte(node), ts_node_end_byte(node)});
    } else if (ts_tree_cursor_goto_first_child(&cursor)) {
      continue;
    }
    // Next sibling, else the next sibling of the nearest ancestor that has one.
    while (!ts_tree_cursor_goto_next_sibling(&cursor)) {
      if (!ts_tree_cursor_goto_parent(&cursor)) {
        more = false;
        break;
      }
    }
  }
  ts_tree_cursor_delete(&cursor);
  return ranges;
}

}  // namespace

void TreeSitterGrammarGate::Parse(std::string_view language, std::string_view text,
                                  std::stop_token stop) const {
  ParseTree(language, text, stop, nullptr);
}

std::vector<ByteRange> TreeSitterGrammarGate::ParseCommentsAndStrings(std::string_view language,
                                                                      std::string_view text,
                                                                      std::stop_token stop) const {
  std::vector<ByteRange> ranges;
  ParseTree(language, text, stop, &ranges);
  return ranges;
}

void TreeSitterGrammarGate::ParseTree(std::string_view language, std::string_view text,
                                      std::stop_token stop, std::vector<ByteRange>* hidden) const {
  common::ThrowIfCancellationRequested(stop);
  if (text.size() > std::numeric_limits<uint32_t>::max()) {
    throw TreeSitterError("Tree-sitter cannot parse a text of 4 GiB or more.");
  }
  LanguagePtr grammar = CreateLanguage(catalog_, language);
  ParserPtr parser = CreateParser(grammar.get(), language);
  TextInput input{text};
  TSInput ts_input{&input, &ReadText, TSInputEncodingUTF8, nullptr};
  TSParseOptions options{&stop, &StopRequested};
  TreePtr tree(ts_parser_parse_with_options(parser.get(), nullptr, ts_input, options));
  if (!tree) {
    common::ThrowIfCancellationRequested(stop);
    common::CheckWorkBudget();
    throw TreeSitterError("Tree-sitter parse returned null.");
  }
  if (hidden != nullptr) *hidden = HiddenRanges(tree.get(), HiddenSymbols(grammar.get()));
  // Destruction order releases the tree, then the parser, then the grammar.
}

bool TreeSitterGrammarGate::CanCreateLanguage(std::string_view language) const {
  try {
    LanguagePtr grammar = CreateLanguage(catalog_, language);
    ParserPtr parser = CreateParser(grammar.get(), language);
    return true;
  } catch (const TreeSitterError&) {
    return false;
  }
}

bool TreeSitterGrammarGate::IsAvailable(std::string_view language) const {
  std::string key = common::ToUpperInvariant(language);
  {
    std::lock_guard lock(mutex_);
    auto found = availability_.find(key);
    if (found != availability_.end()) return found->second;
  }
  // Probed outside the lock; two threads may both probe, the first answer
  // stored is the one that stays.
  bool available = CanCreateLanguage(language);
  std::lock_guard lock(mutex_);
  return availability_.try_emplace(std::move(key), available).first->second;
}

}  // namespace drov::infrastructure::code_intelligence

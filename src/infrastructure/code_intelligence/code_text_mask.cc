#include "infrastructure/code_intelligence/code_text_mask.h"

#include <algorithm>

namespace drov::infrastructure::code_intelligence {
namespace {

enum class Lexis { kNone, kSlash, kPython, kBash };

Lexis LexisOf(std::string_view language) {
  if (language == "python") return Lexis::kPython;
  if (language == "bash") return Lexis::kBash;
  for (std::string_view slash : {"c", "cpp", "c-sharp", "java", "javascript", "jsx", "typescript",
                                 "tsx", "go", "rust"}) {
    if (language == slash) return Lexis::kSlash;
  }
  return Lexis::kNone;
}

bool IsWordByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

/// Scans one text; each Skip… method starts on a literal's opening and
/// returns the offset just past its end.
class Scanner {
 public:
  Scanner(std::string_view language, std::string_view text)
      : language_(language), text_(text), lexis_(LexisOf(language)) {}

  std::vector<ByteRange> Run() {
    std::vector<ByteRange> ranges;
    size_t i = 0;
    while (i < text_.size()) {
      size_t end = LiteralEnd(i);
      if (end == i) {
        ++i;
        continue;
      }
      ranges.push_back({i, end});
      i = end;
    }
    return ranges;
  }

 private:
  bool At(size_t i, std::string_view s) const { return text_.substr(i, s.size()) == s; }
  char Before(size_t i) const { return i == 0 ? '\n' : text_[i - 1]; }

  bool IsScript() const {
    return language_ == "javascript" || language_ == "jsx" || language_ == "typescript" ||
           language_ == "tsx";
  }

  size_t LineEnd(size_t i) const { return std::min(text_.find('\n', i), text_.size()); }

  size_t Until(size_t i, std::string_view close) const {
    size_t found = text_.find(close, i);
    return found == std::string_view::npos ? text_.size() : found + close.size();
  }

  /// A quoted literal with backslash escapes; a single-line one ends at the
  /// line break when it is not closed before.
  size_t Quoted(size_t i, char quote, bool single_line) const {
    for (size_t j = i + 1; j < text_.size(); ++j) {
      char c = text_[j];
      if (c == '\\') {
        ++j;
      } else if (c == quote) {
        return j + 1;
      } else if (c == '\n' && single_line) {
        return j;
      }
    }
    return text_.size();
  }

  size_t LiteralEnd(size_t i) const {
    switch (lexis_) {
      case Lexis::kSlash: return SlashLiteralEnd(i);
      case Lexis::kPython: return PythonLiteralEnd(i);
      case Lexis::kBash: return BashLiteralEnd(i);
      case Lexis::kNone: return i;
    }
    return i;
  }

  size_t SlashLiteralEnd(size_t i) const {
    char c = text_[i];
    if (c == '/' && At(i, "//")) return LineEnd(i);
    if (c == '/' && At(i, "/*")) return language_ == "rust" ? NestedBlockEnd(i) : Until(i + 2, "*/");
    if (c == '"') return DoubleQuotedEnd(i);
    if (c == '\'') return SingleQuotedEnd(i);
    if (c == '`') {
      if (language_ == "go") return Until(i + 1, "`");
      if (IsScript()) return Quoted(i, '`', false);
    }
    if (c == 'r' && language_ == "rust" && !IsWordByte(Before(i - (Before(i) == 'b' ? 1 : 0)))) {
      return RustRawEnd(i);
    }
    return i;
  }

  size_t NestedBlockEnd(size_t i) const {
    int depth = 0;
    for (size_t j = i; j + 1 < text_.size(); ++j) {
      if (At(j, "/*")) {
        ++depth;
        ++j;
      } else if (At(j, "*/")) {
        ++j;
        if (--depth == 0) return j + 1;
      }
    }
    return text_.size();
  }

  size_t DoubleQuotedEnd(size_t i) const {
    if ((language_ == "java" || language_ == "c-sharp") && At(i, "\"\"\"")) return Until(i + 3, "\"\"\"");
    if (language_ == "c-sharp" && (Before(i) == '@' || (Before(i) == '$' && i >= 2 && text_[i - 2] == '@'))) {
      for (size_t j = i + 1; j < text_.size(); ++j) {  // verbatim: "" is a quote
        if (text_[j] != '"') continue;
        if (j + 1 < text_.size() && text_[j + 1] == '"') {
          ++j;
          continue;
        }
        return j + 1;
      }
      return text_.size();
    }
    if (language_ == "cpp" && Before(i) == 'R') {
      size_t open = text_.find('(', i);
      size_t line_end = LineEnd(i);
      if (open != std::string_view::npos && open < line_end && open - i <= 17) {
        std::string close = ")" + std::string(text_.substr(i + 1, open - i - 1)) + "\"";
        return Until(open + 1, close);
      }
    }
    if (language_ == "rust") return Quoted(i, '"', false);  // Rust strings span lines
    return Quoted(i, '"', true);
  }

  size_t SingleQuotedEnd(size_t i) const {
    if (IsScript()) return Quoted(i, '\'', true);
    // A digit separator (1'000) opens nothing.
    if (language_ == "cpp" && i > 0 && text_[i - 1] >= '0' && text_[i - 1] <= '9') return i;
    if (language_ == "rust") {
      // A lifetime ('a) is no literal: a character literal closes at once.
      if (i + 1 < text_.size() && text_[i + 1] == '\\') return Quoted(i, '\'', true);
      size_t next = i + 1;
      if (next < text_.size() && static_cast<unsigned char>(text_[next]) >= 0x80) {
        while (next + 1 < text_.size() && (static_cast<unsigned char>(text_[next + 1]) & 0xC0) == 0x80) ++next;
      }
      return next + 1 < text_.size() && text_[next + 1] == '\'' ? next + 2 : i;
    }
    return Quoted(i, '\'', true);
  }

  size_t RustRawEnd(size_t i) const {
    size_t j = i + 1;
    while (j < text_.size() && text_[j] == '#') ++j;
    if (j >= text_.size() || text_[j] != '"') return i;
    std::string close = "\"" + std::string(j - i - 1, '#');
    return Until(j + 1, close);
  }

  size_t PythonLiteralEnd(size_t i) const {
    char c = text_[i];
    if (c == '#') return LineEnd(i);
    if (c != '"' && c != '\'') return i;
    std::string triple(3, c);
    if (At(i, triple)) {
      for (size_t j = i + 3; j < text_.size(); ++j) {
        if (text_[j] == '\\') {
          ++j;
        } else if (At(j, triple)) {
          return j + 3;
        }
      }
      return text_.size();
    }
    return Quoted(i, c, true);
  }

  size_t BashLiteralEnd(size_t i) const {
    char c = text_[i];
    if (c == '#') {
      char before = Before(i);
      bool word_start = before == ' ' || before == '\t' || before == '\n' || before == ';' ||
                        before == '(' || before == '|' || before == '&';
      return word_start ? LineEnd(i) : i;
    }
    if (c == '\'') return Before(i) == '\\' ? i : Until(i + 1, "'");
    if (c == '"') return Before(i) == '\\' ? i : Quoted(i, '"', false);
    return i;
  }

  std::string_view language_;
  std::string_view text_;
  Lexis lexis_;
};

}  // namespace

bool MasksLanguage(std::string_view language) { return LexisOf(language) != Lexis::kNone; }

std::string MaskRanges(std::string_view text, std::span<const ByteRange> ranges) {
  std::string masked(text);
  for (const ByteRange& range : ranges) {
    size_t end = std::min(range.end, masked.size());
    for (size_t i = range.start; i < end; ++i) {
      if (masked[i] != '\n') masked[i] = ' ';
    }
  }
  return masked;
}

std::vector<ByteRange> ScanCommentsAndStrings(std::string_view language, std::string_view text) {
  return Scanner(language, text).Run();
}

}  // namespace drov::infrastructure::code_intelligence

#include "infrastructure/compression/important_line_classifier.h"

#include "common/regex.h"

namespace drov::infrastructure::compression {
namespace {

using common::LazyRegex;
using common::RegexOptions;

// Tried in this order; the first that finds anything decides.
constinit const LazyRegex kErrorKeywords("\\b(error|failed|exception|warning|fatal|panic)\\b",
                                         RegexOptions::IgnoreCase);
constinit const LazyRegex kFileDiagnostic("\\w+\\.\\w+:\\d+:");
constinit const LazyRegex kHttpErrorCode("\\b[45]\\d{2}\\b");
constinit const LazyRegex kK8sWarning("\\bWarning\\b");
constinit const LazyRegex kCompilerDiagnosticId("\\b[A-Z]{2,4}\\d{3,5}\\b");

// Truncation asks about every line it cuts, hundreds of thousands for a large
// log, and a regex search costs about a microsecond per line and pattern. Each
// pattern is therefore searched only in lines that pass a quick look at their
// bytes for something every match must contain. The looks are necessary
// conditions only (the patterns still decide), and they treat every
// non-ASCII byte as possibly part of a Unicode letter or digit.

bool IsAsciiUpper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
bool IsAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }

/// Could be a word character (\w) or a digit (\d) of the patterns.
bool MayBeWordByte(unsigned char c) {
  return c >= 0x80 || IsAsciiDigit(c) || IsAsciiUpper(c) || (c >= 'a' && c <= 'z') || c == '_';
}
bool MayBeDigitByte(unsigned char c) { return c >= 0x80 || IsAsciiDigit(c); }

unsigned char At(std::string_view line, size_t i) { return static_cast<unsigned char>(line[i]); }

/// Whether `word` (lower-case ASCII) starts at `at`, ignoring ASCII case. The
/// keywords hold no letter with a non-ASCII case partner, so a caseless match
/// of them is always an ASCII one.
bool HasWordAt(std::string_view line, size_t at, std::string_view word) {
  if (line.size() - at < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if ((At(line, at + i) | 0x20) != static_cast<unsigned char>(word[i])) return false;
  }
  return true;
}

/// One of the six keywords, in any ASCII case.
bool MayHaveKeyword(std::string_view line) {
  for (size_t i = 0; i < line.size(); ++i) {
    switch (At(line, i) | 0x20) {
      case 'e':
        if (HasWordAt(line, i, "error") || HasWordAt(line, i, "exception")) return true;
        break;
      case 'f':
        if (HasWordAt(line, i, "failed") || HasWordAt(line, i, "fatal")) return true;
        break;
      case 'w':
        if (HasWordAt(line, i, "warning")) return true;
        break;
      case 'p':
        if (HasWordAt(line, i, "panic")) return true;
        break;
      default:
        break;
    }
  }
  return false;
}

/// A dot, word bytes, a colon and a digit byte ("x.c:1").
bool MayHaveFileDiagnostic(std::string_view line) {
  for (size_t dot = line.find('.'); dot != std::string_view::npos; dot = line.find('.', dot + 1)) {
    size_t i = dot + 1;
    while (i < line.size() && MayBeWordByte(At(line, i))) ++i;
    if (i > dot + 1 && i + 1 < line.size() && line[i] == ':' && MayBeDigitByte(At(line, i + 1))) {
      return true;
    }
  }
  return false;
}

/// A 4 or 5 followed by a digit byte.
bool MayHaveHttpErrorCode(std::string_view line) {
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    if ((line[i] == '4' || line[i] == '5') && MayBeDigitByte(At(line, i + 1))) return true;
  }
  return false;
}

/// Two capital letters followed by a digit byte.
bool MayHaveCompilerDiagnosticId(std::string_view line) {
  for (size_t i = 1; i + 1 < line.size(); ++i) {
    if (IsAsciiUpper(At(line, i)) && IsAsciiUpper(At(line, i - 1)) &&
        MayBeDigitByte(At(line, i + 1))) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool ImportantLineClassifier::IsImportant(std::string_view line) const {
  return (MayHaveKeyword(line) && kErrorKeywords->IsMatch(line)) ||
         (MayHaveFileDiagnostic(line) && kFileDiagnostic->IsMatch(line)) ||
         (MayHaveHttpErrorCode(line) && kHttpErrorCode->IsMatch(line)) ||
         (line.find("Warning") != std::string_view::npos && kK8sWarning->IsMatch(line)) ||
         (MayHaveCompilerDiagnosticId(line) && kCompilerDiagnosticId->IsMatch(line));
}

}  // namespace drov::infrastructure::compression

#include "infrastructure/code_intelligence/c_declaration_scan.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/text.h"
#include "infrastructure/code_intelligence/code_patterns.h"

namespace drov::infrastructure::code_intelligence {
namespace {

constexpr std::string_view kTail =
    R"(\((?:[^;{}()]|\((?:[^;{}()]|\([^;{}()]*\))*\))*\)(?:\s*(?:(?:const|volatile|override|final)\b|noexcept\b(?:\s*\((?:[^;{}()]|\((?:[^;{}()]|\([^;{}()]*\))*\))*\))?|throw\s*\([^;{}()]*\)|[A-Z_][A-Z0-9_]*\b(?:\s*\((?:[^;{}()]|\((?:[^;{}()]|\([^;{}()]*\))*\))*\))?|&&?))*(?:\s*->[^;{}]*|\s*:[^;{}]*|\s*requires\b[^;{}]*)?\s*\{)";

struct ScanPatterns {
  /// The pattern up to and including the function alternative's "(".
  common::Regex head;
  /// The whole pattern, anchored where the search starts.
  common::Regex anchored;
};

const ScanPatterns& Patterns() {
  static const ScanPatterns patterns = [] {
    std::string_view full = PatternText(CodePattern::kCDeclaration);
    if (!full.ends_with(kTail)) throw std::logic_error("CDeclarationPattern changed its tail");
    std::string head(full.substr(0, full.size() - kTail.size()));
    head += R"(\()";
    return ScanPatterns{
        common::Regex(head, common::RegexOptions::Multiline),
        common::Regex("\\G(?:" + std::string(full) + ")", common::RegexOptions::Multiline)};
  }();
  return patterns;
}

/// Answers "can the tail match right after this parenthesis?" by a
/// condition every match meets: the parameter list, the qualifiers and the
/// text between them and the body hold no semicolon or brace, so the first
/// of those after the "(" is the body's "{". A prototype (`int f(int);`) or
/// a call statement fails it without running the pattern. Bytes that are
/// not valid UTF-8 never match "[^;{}]", so they stop the tail like a
/// semicolon.
class TailIndex {
 public:
  explicit TailIndex(std::string_view text) : text_(text) {
    for (size_t i = 0; i < text.size();) {
      common::DecodedChar c = common::DecodeUtf8At(text, i);
      if (!c.valid || c.code_point == U';' || c.code_point == U'{' || c.code_point == U'}') {
        barriers_.push_back(i);
      }
      i += c.length;
    }
  }

  /// `after` is the offset just after the "(".
  bool TailMayMatch(size_t after) const {
    auto barrier = std::lower_bound(barriers_.begin(), barriers_.end(), after);
    // An invalid byte is never "{", which is ASCII.
    return barrier != barriers_.end() && text_[*barrier] == '{';
  }

 private:
  std::string_view text_;
  std::vector<size_t> barriers_;  // semicolons, braces and invalid bytes, ascending
};

/// Where the character after the one at `at` starts: a candidate may start
/// with a letter outside ASCII, and a search must start on a character.
size_t NextCharacter(std::string_view text, size_t at) {
  return at + std::max<size_t>(1, common::DecodeUtf8At(text, at).length);
}

}  // namespace

common::RegexWalkEnd VisitCDeclarationMatches(
    std::string_view text, const std::function<bool(const common::RegexMatch&)>& visit) {
  const ScanPatterns& patterns = Patterns();
  common::RegexSubject subject(text);
  std::optional<TailIndex> tails;  // built on the first function candidate
  size_t start = 0;
  while (start <= text.size()) {
    uint64_t hits_before = common::Regex::LimitHitsOnThisThread();
    std::optional<common::RegexMatch> candidate = patterns.head.MatchFirst(subject, start);
    if (!candidate) {
      bool gave_up = common::Regex::LimitHitsOnThisThread() != hits_before;
      return gave_up ? common::RegexWalkEnd::kGaveUp : common::RegexWalkEnd::kCompleted;
    }
    size_t at = candidate->Index();
    bool type_alternative = candidate->Group(1).success;
    if (!type_alternative) {
      if (!tails) tails.emplace(text);
      if (!tails->TailMayMatch(at + candidate->Length())) {
        start = NextCharacter(text, at);
        continue;
      }
    }
    hits_before = common::Regex::LimitHitsOnThisThread();
    std::optional<common::RegexMatch> match = patterns.anchored.MatchFirst(subject, at);
    if (!match) {
      // The index admits candidates whose tail still fails (a parameter
      // list that does not close before the body); an engine limit ends the
      // walk, as it ends a walk of the pattern.
      if (common::Regex::LimitHitsOnThisThread() != hits_before) return common::RegexWalkEnd::kGaveUp;
      start = NextCharacter(text, at);
      continue;
    }
    if (!visit(*match)) return common::RegexWalkEnd::kStopped;
    start = match->Index() + match->Length();
  }
  return common::RegexWalkEnd::kCompleted;
}

}  // namespace drov::infrastructure::code_intelligence

#ifndef DROV_COMMON_REGEX_H_
#define DROV_COMMON_REGEX_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/once.h"
#include "common/regex_dialect.h"
#include "common/result.h"

namespace drov::common {

namespace regex_internal {
struct Program;
struct DeferredProgram;
/// Keeps every pattern on PCRE2's interpreter, as on platforms where JIT
/// compilation is refused, so tests can cover that path.
void SetJitEnabledForTesting(bool enabled);
}  // namespace regex_internal

/// How a walk over the matches of a subject ended.
enum class RegexWalkEnd {
  kCompleted,
  /// The visitor asked to stop.
  kStopped,
  /// A search gave up at an engine limit; later matches were not looked for.
  kGaveUp,
};

/// What one capture group of a match holds. Offsets are byte offsets into the
/// UTF-8 input; a group that took no part in the match has success false and
/// an empty value.
struct RegexGroup {
  bool success = false;
  size_t index = 0;
  size_t length = 0;
  std::string_view value;
};

/// One successful match. It refers to the input it was found in (which must
/// outlive it) and keeps the compiled pattern alive for its group table.
class RegexMatch {
 public:
  size_t Index() const { return offsets_[0]; }
  size_t Length() const { return offsets_[1] - offsets_[0]; }
  std::string_view Value() const { return input_.substr(Index(), Length()); }
  std::string_view Input() const { return input_; }

  /// The group with this number, as .NET numbers groups (unnamed groups from
  /// 1 in order, then named groups). Unknown numbers give a failed group.
  RegexGroup Group(int number) const;
  /// The group with this name; a numbered group's name is its number in
  /// digits ("1"). Unknown names give a failed group.
  RegexGroup Group(std::string_view name) const;
  /// The highest group number of the pattern (0 when it has no groups).
  int LastGroupNumber() const;

 private:
  friend class Regex;
  RegexMatch(std::shared_ptr<const regex_internal::Program> program, std::string_view input,
             const size_t* ovector, size_t pairs);

  std::shared_ptr<const regex_internal::Program> program_;
  std::string_view input_;
  /// PCRE2's offset pairs, one per PCRE2 capture slot.
  std::vector<size_t> offsets_;
};

/// A subject for repeated single searches (MatchFirst at start offsets of a
/// caller's choosing): its UTF-8 is checked once here rather than by every
/// search, which on PCRE2's interpreter re-checks the rest of the subject.
/// The text must outlive the object.
class RegexSubject {
 public:
  explicit RegexSubject(std::string_view text);
  std::string_view Text() const { return text_; }
  bool IsValidUtf8() const { return valid_utf8_; }

 private:
  std::string_view text_;
  bool valid_utf8_;
};

/// A .NET-dialect regular expression compiled once with PCRE2 (UTF + UCP; JIT
/// as soon as the pattern has searched a few kilobytes) and then shared
/// read-only: every member is const and safe to call from several threads at
/// once. The dialect is translated first
/// (see TranslateDotNetPattern): \d, \w, \s and \b have their .NET meanings,
/// groups are numbered as .NET numbers them, and replacements use .NET syntax.
///
/// Deviation from the .NET engine: matching has no time-out, but it has match
/// and depth limits. A pattern that backtracks catastrophically gives up and
/// reports "no match" (IsMatch false, no further matches, text unchanged by
/// Replace from that point on) instead of running for hours. Lookbehind must
/// have a bounded length, as PCRE2 requires.
///
/// Input that is not valid UTF-8 is matched as far as it is valid; it never
/// raises an error. A walk over all matches (Matches, VisitMatches, Replace,
/// Split) checks its subject's UTF-8 once, not on every search. Copies share
/// the compiled pattern.
///
/// Under a WorkBudgetScope, walks and MatchFirst over a RegexSubject check
/// the budget before each search, and every search polls it while it moves
/// from one start position to the next: once the budget has run out (or its
/// stop token is triggered), the search throws WorkBudgetExceededError (or
/// OperationCanceledError).
class Regex {
 public:
  /// Compiles a pattern; fails with code "REGEX_INVALID" and a message that
  /// names the problem when the pattern is not valid or not supported.
  static Result<Regex> Compile(std::string_view pattern, RegexOptions options = RegexOptions::None);

  /// For the program's own fixed patterns: throws std::invalid_argument with
  /// the message of Compile when the pattern is invalid.
  explicit Regex(std::string_view pattern, RegexOptions options = RegexOptions::None);

  /// A pattern known to be valid (part of the program, covered by tests),
  /// compiled on its first search instead of now: a table of many patterns
  /// then costs start-up nothing for the ones a run never uses. Pattern() and
  /// Options() answer without compiling. Compiling on first use is
  /// thread-safe; an invalid pattern throws std::invalid_argument then.
  static Regex Deferred(std::string pattern, RegexOptions options = RegexOptions::None);

  /// The pattern as given, before translation.
  const std::string& Pattern() const;
  RegexOptions Options() const;

  bool IsMatch(std::string_view input, size_t start = 0) const;

  /// The first match at or after byte offset `start`. As in .NET, anchors and
  /// look-behind still see the text before `start`.
  std::optional<RegexMatch> MatchFirst(std::string_view input, size_t start = 0) const;
  /// The same over a subject checked once; `start` must begin a character.
  std::optional<RegexMatch> MatchFirst(const RegexSubject& subject, size_t start) const;

  /// Every match, left to right and without overlap. After an empty match the
  /// search resumes one character further on (so "x*" finds an empty match at
  /// each position, as in .NET).
  std::vector<RegexMatch> Matches(std::string_view input) const;

  /// The matches of Matches, handed to `visit` one at a time instead of being
  /// kept: the match passed is valid only during the call (copy it to keep
  /// it). `visit` returns false to stop. A walk whose search gives up at an
  /// engine limit ends there and reports kGaveUp.
  RegexWalkEnd VisitMatches(std::string_view input,
                            const std::function<bool(const RegexMatch&)>& visit) const;
  /// The same over a subject checked once, for a text that several patterns
  /// walk in turn.
  RegexWalkEnd VisitMatches(const RegexSubject& subject,
                            const std::function<bool(const RegexMatch&)>& visit) const;

  /// How many searches on the calling thread have given up at an engine limit
  /// (match, depth or heap limit, JIT stack) since the thread started. Read
  /// it before and after a piece of work to learn whether matches were lost.
  static uint64_t LimitHitsOnThisThread();

  /// Replaces every match by the .NET replacement pattern: $1 and ${1}, ${name},
  /// $$ (a dollar), $& (the match), $` (text before it), $' (text after it),
  /// $+ (the highest-numbered group) and $_ (the whole input). "$" followed by
  /// digits takes all the digits; a number or name that is no group leaves the
  /// text as written.
  std::string Replace(std::string_view input, std::string_view replacement) const;

  /// Replaces every match by what `evaluator` returns for it.
  std::string Replace(std::string_view input,
                      const std::function<std::string(const RegexMatch&)>& evaluator) const;

  /// Splits the input at every match, as .NET does: the text of every
  /// successful capture group of a match is put between the pieces around it.
  std::vector<std::string> Split(std::string_view input) const;

  /// Identity: the same compiled pattern (a copy), not an equal pattern.
  friend bool operator==(const Regex& a, const Regex& b) {
    return a.program_ == b.program_ && a.deferred_ == b.deferred_;
  }

 private:
  explicit Regex(std::shared_ptr<const regex_internal::Program> program)
      : program_(std::move(program)) {}
  Regex() = default;

  /// The compiled program, compiling a deferred pattern first.
  const std::shared_ptr<const regex_internal::Program>& CompiledProgram() const;

  template <typename Visit>
  RegexWalkEnd ForEachMatch(std::string_view input, bool valid_utf8, Visit&& visit) const;

  std::shared_ptr<const regex_internal::Program> program_;
  /// Set instead of program_ for a deferred pattern; shared by copies, so the
  /// pattern is compiled once whichever copy searches first.
  std::shared_ptr<regex_internal::DeferredProgram> deferred_;
};

/// A fixed pattern that is compiled on its first use and then shared for the
/// life of the process, so that nothing is compiled at start-up. Its
/// constructor is constexpr: declare it `constinit` at namespace scope (or as a
/// function-local static) with a string literal. An invalid pattern is a
/// programming error and throws std::invalid_argument on first use.
class LazyRegex {
 public:
  constexpr explicit LazyRegex(std::string_view pattern, RegexOptions options = RegexOptions::None)
      : pattern_(pattern), options_(options) {}

  LazyRegex(const LazyRegex&) = delete;
  LazyRegex& operator=(const LazyRegex&) = delete;

  const Regex& Get() const;
  const Regex& operator*() const { return Get(); }
  const Regex* operator->() const { return &Get(); }

 private:
  std::string_view pattern_;
  RegexOptions options_;
  mutable common::OnceFlag once_;
  mutable std::optional<Regex> regex_;
};

}  // namespace drov::common

#endif  // DROV_COMMON_REGEX_H_

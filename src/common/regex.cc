#include "common/regex.h"

#include <pcre2.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <stdexcept>

#include "common/text.h"
#include "common/work_budget.h"

namespace drov::common {
namespace regex_internal {

/// One PCRE2 compilation of a pattern, with the JIT copy made once the code
/// has searched enough text to repay the compilation (about three times the
/// cost of compiling the pattern, and most patterns of a run never see more
/// than one short line). PCRE2 forbids JIT-compiling code that other threads
/// may be matching with, hence a copy published through an atomic pointer.
struct Code {
  pcre2_code* code = nullptr;
  mutable std::atomic<pcre2_code*> jit_code{nullptr};
  mutable std::atomic<size_t> searched_bytes{0};
  mutable common::OnceFlag jit_once;

  explicit Code(pcre2_code* compiled) : code(compiled) {}
  Code(const Code&) = delete;
  Code& operator=(const Code&) = delete;
  ~Code() {
    pcre2_code_free(jit_code.load());
    pcre2_code_free(code);
  }

  const pcre2_code* For(size_t subject_size) const;
};

/// The compiled form shared by every copy of a Regex and by its matches.
///
/// Two compilations: `tolerant` (PCRE2_MATCH_INVALID_UTF) matches any input,
/// valid UTF-8 or not, but makes the interpreter re-validate the subject from
/// the start offset to its end on every search, which turns a walk over all
/// matches quadratic wherever JIT is unavailable. `strict` is made on the
/// first walk over a subject that was validated once up front, and is then
/// searched with PCRE2_NO_UTF_CHECK.
struct Program {
  std::unique_ptr<Code> tolerant;
  mutable common::OnceFlag strict_once;
  mutable std::unique_ptr<Code> strict;
  /// The same pair compiled with a budget poll at every start position
  /// (see PollingSource), made on the first long search under a budget.
  mutable common::OnceFlag polling_once;
  mutable std::unique_ptr<const Program> polling;

  std::string pattern;
  RegexOptions options = RegexOptions::None;
  std::vector<NetGroup> groups;  // sorted by number, group 0 first
  uint32_t slot_count = 1;       // PCRE2 capture slots, group 0 included
  /// What the strict compilation needs.
  std::string pcre2_pattern;
  uint32_t compile_flags = 0;

  Program() = default;
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  /// The strict code, or the tolerant one should compiling it fail.
  const Code& Strict() const;
  /// The polling compilation, or this one should compiling it fail.
  const Program& Polling() const;

  const NetGroup* FindNumber(int number) const {
    auto it = std::lower_bound(groups.begin(), groups.end(), number,
                               [](const NetGroup& g, int n) { return g.number < n; });
    return it != groups.end() && it->number == number ? &*it : nullptr;
  }

  const NetGroup* FindName(std::string_view name) const {
    for (const NetGroup& g : groups) {
      if (g.name == name) return &g;
    }
    return nullptr;
  }
};

// Searches are counted as their subject's bytes plus a fixed cost, so that
// many searches of tiny subjects also reach the threshold.
constexpr size_t kJitThresholdBytes = 8 * 1024;
constexpr size_t kSearchCostBytes = 64;

std::atomic<bool> jit_enabled{true};

const pcre2_code* Code::For(size_t subject_size) const {
  if (const pcre2_code* jit = jit_code.load(std::memory_order_acquire)) return jit;
  size_t cost = subject_size + kSearchCostBytes;
  if (searched_bytes.fetch_add(cost, std::memory_order_relaxed) + cost < kJitThresholdBytes ||
      !jit_enabled.load(std::memory_order_relaxed)) {
    return code;
  }
  common::CallOnce(jit_once, [this] {
    pcre2_code* copy = pcre2_code_copy(code);
    if (copy != nullptr && pcre2_jit_compile(copy, PCRE2_JIT_COMPLETE) == 0) {
      jit_code.store(copy, std::memory_order_release);
    } else {
      pcre2_code_free(copy);  // without JIT the interpreter goes on, only slower
    }
  });
  const pcre2_code* jit = jit_code.load(std::memory_order_acquire);
  return jit != nullptr ? jit : code;
}

pcre2_code* CompilePcre2(std::string_view source, uint32_t flags, int* error_code,
                         PCRE2_SIZE* error_offset) {
  pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
  // .NET knows only "\n" as a line end, for ".", "$" and "^" alike.
  pcre2_set_newline(context, PCRE2_NEWLINE_LF);
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source.data()), source.size(),
                                   flags, error_code, error_offset, context);
  pcre2_compile_context_free(context);
  return code;
}

// The limits bound each start position of a search, not the search: one
// search over a long subject may try a million positions, each scanning to
// the end of the text (an unclosed "class A(" repeated: a minute). Searched
// under a work budget, a long subject therefore goes to a second
// compilation that begins with a callout, run at each start position, that
// polls the budget. A group around the pattern makes the callout start
// every branch without changing the groups' numbers. The callout costs about
// a fifth of a pattern scan, so subjects too short to run long without it
// (a search's time grows with the square of the subject at worst: well under
// two seconds below kPollingSubjectBytes) keep the plain compilation.
constexpr size_t kPollingSubjectBytes = 64 * 1024;

std::string PollingSource(std::string_view pcre2_pattern) {
  return "(?C255)(?:" + std::string(pcre2_pattern) + ")";
}

const Program& Program::Polling() const {
  common::CallOnce(polling_once, [this] {
    const std::string source = PollingSource(pcre2_pattern);
    int error_code = 0;
    PCRE2_SIZE error_offset = 0;
    pcre2_code* code = CompilePcre2(source, compile_flags, &error_code, &error_offset);
    if (code == nullptr) return;
    auto copy = std::make_unique<Program>();
    copy->tolerant = std::make_unique<Code>(code);
    copy->pcre2_pattern = source;
    copy->compile_flags = compile_flags;
    copy->slot_count = slot_count;
    polling = std::move(copy);
  });
  return polling ? *polling : *this;
}

const Code& Program::Strict() const {
  common::CallOnce(strict_once, [this] {
    int error_code = 0;
    PCRE2_SIZE error_offset = 0;
    pcre2_code* code = CompilePcre2(pcre2_pattern, compile_flags & ~PCRE2_MATCH_INVALID_UTF,
                                    &error_code, &error_offset);
    if (code != nullptr) strict = std::make_unique<Code>(code);
  });
  return strict ? *strict : *tolerant;
}

void SetJitEnabledForTesting(bool enabled) { jit_enabled.store(enabled); }

/// A pattern waiting for its first search (Regex::Deferred).
struct DeferredProgram {
  std::string pattern;
  RegexOptions options = RegexOptions::None;
  common::OnceFlag once;
  std::shared_ptr<const Program> program;
};

}  // namespace regex_internal

namespace {

using regex_internal::Code;
using regex_internal::CompilePcre2;
using regex_internal::Program;

// Limits that end a runaway match as "no match". The match limit bounds the
// backtracking work from one start position (PCRE2's default, ten million,
// costs a catastrophic pattern 0.04 s with JIT and 0.3 s without, on every
// line it is tried on; this one a tenth of that); the depth and heap limits
// bound the interpreter's memory; the JIT stack is what deep but legitimate
// matches (a long run of a repeated group) need.
constexpr uint32_t kMatchLimit = 1'000'000;
constexpr uint32_t kDepthLimit = 1'000'000;
constexpr uint32_t kHeapLimitKiB = 256 * 1024;
constexpr size_t kJitStackStart = 32 * 1024;
constexpr size_t kJitStackMax = 8 * 1024 * 1024;

// Reading the clock costs more than most start positions, so the polling
// callout (see PollingSource) reads it at every kPositionsPerPoll-th one.
constexpr unsigned kPositionsPerPoll = 32;

int PollBudgetAtStart(pcre2_callout_block*, void*) {
  thread_local unsigned positions = 0;
  if (++positions % kPositionsPerPoll != 0) return 0;
  return PollWorkBudget() == WorkStopReason::kNone ? 0 : PCRE2_ERROR_CALLOUT;
}

// Per-thread matching state: the compiled code is shared, but match data,
// the match context and the JIT stack must not be.
class ThreadMatchState {
 public:
  ThreadMatchState() {
    context_ = pcre2_match_context_create(nullptr);
    pcre2_set_callout(context_, &PollBudgetAtStart, nullptr);
    pcre2_set_match_limit(context_, kMatchLimit);
    pcre2_set_depth_limit(context_, kDepthLimit);
    pcre2_set_heap_limit(context_, kHeapLimitKiB);
    jit_stack_ = pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr);
    if (jit_stack_ != nullptr) pcre2_jit_stack_assign(context_, nullptr, jit_stack_);
  }
  ThreadMatchState(const ThreadMatchState&) = delete;
  ThreadMatchState& operator=(const ThreadMatchState&) = delete;
  ~ThreadMatchState() {
    pcre2_match_data_free(data_);
    pcre2_jit_stack_free(jit_stack_);
    pcre2_match_context_free(context_);
  }

  pcre2_match_context* Context() const { return context_; }

  pcre2_match_data* Data(uint32_t pairs) {
    if (data_ == nullptr || data_pairs_ < pairs) {
      pcre2_match_data_free(data_);
      data_pairs_ = std::max<uint32_t>(pairs, 10);
      data_ = pcre2_match_data_create(data_pairs_, nullptr);
    }
    return data_;
  }

 private:
  pcre2_match_context* context_ = nullptr;
  pcre2_jit_stack* jit_stack_ = nullptr;
  pcre2_match_data* data_ = nullptr;
  uint32_t data_pairs_ = 0;
};

ThreadMatchState& MatchState() {
  thread_local ThreadMatchState state;
  return state;
}

thread_local uint64_t limit_hits = 0;

// How a walk over a subject searches it: which compilation, with which
// options. A single search takes any input; a walk validates its subject
// once and then skips PCRE2's own check on every search.
struct SearchMode {
  const Code* code;
  uint32_t options;
};

const Program& ForSubject(const Program& program, size_t subject_size) {
  return subject_size >= regex_internal::kPollingSubjectBytes && WorkBudgetActive() ? program.Polling() : program;
}

SearchMode SingleSearch(const Program& program, size_t subject_size) {
  return {ForSubject(program, subject_size).tolerant.get(), 0};
}

SearchMode CheckedSearch(const Program& program, bool valid_utf8, size_t subject_size) {
  if (!valid_utf8) return SingleSearch(program, subject_size);
  return {&ForSubject(program, subject_size).Strict(), PCRE2_NO_UTF_CHECK};
}

// The offset pairs of the first match at or after `start`, or null when there
// is none or the search gave up at a limit (counted in limit_hits). The pairs
// stay valid only until the next search on this thread.
const size_t* Search(const Program& program, SearchMode mode, std::string_view input,
                     size_t start) {
  if (start > input.size()) return nullptr;
  ThreadMatchState& state = MatchState();
  pcre2_match_data* data = state.Data(program.slot_count);
  if (data == nullptr) return nullptr;
  const char* subject = input.data() != nullptr ? input.data() : "";
  int rc = pcre2_match(mode.code->For(input.size()), reinterpret_cast<PCRE2_SPTR>(subject),
                       input.size(), start, mode.options, data, state.Context());
  // The work of a search, for a budget that counts work: the bytes it moved
  // over, to the end of its match or, without one, of the subject.
  if (WorkBudgetActive()) {
    size_t end = rc > 0 ? pcre2_get_ovector_pointer(data)[1] : input.size();
    ChargeWork(std::max<size_t>(end - start, 1));
  }
  if (rc <= 0) {
    // The caller's budget ended the search part-way: say why.
    if (rc == PCRE2_ERROR_CALLOUT) CheckWorkBudget();
    // Anything else but "no match" means PCRE2 gave up: a match, depth or
    // heap limit, the JIT stack, or memory.
    if (rc != PCRE2_ERROR_NOMATCH) ++limit_hits;
    return nullptr;
  }
  return pcre2_get_ovector_pointer(data);
}

// The start of the character after the one at `offset`.
size_t NextCharStart(std::string_view input, size_t offset) {
  return offset + std::max<size_t>(DecodeUtf8At(input, offset).length, 1);
}

// The capture of a .NET group: of its PCRE2 slots (several when a name is
// used twice), the one that matched last in the text.
RegexGroup GroupFromOffsets(const NetGroup* group, std::string_view input, const size_t* offsets) {
  RegexGroup result;
  if (group == nullptr) return result;
  for (uint32_t slot : group->slots) {
    size_t begin = offsets[2 * slot];
    if (begin == PCRE2_UNSET) continue;
    if (!result.success || begin >= result.index) {
      result.success = true;
      result.index = begin;
      result.length = offsets[2 * slot + 1] - begin;
    }
  }
  if (result.success) result.value = input.substr(result.index, result.length);
  return result;
}

// A parsed .NET replacement pattern.
struct ReplacementPart {
  enum class Kind { kLiteral, kGroup, kBefore, kAfter, kLastGroup, kInput };
  Kind kind;
  std::string literal;
  const NetGroup* group = nullptr;
};

bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// "$" at `dollar`: the substitution it starts, or nullopt when .NET keeps the
// dollar as literal text. Advances `pos` past what it consumed.
std::optional<ReplacementPart> ScanDollar(std::string_view text, size_t& pos,
                                          const Program& program) {
  using Kind = ReplacementPart::Kind;
  size_t at = pos + 1;
  if (at >= text.size()) return std::nullopt;
  bool braced = text[at] == '{' && at + 1 < text.size();
  if (braced) ++at;
  char c = text[at];
  if (IsAsciiDigit(c)) {
    size_t end = at;
    long long number = 0;
    while (end < text.size() && IsAsciiDigit(text[end])) {
      if (number <= 1'000'000'000) number = number * 10 + (text[end] - '0');
      ++end;
    }
    if (braced) {
      if (end >= text.size() || text[end] != '}') return std::nullopt;
      ++end;
    }
    const NetGroup* group =
        number <= 1'000'000'000 ? program.FindNumber(static_cast<int>(number)) : nullptr;
    if (group == nullptr) return std::nullopt;
    pos = end;
    return ReplacementPart{Kind::kGroup, {}, group};
  }
  if (braced) {
    size_t end = at;
    while (end < text.size() && text[end] != '}') ++end;
    if (end == at || end >= text.size()) return std::nullopt;
    std::string_view name = text.substr(at, end - at);
    const NetGroup* group = program.FindName(name);
    if (group == nullptr) return std::nullopt;
    pos = end + 1;
    return ReplacementPart{Kind::kGroup, {}, group};
  }
  std::optional<ReplacementPart> part;
  switch (c) {
    case '$':
      part = ReplacementPart{Kind::kLiteral, "$", nullptr};
      break;
    case '&':
      part = ReplacementPart{Kind::kGroup, {}, program.FindNumber(0)};
      break;
    case '`':
      part = ReplacementPart{Kind::kBefore, {}, nullptr};
      break;
    case '\'':
      part = ReplacementPart{Kind::kAfter, {}, nullptr};
      break;
    case '+':
      part = ReplacementPart{Kind::kLastGroup, {}, &program.groups.back()};
      break;
    case '_':
      part = ReplacementPart{Kind::kInput, {}, nullptr};
      break;
    default:
      return std::nullopt;
  }
  pos = at + 1;
  return part;
}

std::vector<ReplacementPart> ParseReplacement(std::string_view text, const Program& program) {
  std::vector<ReplacementPart> parts;
  auto add_literal = [&parts](std::string_view s) {
    if (s.empty()) return;
    if (parts.empty() || parts.back().kind != ReplacementPart::Kind::kLiteral) {
      parts.push_back(ReplacementPart{ReplacementPart::Kind::kLiteral, {}, nullptr});
    }
    parts.back().literal.append(s);
  };
  size_t pos = 0;
  while (pos < text.size()) {
    size_t dollar = text.find('$', pos);
    if (dollar == std::string_view::npos) {
      add_literal(text.substr(pos));
      break;
    }
    add_literal(text.substr(pos, dollar - pos));
    pos = dollar;
    std::optional<ReplacementPart> part = ScanDollar(text, pos, program);
    if (!part) {
      add_literal("$");
      pos = dollar + 1;
    } else if (part->kind == ReplacementPart::Kind::kLiteral) {
      add_literal(part->literal);
    } else {
      parts.push_back(std::move(*part));
    }
  }
  return parts;
}

}  // namespace

RegexMatch::RegexMatch(std::shared_ptr<const Program> program, std::string_view input,
                       const size_t* ovector, size_t pairs)
    : program_(std::move(program)), input_(input), offsets_(ovector, ovector + 2 * pairs) {}

RegexGroup RegexMatch::Group(int number) const {
  return GroupFromOffsets(program_->FindNumber(number), input_, offsets_.data());
}

int RegexMatch::LastGroupNumber() const { return program_->groups.back().number; }

RegexGroup RegexMatch::Group(std::string_view name) const {
  return GroupFromOffsets(program_->FindName(name), input_, offsets_.data());
}

Result<Regex> Regex::Compile(std::string_view pattern, RegexOptions options) {
  Result<TranslatedPattern> translated = TranslateDotNetPattern(pattern, options);
  if (!translated.IsOk()) return Result<Regex>::Fail(translated.Error());

  uint32_t flags = PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF | PCRE2_ALT_CIRCUMFLEX |
                   PCRE2_NEVER_BACKSLASH_C;
  if (HasOption(options, RegexOptions::IgnoreCase)) flags |= PCRE2_CASELESS;
  if (HasOption(options, RegexOptions::Multiline)) flags |= PCRE2_MULTILINE;
  if (HasOption(options, RegexOptions::Singleline)) flags |= PCRE2_DOTALL;

  const std::string& source = translated.Value().pcre2_pattern;
  int error_code = 0;
  PCRE2_SIZE error_offset = 0;
  pcre2_code* code = CompilePcre2(source, flags, &error_code, &error_offset);
  if (code == nullptr) {
    PCRE2_UCHAR buffer[256];
    pcre2_get_error_message(error_code, buffer, sizeof buffer);
    std::string message(reinterpret_cast<const char*>(buffer));
    if (!message.empty()) message[0] = static_cast<char>(std::toupper(message[0]));
    return Result<Regex>::Fail(
        Error("REGEX_INVALID", "Invalid pattern '" + std::string(pattern) + "'. " + message + "."));
  }
  auto program = std::make_shared<Program>();
  program->tolerant = std::make_unique<regex_internal::Code>(code);
  program->pattern = std::string(pattern);
  program->options = options;
  program->pcre2_pattern = source;
  program->compile_flags = flags;
  program->groups = std::move(translated).Value().groups;
  uint32_t captures = 0;
  pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &captures);
  program->slot_count = captures + 1;
  return Result<Regex>::Ok(Regex(std::move(program)));
}

Regex::Regex(std::string_view pattern, RegexOptions options) {
  Result<Regex> compiled = Compile(pattern, options);
  if (!compiled.IsOk()) throw std::invalid_argument(compiled.Error().message);
  program_ = std::move(compiled).Value().program_;
}

Regex Regex::Deferred(std::string pattern, RegexOptions options) {
  Regex regex;
  regex.deferred_ = std::make_shared<regex_internal::DeferredProgram>();
  regex.deferred_->pattern = std::move(pattern);
  regex.deferred_->options = options;
  return regex;
}

const std::shared_ptr<const regex_internal::Program>& Regex::CompiledProgram() const {
  if (!deferred_) return program_;
  common::CallOnce(deferred_->once, [this] {
    deferred_->program = Regex(deferred_->pattern, deferred_->options).program_;
  });
  return deferred_->program;
}

const std::string& Regex::Pattern() const {
  return deferred_ ? deferred_->pattern : program_->pattern;
}

RegexOptions Regex::Options() const { return deferred_ ? deferred_->options : program_->options; }

bool Regex::IsMatch(std::string_view input, size_t start) const {
  const Program& program = *CompiledProgram();
  return Search(program, SingleSearch(program, input.size()), input, start) != nullptr;
}

std::optional<RegexMatch> Regex::MatchFirst(std::string_view input, size_t start) const {
  const Program& program = *CompiledProgram();
  const size_t* offsets = Search(program, SingleSearch(program, input.size()), input, start);
  if (offsets == nullptr) return std::nullopt;
  return RegexMatch(CompiledProgram(), input, offsets, program.slot_count);
}

RegexSubject::RegexSubject(std::string_view text)
    : text_(text), valid_utf8_(common::IsValidUtf8(text)) {}

std::optional<RegexMatch> Regex::MatchFirst(const RegexSubject& subject, size_t start) const {
  // A subject is searched again and again by hand-written walks: as in
  // ForEachMatch, each search first checks the caller's time.
  CheckWorkBudget();
  const Program& program = *CompiledProgram();
  const size_t* offsets =
      Search(program, CheckedSearch(program, subject.IsValidUtf8(), subject.Text().size()),
             subject.Text(), start);
  if (offsets == nullptr) return std::nullopt;
  return RegexMatch(CompiledProgram(), subject.Text(), offsets, program.slot_count);
}

// Calls visit(offsets) for each match; visit returns false to stop. The
// offsets are only valid during the call, before any other search.
template <typename Visit>
RegexWalkEnd Regex::ForEachMatch(std::string_view input, bool valid_utf8, Visit&& visit) const {
  const Program& program = *CompiledProgram();
  const SearchMode mode = CheckedSearch(program, valid_utf8, input.size());
  size_t start = 0;
  while (start <= input.size()) {
    // Between searches, so a walk over text that makes every search slow
    // ends when its caller's time is up (each search has its own limits).
    CheckWorkBudget();
    uint64_t hits_before = limit_hits;
    const size_t* offsets = Search(program, mode, input, start);
    if (offsets == nullptr) {
      return limit_hits != hits_before ? RegexWalkEnd::kGaveUp : RegexWalkEnd::kCompleted;
    }
    size_t begin = offsets[0];
    size_t end = offsets[1];
    if (!visit(offsets)) return RegexWalkEnd::kStopped;
    if (end == begin) {
      if (end >= input.size()) break;
      start = NextCharStart(input, end);
    } else {
      start = end;
    }
  }
  return RegexWalkEnd::kCompleted;
}

RegexWalkEnd Regex::VisitMatches(std::string_view input,
                                 const std::function<bool(const RegexMatch&)>& visit) const {
  return VisitMatches(RegexSubject(input), visit);
}

RegexWalkEnd Regex::VisitMatches(const RegexSubject& subject,
                                 const std::function<bool(const RegexMatch&)>& visit) const {
  // One match object, refilled for every match: a walk over millions of
  // matches allocates nothing per match.
  std::string_view input = subject.Text();
  RegexMatch match(CompiledProgram(), input, nullptr, 0);
  return ForEachMatch(input, subject.IsValidUtf8(), [&](const size_t* offsets) {
    match.offsets_.assign(offsets, offsets + 2 * CompiledProgram()->slot_count);
    return visit(match);
  });
}

uint64_t Regex::LimitHitsOnThisThread() { return limit_hits; }

std::vector<RegexMatch> Regex::Matches(std::string_view input) const {
  std::vector<RegexMatch> matches;
  ForEachMatch(input, IsValidUtf8(input), [&](const size_t* offsets) {
    matches.push_back(RegexMatch(CompiledProgram(), input, offsets, CompiledProgram()->slot_count));
    return true;
  });
  return matches;
}

std::string Regex::Replace(std::string_view input, std::string_view replacement) const {
  const std::vector<ReplacementPart> parts = ParseReplacement(replacement, *CompiledProgram());
  std::string out;
  size_t copied = 0;
  ForEachMatch(input, IsValidUtf8(input), [&](const size_t* offsets) {
    out.append(input.substr(copied, offsets[0] - copied));
    for (const ReplacementPart& part : parts) {
      switch (part.kind) {
        case ReplacementPart::Kind::kLiteral:
          out += part.literal;
          break;
        case ReplacementPart::Kind::kGroup:
        case ReplacementPart::Kind::kLastGroup:
          out += GroupFromOffsets(part.group, input, offsets).value;
          break;
        case ReplacementPart::Kind::kBefore:
          out.append(input.substr(0, offsets[0]));
          break;
        case ReplacementPart::Kind::kAfter:
          out.append(input.substr(offsets[1]));
          break;
        case ReplacementPart::Kind::kInput:
          out.append(input);
          break;
      }
    }
    copied = offsets[1];
    return true;
  });
  out.append(input.substr(copied));
  return out;
}

std::string Regex::Replace(std::string_view input,
                           const std::function<std::string(const RegexMatch&)>& evaluator) const {
  std::string out;
  size_t copied = 0;
  ForEachMatch(input, IsValidUtf8(input), [&](const size_t* offsets) {
    // Copy the offsets out first: the evaluator may run other searches.
    RegexMatch match(CompiledProgram(), input, offsets, CompiledProgram()->slot_count);
    out.append(input.substr(copied, match.Index() - copied));
    out += evaluator(match);
    copied = match.Index() + match.Length();
    return true;
  });
  out.append(input.substr(copied));
  return out;
}

std::vector<std::string> Regex::Split(std::string_view input) const {
  std::vector<std::string> pieces;
  size_t copied = 0;
  ForEachMatch(input, IsValidUtf8(input), [&](const size_t* offsets) {
    pieces.emplace_back(input.substr(copied, offsets[0] - copied));
    for (const NetGroup& group : CompiledProgram()->groups) {
      if (group.number == 0) continue;
      RegexGroup captured = GroupFromOffsets(&group, input, offsets);
      if (captured.success) pieces.emplace_back(captured.value);
    }
    copied = offsets[1];
    return true;
  });
  pieces.emplace_back(input.substr(copied));
  return pieces;
}

const Regex& LazyRegex::Get() const {
  common::CallOnce(once_, [this] { regex_.emplace(pattern_, options_); });
  return *regex_;
}

}  // namespace drov::common

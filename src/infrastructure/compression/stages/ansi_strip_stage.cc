#include "infrastructure/compression/stages/ansi_strip_stage.h"

#include <cstring>

#include "common/regex_dialect.h"
#include "common/text.h"

namespace drov::infrastructure::compression::stages {
namespace {

constexpr char kEscape = '\x1B';
constexpr char kBell = '\x07';
constexpr std::string_view kControlFinals = "mGKHFJABCDEFfnsuhl";

// The scan below matches kAnsiPattern by hand. A regex search would be exact
// too, but an operating-system command without its BEL (common: those ended by
// ESC \) makes each search run to the end of the text looking for one, which
// turns a long log full of such sequences into quadratic work. Here the
// position of the next BEL is found once and reused.

bool IsDigitOrSemicolon(char c) { return (c >= '0' && c <= '9') || c == ';'; }

/// Finds the next BEL at or after a position, remembering the answer so that
/// the text is searched for BEL at most once in all.
class BellFinder {
 public:
  explicit BellFinder(std::string_view text) : text_(text) {}

  size_t NextFrom(size_t from) {
    if (!known_ || (next_ != std::string_view::npos && next_ < from)) {
      next_ = text_.find(kBell, from);
      known_ = true;
    }
    return next_;
  }

 private:
  std::string_view text_;
  bool known_ = false;
  /// The first BEL at or after the last position asked for; npos once the
  /// rest of the text holds none.
  size_t next_ = std::string_view::npos;
};

/// The length of the escape sequence that starts with the ESC at `at`, or 0
/// when none of the three forms starts there.
size_t SequenceLength(std::string_view text, size_t at, BellFinder& bells) {
  if (at + 2 > text.size()) return 0;
  const char introducer = text[at + 1];
  if (introducer == '[') {
    size_t end = at + 2;
    while (end < text.size() && IsDigitOrSemicolon(text[end])) ++end;
    if (end < text.size() && kControlFinals.find(text[end]) != std::string_view::npos) {
      return end + 1 - at;
    }
    return 0;
  }
  if (introducer == ']') {
    const size_t bell = bells.NextFrom(at + 2);
    return bell == std::string_view::npos ? 0 : bell + 1 - at;
  }
  if (introducer == '(' || introducer == ')') {
    const common::DecodedChar c = common::DecodeUtf8At(text, at + 2);
    if (c.length != 0 && c.valid && common::IsNetWordChar(c.code_point)) return 2 + c.length;
  }
  return 0;
}

}  // namespace

const std::string& AnsiStripStage::Id() const {
  static const std::string kId = "strip-ansi";
  return kId;
}

std::string AnsiStripStage::Apply(std::string_view text) const {
  std::string out;
  out.reserve(text.size());
  BellFinder bells(text);
  size_t copied = 0;
  size_t search = 0;
  while (search < text.size()) {
    const void* found = std::memchr(text.data() + search, kEscape, text.size() - search);
    if (found == nullptr) break;
    const size_t at = static_cast<size_t>(static_cast<const char*>(found) - text.data());
    const size_t length = SequenceLength(text, at, bells);
    if (length == 0) {
      search = at + 1;
      continue;
    }
    out.append(text.substr(copied, at - copied));
    copied = at + length;
    search = copied;
  }
  out.append(text.substr(copied));
  return out;
}

std::optional<std::string> AnsiStripStage::ApplyIfChanged(std::string_view text) const {
  if (text.find(kEscape) == std::string_view::npos) return std::nullopt;
  return ICompressionStage::ApplyIfChanged(text);
}

}  // namespace drov::infrastructure::compression::stages

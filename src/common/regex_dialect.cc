/*
 * Turns a regular expression in .NET syntax into an equivalent PCRE2 pattern, plus a table that
 * maps .NET group numbers and names to PCRE2 capture slots. A Translator walks the pattern once,
 * writing output and collecting groups in the order they open; NumberGroups then gives them their
 * .NET numbers. If the pattern refers to groups, the first output is discarded and a second walk
 * runs with the finished table. Problems are thrown as ParseError from wherever they are found,
 * and TranslateDotNetPattern turns them into a failed Result.
 */
#include "common/regex_dialect.h"

#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>

#include "common/text.h"

namespace drov::common {
namespace {

// The .NET classes, written as the inside of a PCRE2 character class. PCRE2's
// own \w (with UCP) takes all of \p{N} and only "_" of \p{Pc} and leaves out
// \p{Mn}; its \s adds U+180E. \d is the same in both (\p{Nd}) and stays as is.
constexpr std::string_view kWordSet = "\\p{L}\\p{Mn}\\p{Nd}\\p{Pc}";
// Like kWordSet, this has no brackets of its own, so it can follow "[" or "[^" or be joined to
// other class items. The range \t-\r covers U+0009 to U+000D.
constexpr std::string_view kSpaceSet = "\\t-\\r\\x{85}\\p{Z}";
// A word boundary in .NET also treats ZERO WIDTH (NON-)JOINER as word
// characters. Both assertions are written as one lookbehind: at the start of a
// pattern PCRE2 looks past a lookbehind for the characters a match can begin
// with, but not past a group of alternatives, and without that a leading \b
// makes searches up to ten times slower. \b is "start of a word" (nothing to
// look back at, a word character ahead) or "end of a word" (a word character
// behind, none ahead); \B is the other two cases.
constexpr std::string_view kWordBoundary =
    "(?<="
    "(?<![\\p{L}\\p{Mn}\\p{Nd}\\p{Pc}\\x{200C}\\x{200D}])"
    "(?=[\\p{L}\\p{Mn}\\p{Nd}\\p{Pc}\\x{200C}\\x{200D}])"
    "|[\\p{L}\\p{Mn}\\p{Nd}\\p{Pc}\\x{200C}\\x{200D}]"
    "(?![\\p{L}\\p{Mn}\\p{Nd}\\p{Pc}\\x{200C}\\x{200D}])"
    ")";
// The first alternative needs no word character on either side, which also holds in an empty
// subject; the second needs one on both sides, as between the letters of "ab". The joiners count
// as word characters here, as in kWordBoundary, so the two stay exact opposites.
constexpr std::string_view kNotWordBoundary =
    "(?<="
    "(?<![\\p{L}\\p{Mn}\\p{Nd}\\p{Pc}\\x{200C}\\x{200D}])"
    "(?![\\p{L}\\p{Mn}\\p{Nd}\\p{Pc}\\x{200C}\\x{200D}])"
    "|[\\p{L}\\p{Mn}\\p{Nd}\\p{Pc}\\x{200C}\\x{200D}]"
    "(?=[\\p{L}\\p{Mn}\\p{Nd}\\p{Pc}\\x{200C}\\x{200D}])"
    ")";

// The names Property accepts after \p and \P, compared whole and with case. They go to PCRE2 as
// they are, so an entry must be a name PCRE2 knows too.
constexpr std::array<std::string_view, 37> kCategories = {
    "C",  "Cc", "Cf", "Cn", "Co", "Cs", "L",  "Ll", "Lm", "Lo", "Lt", "Lu", "M",
    "Mc", "Me", "Mn", "N",  "Nd", "Nl", "No", "P",  "Pc", "Pd", "Pe", "Pf", "Pi",
    "Po", "Ps", "S",  "Sc", "Sk", "Sm", "So", "Z",  "Zl", "Zp", "Zs"};

// Thrown by Translator::Fail and caught in TranslateDotNetPattern, so it does not leave this
// translation.
struct ParseError {
  // A byte offset into the .NET pattern, not into the PCRE2 output.
  size_t offset;
  std::string message;
};

// A capture group as written, in the order of its opening parenthesis.
struct RawGroup {
  std::string name;          // empty for unnamed and numbered groups
  // Stays -1 when no number was written; NumberGroups tests for >= 0. Zero does not occur, because
  // NamedGroup rejects it.
  int explicit_number = -1;  // for (?<12>...)
};

std::string Hex(uint32_t value) {
  // A 32-bit value needs at most eight hex digits and the terminator, so it always fits.
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%X", value);
  return buffer;
}

// Writing a character by its number keeps PCRE2 from reading it as syntax: "]" becomes \x{5D},
// which is a literal both inside and outside a class.
std::string CodePointEscape(uint32_t code_point) { return "\\x{" + Hex(code_point) + "}"; }

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The caller must have checked the character with IsHexDigit; anything else gives a meaningless
// number.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// White space that IgnorePatternWhitespace skips outside character classes.
bool IsPatternSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The two joiners are accepted in names as well, the same set that kWordBoundary treats as word
// characters.
bool IsNameChar(char32_t c) { return IsNetWordChar(c) || c == 0x200C || c == 0x200D; }

// The set of a class escape inside a character class: \d and \D stay (PCRE2's
// \d is .NET's), \w and \s become their .NET sets, \W and \S the complement
// of those. False for other escapes.
bool ClassShorthand(char escape, std::string_view* set, bool* complement) {
  *complement = escape == 'W' || escape == 'S';
  switch (escape) {
    case 'd':
      *set = "\\d";
      return true;
    case 'D':
      *set = "\\D";
      return true;
    case 'w':
    // Both cases hand back the same set; the complement flag, set before the switch, is what tells
    // \W from \w.
    case 'W':
      *set = kWordSet;
      return true;
    case 's':
    case 'S':
      *set = kSpaceSet;
      return true;
    default:
      return false;
  }
}

// A PCRE2 expression matching one character of a .NET class made of the
// `positive` items and the complements of the `complements` sets (from \W and
// \S, which a PCRE2 class cannot hold), negated or not, less `subtraction`.
std::string ClassExpression(bool negated, const std::string& positive,
                            const std::vector<std::string_view>& complements,
                            const std::string& subtraction) {
  std::string base;
  if (!negated) {
    std::vector<std::string> alternatives;
    // Here [a\W] gives the positive item \x{61} and one complement, and becomes
    // (?:[\x{61}]|[^\p{L}\p{Mn}\p{Nd}\p{Pc}]).
    if (!positive.empty()) alternatives.push_back("[" + positive + "]");
    for (std::string_view set : complements) {
      alternatives.push_back("[^" + std::string(set) + "]");
    }
    if (alternatives.empty()) {
      // With no items nothing can match, and an empty negative look-ahead is an expression that
      // always fails.
      base = "(?!)";
    } else if (alternatives.size() == 1) {
      base = alternatives[0];
    } else {
      // The group keeps the alternatives together, so that a quantifier written after the class
      // applies to all of them.
      base = "(?:";
      for (size_t i = 0; i < alternatives.size(); ++i) {
        if (i > 0) base += '|';
        base += alternatives[i];
      }
      base += ')';
    }
  } else if (complements.empty()) {
    base = "[^" + positive + "]";
  } else {
    // Not (P or not N1 or not N2) = not P, and N1, and N2.
    base = "(?:";
    // For [^\W\d] the positive item is \d and the complement is the word set, giving
    // (?:(?![\d])[\p{L}\p{Mn}\p{Nd}\p{Pc}]): a word character that is no digit.
    if (!positive.empty()) base += "(?![" + positive + "])";
    for (size_t i = 0; i + 1 < complements.size(); ++i) {
      // All complements but the last are tested by look-aheads, which consume nothing. The last is
      // a real class, so the whole expression takes exactly one character.
      base += "(?=[" + std::string(complements[i]) + "])";
    }
    base += "[" + std::string(complements.back()) + "])";
  }
  // The subtraction is tested at the same character before the base consumes it. For [a-c-[b]] the
  // result is (?:(?![\x{62}])[\x{61}-\x{63}]), which matches a and c.
  if (!subtraction.empty()) base = "(?:(?!" + subtraction + ")" + base + ")";
  return base;
}

// Group names and numbers of the pattern as .NET assigns them.
std::vector<NetGroup> NumberGroups(const std::vector<RawGroup>& raw) {
  std::vector<NetGroup> groups;
  // Groups that share a number become one entry with several slots, and the name stored first is
  // kept.
  auto add_slot = [&groups](int number, const std::string& name, uint32_t slot) {
    for (NetGroup& g : groups) {
      if (g.number == number) {
        g.slots.push_back(slot);
        return;
      }
    }
    groups.push_back(NetGroup{number, name, {slot}});
  };
  // Group 0 is the whole match, which PCRE2 keeps in slot 0.
  add_slot(0, "0", 0);
  int next = 1;
  for (size_t i = 0; i < raw.size(); ++i) {
    // Unnamed and explicitly numbered groups are settled first, since named groups take numbers
    // after them. In (a)(?<n>b)(c) the unnamed groups get 1 and 2, and n gets 3.
    if (!raw[i].name.empty()) continue;
    // An explicit number does not advance the counter, so (?<1>a)(b) puts both groups under number
    // 1, with slots 1 and 2.
    int number = raw[i].explicit_number >= 0 ? raw[i].explicit_number : next++;
    // The slot is the position among all capturing parentheses, counted from 1, which is how PCRE2
    // numbers them. This holds only while raw_groups gets one entry for each capturing "(" written
    // to the output.
    add_slot(number, std::to_string(number), static_cast<uint32_t>(i + 1));
  }
  std::vector<std::pair<std::string, int>> named;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i].name.empty()) continue;
    auto known = std::find_if(named.begin(), named.end(),
                              [&](const auto& n) { return n.first == raw[i].name; });
    int number;
    if (known != named.end()) {
      // A repeated name keeps its first number, so add_slot merely adds another slot to the
      // existing entry.
      number = known->second;
    } else {
      // Explicit numbers may already occupy the next value: in (?<1>a)(?<x>b) number 1 is taken,
      // so x gets 2.
      auto taken = [&groups](int n) {
        return std::any_of(groups.begin(), groups.end(),
                           [n](const NetGroup& g) { return g.number == n; });
      };
      while (taken(next)) ++next;
      number = next++;
      named.emplace_back(raw[i].name, number);
    }
    add_slot(number, raw[i].name, static_cast<uint32_t>(i + 1));
  }
  // Ascending order puts the highest number last. Numbers can have gaps, as (?<5>a) yields 0 and
  // 5, so an index into this vector is not a group number.
  std::sort(groups.begin(), groups.end(),
            [](const NetGroup& a, const NetGroup& b) { return a.number < b.number; });
  return groups;
}

// One left-to-right pass over a .NET pattern that writes the PCRE2 form.
// Back-references need the final group numbers, which depend on groups that
// may come later; such patterns take a second pass with the groups known.
class Translator {
 public:
  // A null groups pointer marks the first pass, in which references are noted but not written.
  // Otherwise the table must outlive the translator, which does not own it.
  Translator(std::string_view pattern, RegexOptions options, const std::vector<NetGroup>* groups)
      : p_(pattern),
        x_(HasOption(options, RegexOptions::IgnorePatternWhitespace)),
        n_(HasOption(options, RegexOptions::ExplicitCapture)),
        groups_(groups) {}

  void Run();

  // Usable after the first pass only if refers_to_groups is still false, because that pass leaves
  // references out.
  std::string out;
  // One entry for each capturing parenthesis written to out, in opening order; NumberGroups
  // derives the PCRE2 slots from the positions.
  std::vector<RawGroup> raw_groups;
  bool refers_to_groups = false;

 private:
  // kConditionTest marks the look-ahead that Conditional adds around a test. Its closing
  // parenthesis does not end something that can be quantified.
  enum class FrameKind { kGroup, kConditionTest };
  // The x and n settings to restore at the closing parenthesis, since inline options last no
  // longer than the group they stand in.
  struct Frame {
    bool x;
    bool n;
    FrameKind kind;
  };

  bool AtEnd() const { return pos_ >= p_.size(); }
  // Gives NUL beyond the end, so callers can compare with a syntax character without checking the
  // length first.
  char Peek(size_t ahead = 0) const { return pos_ + ahead < p_.size() ? p_[pos_ + ahead] : '\0'; }
  [[noreturn]] void Fail(size_t offset, std::string message) const {
    throw ParseError{offset, std::move(message)};
  }

  // Records that something a quantifier may apply to has just been written.
  void MarkAtom() {
    can_quantify_ = true;
    after_quantifier_ = false;
  }
  // Records a place where a quantifier has nothing to apply to: after an opening parenthesis, a
  // "|" or an inline option.
  void MarkNothing() {
    can_quantify_ = false;
    after_quantifier_ = false;
  }

  char32_t DecodeAt(size_t at, size_t* length) const;
  void Quantifier();
  bool IsQuantifierBrace(size_t at) const;
  void Escape();
  bool AngledBackreference();
  void NumberedBackreference();
  void EmitReference(const NetGroup* group, size_t at, const std::string& what);
  std::string Property(bool negated);
  uint32_t CharEscape();
  uint32_t UnicodeEscape(size_t start);
  void OpenGroup();
  void NamedGroup(char close);
  void Options();
  void Conditional();
  void CloseGroup();
  std::string CharClass();
  const NetGroup* FindNumber(int number) const;
  const NetGroup* FindName(std::string_view name) const;
  int ScanNumber();

  std::string_view p_;
  size_t pos_ = 0;
  bool x_;
  bool n_;
  const std::vector<NetGroup>* groups_;
  std::vector<Frame> frames_;
  bool can_quantify_ = false;
  // Kept apart from can_quantify_, which is false here as well, so that Quantifier can tell a
  // nested quantifier from one that follows nothing.
  bool after_quantifier_ = false;
};

char32_t Translator::DecodeAt(size_t at, size_t* length) const {
  DecodedChar decoded = DecodeUtf8At(p_, at);
  // Fail throws, so callers always get a length that lies within a valid character.
  if (!decoded.valid) Fail(at, "Invalid UTF-8 in pattern.");
  *length = decoded.length;
  return decoded.code_point;
}

void Translator::Run() {
  while (!AtEnd()) {
    char c = p_[pos_];
    // Skipping leaves the quantifier state alone, so under x the "+" in "a +" still applies to a.
    // White space is dropped here because the x option is not passed on to PCRE2.
    if (x_ && IsPatternSpace(c)) {
      ++pos_;
      continue;
    }
    // The newline that ends the comment is left in place and then skipped as white space.
    if (x_ && c == '#') {
      while (!AtEnd() && p_[pos_] != '\n') ++pos_;
      continue;
    }
    switch (c) {
      case '\\':
        ++pos_;
        Escape();
        break;
      case '[':
        ++pos_;
        out += CharClass();
        MarkAtom();
        break;
      case '(':
        ++pos_;
        OpenGroup();
        break;
      case ')':
        CloseGroup();
        break;
      case '|':
        out += '|';
        ++pos_;
        MarkNothing();
        break;
      case '*':
      case '+':
      case '?':
        Quantifier();
        break;
      case '{':
        if (IsQuantifierBrace(pos_)) {
          Quantifier();
        } else {
          // A brace that opens no quantifier is a literal in .NET, as in "a{,5}" or "{x}".
          // Escaping it keeps PCRE2 from giving it another meaning.
          out += "\\{";
          ++pos_;
          MarkAtom();
        }
        break;
      case '.':
      case '^':
      case '$':
        out += c;
        ++pos_;
        MarkAtom();
        break;
      default: {
        size_t length = 0;
        // Decoding serves to reject invalid UTF-8 and to copy all bytes of the character at once.
        // The loop therefore does not stop in the middle of one.
        DecodeAt(pos_, &length);
        out.append(p_.substr(pos_, length));
        pos_ += length;
        MarkAtom();
      }
    }
  }
  // A frame still open means its ")" never came; the end of the pattern is reported as the place.
  if (!frames_.empty()) Fail(p_.size(), "Not enough )'s.");
}

// Accepts {n}, {n,} and {n,m}. A true result guarantees the closing brace that Quantifier then
// searches for without checking.
bool Translator::IsQuantifierBrace(size_t at) const {
  size_t i = at + 1;
  size_t digits = 0;
  while (i < p_.size() && IsDigit(p_[i])) ++i, ++digits;
  if (digits == 0) return false;
  if (i < p_.size() && p_[i] == ',') {
    ++i;
    while (i < p_.size() && IsDigit(p_[i])) ++i;
  }
  return i < p_.size() && p_[i] == '}';
}

void Translator::Quantifier() {
  size_t start = pos_;
  std::string text(1, p_[pos_]);
  // This test must come first: after a quantifier can_quantify_ is false too, and the other
  // message would be reported instead.
  if (after_quantifier_) Fail(start, "Nested quantifier '" + text + "'.");
  if (!can_quantify_) Fail(start, "Quantifier '" + text + "' following nothing.");
  if (p_[pos_] == '{') {
    size_t close = p_.find('}', pos_);
    std::string_view body = p_.substr(pos_ + 1, close - pos_ - 1);
    size_t comma = body.find(',');
    // "{n,}" has no upper bound, so there is nothing to compare.
    if (comma != std::string_view::npos && comma + 1 < body.size()) {
      // Compare as digit strings: the counts may exceed any integer type.
      auto strip = [](std::string_view s) {
        // Leading zeros would spoil a comparison by length: {007,10} is compared as "7" and "10".
        // A count made of zeros alone becomes "0".
        size_t nz = s.find_first_not_of('0');
        return nz == std::string_view::npos ? std::string_view("0") : s.substr(nz);
      };
      std::string_view low = strip(body.substr(0, comma));
      std::string_view high = strip(body.substr(comma + 1));
      // Without leading zeros the longer string is the larger number, and for equal lengths text
      // order is numeric order.
      if (low.size() > high.size() || (low.size() == high.size() && low > high)) {
        Fail(start, "Illegal {x,y} with x > y.");
      }
    }
    out.append(p_.substr(pos_, close - pos_ + 1));
    pos_ = close + 1;
  } else {
    out += p_[pos_++];
  }
  // A "?" directly after a quantifier makes it lazy and belongs to it, so it must be consumed here
  // or Run would report a nested quantifier.
  if (Peek() == '?') {
    out += '?';
    ++pos_;
  }
  can_quantify_ = false;
  // This makes "a++" an error, where PCRE2 would read a possessive quantifier.
  after_quantifier_ = true;
}

const NetGroup* Translator::FindNumber(int number) const {
  for (const NetGroup& g : *groups_) {
    if (g.number == number) return &g;
  }
  return nullptr;
}

const NetGroup* Translator::FindName(std::string_view name) const {
  for (const NetGroup& g : *groups_) {
    if (g.name == name) return &g;
  }
  return nullptr;
}

// Reads digits from pos_ on and gives 0 if there are none, so callers check for a digit first.
int Translator::ScanNumber() {
  long long value = 0;
  while (!AtEnd() && IsDigit(p_[pos_])) {
    value = value * 10 + (p_[pos_] - '0');
    // Checking after each digit keeps value below ten times the int limit plus ten, so the long
    // long cannot overflow however many digits follow.
    if (value > std::numeric_limits<int>::max()) {
      Fail(pos_, "Capture group numbers must be less than or equal to Int32.MaxValue.");
    }
    ++pos_;
  }
  return static_cast<int>(value);
}

void Translator::EmitReference(const NetGroup* group, size_t at, const std::string& what) {
  if (group == nullptr) Fail(at, "Reference to undefined group " + what + ".");
  if (group->slots.size() == 1) {
    // The number written is the PCRE2 slot, which can differ from the .NET number: in (?<n>a)(b)
    // the reference \1 means b and becomes \g{2}. The braces separate it from digits that follow.
    out += "\\g{" + std::to_string(group->slots[0]) + "}";
    return;
  }
  // A name used by several groups: refer to whichever of them has matched.
  out += "(?:";
  for (size_t i = 0; i < group->slots.size(); ++i) {
    if (i > 0) out += '|';
    out += "\\g{" + std::to_string(group->slots[i]) + "}";
  }
  out += ')';
}

// \k<name>, \k'name', \<name> and \'name' (names or numbers). Returns false,
// consuming nothing, when the text is not a well-formed reference.
bool Translator::AngledBackreference() {
  size_t start = pos_;
  size_t at = pos_;
  // The "k" is optional, since \<name> is a reference too.
  if (p_[at] == 'k') ++at;
  if (at >= p_.size() || (p_[at] != '<' && p_[at] != '\'')) return false;
  char close = p_[at] == '<' ? '>' : '\'';
  pos_ = at + 1;
  if (IsDigit(Peek())) {
    int number = ScanNumber();
    if (Peek() == close) {
      ++pos_;
      refers_to_groups = true;
      // In the first pass the table does not exist yet; noting that a reference occurred is enough
      // to cause the second pass.
      if (groups_ != nullptr)
        EmitReference(FindNumber(number), start, "number " + std::to_string(number));
      MarkAtom();
      return true;
    }
  } else if (!AtEnd()) {
    size_t name_start = pos_;
    size_t length = 0;
    while (!AtEnd() && IsNameChar(DecodeAt(pos_, &length))) pos_ += length;
    if (pos_ > name_start && Peek() == close) {
      std::string name(p_.substr(name_start, pos_ - name_start));
      ++pos_;
      refers_to_groups = true;
      if (groups_ != nullptr) EmitReference(FindName(name), start, "name '" + name + "'");
      MarkAtom();
      return true;
    }
  }
  // Escape goes on to read the same text as a character escape: \< becomes a literal "<", while \k
  // is rejected as an unrecognized escape.
  pos_ = start;
  return false;
}

// \1 to \9...: a back-reference when such a group exists; from 10 on, an
// octal escape otherwise (as .NET reads it).
void Translator::NumberedBackreference() {
  size_t start = pos_;
  int number = ScanNumber();
  refers_to_groups = true;
  // Whether this is a reference or an octal escape depends on groups that may open later, so
  // nothing is written; this output is discarded anyway.
  if (groups_ == nullptr) {
    MarkAtom();
    return;
  }
  const NetGroup* group = FindNumber(number);
  // A single digit can only be a reference, so a missing group is an error, which EmitReference
  // raises when given null.
  if (group != nullptr || number <= 9) {
    EmitReference(group, start, "number " + std::to_string(number));
    MarkAtom();
    return;
  }
  // CharEscape must start just after the backslash. Without a group 12, \12 is read again as octal
  // 12, which is 10, and written as \x{A}.
  pos_ = start;
  out += CodePointEscape(CharEscape());
  MarkAtom();
}

std::string Translator::Property(bool negated) {
  // The caller has already moved past the "p", so two back is the backslash, where errors are
  // reported.
  size_t start = pos_ - 2;
  if (Peek() != '{') Fail(start, "Incomplete \\p{X} character escape.");
  size_t close = p_.find('}', pos_);
  if (close == std::string_view::npos) Fail(start, "Incomplete \\p{X} character escape.");
  std::string_view name = p_.substr(pos_ + 1, close - pos_ - 1);
  pos_ = close + 1;
  if (std::find(kCategories.begin(), kCategories.end(), name) != kCategories.end()) {
    // This form is valid both inside and outside brackets, so Escape and CharClass can share it.
    return std::string(negated ? "\\P{" : "\\p{") + std::string(name) + "}";
  }
  if (name.substr(0, 2) == "Is") {
    Fail(start, "Unicode block names are not supported: '" + std::string(name) + "'.");
  }
  Fail(start, "Unknown property '" + std::string(name) + "'.");
}

// Takes exactly four digits; start is the place of the backslash and serves error messages only.
uint32_t Translator::UnicodeEscape(size_t start) {
  if (pos_ + 4 > p_.size()) Fail(start, "Insufficient hex digits.");
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    if (!IsHexDigit(p_[pos_])) Fail(start, "Insufficient hex digits.");
    value = value * 16 + HexValue(p_[pos_++]);
  }
  return value;
}

// A single-character escape (pos_ just after the backslash): the code point.
uint32_t Translator::CharEscape() {
  size_t start = pos_ - 1;
  char c = p_[pos_++];
  switch (c) {
    case 'x': {
      // Exactly two digits are read, so \x414 is "A" followed by a literal 4, and the braced form
      // \x{...} is an error.
      if (pos_ + 2 > p_.size() || !IsHexDigit(p_[pos_]) || !IsHexDigit(p_[pos_ + 1])) {
        Fail(start, "Insufficient hex digits.");
      }
      uint32_t value = HexValue(p_[pos_]) * 16 + HexValue(p_[pos_ + 1]);
      pos_ += 2;
      return value;
    }
    case 'u': {
      uint32_t value = UnicodeEscape(start);
      if (value >= 0xD800 && value <= 0xDBFF && Peek() == '\\' && Peek(1) == 'u') {
        size_t saved = pos_;
        pos_ += 2;
        uint32_t low = UnicodeEscape(start);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          return 0x10000 + ((value - 0xD800) << 10) + (low - 0xDC00);
        }
        // The second escape was no low surrogate, so it is given back; the lone high surrogate
        // then fails below.
        pos_ = saved;
      }
      if (value >= 0xD800 && value <= 0xDFFF) {
        Fail(start, "A lone surrogate (\\u" + Hex(value) + ") cannot occur in UTF-8 text.");
      }
      return value;
    }
    case 'a':
      return 0x07;
    // Backspace applies only inside a class; outside one, Escape has already taken \b as a word
    // boundary.
    case 'b':
      return 0x08;
    case 'e':
      return 0x1B;
    case 'f':
      return 0x0C;
    case 'n':
      return 0x0A;
    case 'r':
      return 0x0D;
    case 't':
      return 0x09;
    case 'v':
      return 0x0B;
    case 'c': {
      if (AtEnd()) Fail(start, "Missing control character.");
      char control = p_[pos_++];
      // Letters count in either case, so \ca and \cA both give 1. Together with "@" and the
      // characters from "[" to "_", they fill the range 0 to 31.
      if (control >= 'a' && control <= 'z') control = static_cast<char>(control - 0x20);
      int value = control - '@';
      if (value < 0 || value >= 0x20) Fail(start, "Unrecognized control character.");
      return static_cast<uint32_t>(value);
    }
    default:
      break;
  }
  if (c >= '0' && c <= '7') {
    uint32_t value = static_cast<uint32_t>(c - '0');
    // Reads at most two more octal digits after the first, and the result keeps its low eight
    // bits: \101 gives 65, and \777, which is 511, gives 255.
    for (int i = 0; i < 2 && Peek() >= '0' && Peek() <= '7'; ++i) {
      value = value * 8 + static_cast<uint32_t>(p_[pos_++] - '0');
    }
    return value & 0xFF;
  }
  // Steps back so that a character of several bytes is decoded as a whole.
  --pos_;
  size_t length = 0;
  char32_t cp = DecodeAt(pos_, &length);
  // Escaping is for punctuation and other non-word characters; an unknown letter such as \q is an
  // error and does not stand for itself.
  if (IsNetWordChar(cp)) {
    Fail(start, "Unrecognized escape sequence \\" + std::string(p_.substr(pos_, length)) + ".");
  }
  pos_ += length;
  return cp;
}

void Translator::Escape() {
  if (AtEnd()) Fail(pos_ - 1, "Illegal \\ at end of pattern.");
  char c = p_[pos_];
  switch (c) {
    case 'b':
    case 'B':
      // Both expansions are look-behinds in one pair of parentheses, so a quantifier that follows
      // applies to the complete assertion.
      out += c == 'b' ? kWordBoundary : kNotWordBoundary;
      ++pos_;
      MarkAtom();
      return;
    case 'A':
    case 'G':
    case 'Z':
    case 'z':
    case 'd':
    case 'D':
      out += '\\';
      out += c;
      ++pos_;
      MarkAtom();
      return;
    case 'w':
    case 'W':
      out += c == 'w' ? "[" : "[^";
      out += kWordSet;
      out += ']';
      ++pos_;
      MarkAtom();
      return;
    case 's':
    case 'S':
      out += c == 's' ? "[" : "[^";
      out += kSpaceSet;
      out += ']';
      ++pos_;
      MarkAtom();
      return;
    case 'p':
    case 'P':
      ++pos_;
      out += Property(c == 'P');
      MarkAtom();
      return;
    case 'k':
    case '<':
    case '\'':
      // On success the reference has been consumed; on failure pos_ is unchanged and the text is
      // read as a character escape below.
      if (AngledBackreference()) return;
      break;
    default:
      if (c >= '1' && c <= '9') {
        NumberedBackreference();
        return;
      }
  }
  // The result is written as a number, so an escaped metacharacter stays literal: \. becomes
  // \x{2E}.
  out += CodePointEscape(CharEscape());
  MarkAtom();
}

void Translator::OpenGroup() {
  size_t start = pos_ - 1;
  if (Peek() != '?') {
    if (n_) {
      // Under ExplicitCapture plain parentheses do not capture. No entry goes into raw_groups,
      // which keeps its positions in step with PCRE2's slots.
      out += "(?:";
    } else {
      out += '(';
      raw_groups.push_back(RawGroup{});
    }
    frames_.push_back(Frame{x_, n_, FrameKind::kGroup});
    MarkNothing();
    return;
  }
  ++pos_;
  char c = Peek();
  // Writes the PCRE2 opening and skips the given number of characters after the "?". The frame
  // saves the options in force outside the group.
  auto open = [this](std::string_view text, size_t consumed) {
    out += text;
    pos_ += consumed;
    frames_.push_back(Frame{x_, n_, FrameKind::kGroup});
    MarkNothing();
  };
  switch (c) {
    case ':':
      return open("(?:", 1);
    case '=':
      return open("(?=", 1);
    case '!':
      return open("(?!", 1);
    case '>':
      return open("(?>", 1);
    case '<':
      if (Peek(1) == '=') return open("(?<=", 2);
      if (Peek(1) == '!') return open("(?<!", 2);
      // Neither look-behind form matched, so this "<" begins a group name.
      ++pos_;
      return NamedGroup('>');
    case '\'':
      ++pos_;
      return NamedGroup('\'');
    case '#': {
      size_t close = p_.find(')', pos_);
      if (close == std::string_view::npos) Fail(start, "Unterminated (?#...) comment.");
      pos_ = close + 1;
      return;  // a comment leaves what precedes it quantifiable
    }
    case '(':
      return Conditional();
    default:
      // Puts pos_ just after "(?", where Options expects it.
      pos_ = start + 2;
      return Options();
  }
}

void Translator::NamedGroup(char close) {
  size_t start = pos_;
  RawGroup group;
  if (IsDigit(Peek())) {
    group.explicit_number = ScanNumber();
    // Number 0 is reserved for the whole match.
    if (group.explicit_number == 0) Fail(start, "Capture number cannot be zero.");
  } else {
    size_t length = 0;
    while (!AtEnd() && IsNameChar(DecodeAt(pos_, &length))) pos_ += length;
    group.name = std::string(p_.substr(start, pos_ - start));
  }
  // Reached both for (?<a-b>...) and for (?<-b>...), where the scan stops at once with an empty
  // name.
  if (Peek() == '-') Fail(start, "Balancing groups are not supported.");
  if (group.name.empty() && group.explicit_number < 0) {
    Fail(start, "Invalid group name: Group names must begin with a word character.");
  }
  if (Peek() != close)
    Fail(start, "Invalid group name: Group names must begin with a word character.");
  ++pos_;
  // The name is not passed to PCRE2; the group table carries it. That lets several groups share a
  // name without PCRE2 seeing duplicates.
  out += '(';
  raw_groups.push_back(std::move(group));
  frames_.push_back(Frame{x_, n_, FrameKind::kGroup});
  MarkNothing();
}

// (?imnsx-imnsx) and (?imnsx-imnsx:...). i, m and s go to PCRE2 unchanged; n
// and x are applied by this translator, which removes them.
void Translator::Options() {
  size_t start = pos_ - 2;
  std::string on, off;
  bool x = x_, n = n_, negate = false;
  while (!AtEnd()) {
    char c = p_[pos_];
    // The minus applies to all letters after it, so in (?i-ms) both m and s are turned off.
    if (c == '-') {
      negate = true;
    } else if (c == 'i' || c == 'm' || c == 's') {
      (negate ? off : on) += c;
    } else if (c == 'x') {
      x = !negate;
    } else if (c == 'n') {
      n = !negate;
    } else {
      break;
    }
    ++pos_;
  }
  // (?ix-s) gives the flags "i-s" and sets x in this translator only.
  std::string flags = on + (off.empty() ? "" : "-" + off);
  // Without a colon the options hold for the rest of the enclosing group, whose frame restores x_
  // and n_ at its end. No frame is pushed, as the ")" is consumed here.
  if (Peek() == ')') {
    ++pos_;
    // (?x) or (?n) alone leaves nothing for PCRE2 to do, so nothing is written.
    if (!flags.empty()) out += "(?" + flags + ")";
    x_ = x;
    n_ = n;
    MarkNothing();
    return;
  }
  if (Peek() == ':') {
    ++pos_;
    out += "(?" + flags + ":";
    // The frame must be pushed before x_ and n_ change, or the group's end would restore the inner
    // settings. With no flags left, the opening written above is a plain "(?:".
    frames_.push_back(Frame{x_, n_, FrameKind::kGroup});
    x_ = x;
    n_ = n;
    MarkNothing();
    return;
  }
  Fail(start, "Unrecognized grouping construct.");
}

// (?(test)yes|no): the test is a group (by number or name) or, as .NET reads
// anything else, a look-ahead.
void Translator::Conditional() {
  out += "(?";
  // This frame belongs to the conditional as a whole and is closed by its final ")"; the test gets
  // a frame of its own where it needs one.
  frames_.push_back(Frame{x_, n_, FrameKind::kGroup});
  MarkNothing();
  std::string_view rest = p_.substr(pos_);
  if (rest.starts_with("(?=") || rest.starts_with("(?!") || rest.starts_with("(?<=") ||
      rest.starts_with("(?<!")) {
    return;  // the look-around opens as an ordinary group
  }
  size_t end = pos_ + 1;
  size_t length = 0;
  while (end < p_.size() && p_[end] != ')' && IsNameChar(DecodeAt(end, &length))) end += length;
  // The test counts as a possible group reference only if it is a non-empty run of name characters
  // up to the ")".
  if (end > pos_ + 1 && end < p_.size() && p_[end] == ')') {
    std::string name(p_.substr(pos_ + 1, end - pos_ - 1));
    const NetGroup* group = nullptr;
    bool numeric = std::all_of(name.begin(), name.end(), IsDigit);
    refers_to_groups = true;
    if (groups_ == nullptr) {
      // Such a test holds only name characters, so skipping it cannot miss a capturing group.
      pos_ = end + 1;  // the first pass only collects groups
      return;
    }
    group = numeric ? FindNumber(std::stoi(name)) : FindName(name);
    // An unknown number is an error, but an unknown name falls through and is matched as text.
    if (group == nullptr && numeric) {
      Fail(pos_, "Reference to undefined group number " + name + ".");
    }
    if (group != nullptr) {
      out += "(" + std::to_string(group->slots.front()) + ")";
      pos_ = end + 1;
      return;
    }
  }
  // With no group named abc, (?(abc)x|y) becomes (?(?=abc)x|y). Only the "(" is skipped; Run
  // translates the test and CloseGroup ends it.
  out += "(?=";
  ++pos_;
  frames_.push_back(Frame{x_, n_, FrameKind::kConditionTest});
}

void Translator::CloseGroup() {
  if (frames_.empty()) Fail(pos_, "Too many )'s.");
  Frame frame = frames_.back();
  frames_.pop_back();
  // Undoes inline options set inside the group, whether they came from (?x) or from (?x:...).
  x_ = frame.x;
  n_ = frame.n;
  out += ')';
  ++pos_;
  if (frame.kind == FrameKind::kConditionTest) {
    // A quantifier here would apply to the condition and not to a branch, so it is reported as
    // following nothing.
    MarkNothing();
  } else {
    MarkAtom();
  }
}

// A character class (pos_ just after '['), as an expression that matches one
// character. .NET lets \W and \S, whose PCRE2 forms are negated classes, sit
// inside a class and allows class subtraction; both become look-aheads.
std::string Translator::CharClass() {
  // Called again for a subtraction, which can thus hold its own negation, complements and
  // subtraction.
  size_t start = pos_ - 1;
  bool negated = false;
  if (Peek() == '^') {
    negated = true;
    ++pos_;
  }
  std::string positive;
  std::vector<std::string_view> complements;
  std::string subtraction;
  // A "]" in first place, also after "^", is a literal: []a] matches "]" or "a".
  bool first = true;
  // True after a range's lower end and "-" have been read; range_start then waits for the upper
  // end.
  bool in_range = false;
  uint32_t range_start = 0;
  // Both ends are written as numbers, so [+-/] becomes \x{2B}-\x{2F} and no character can be
  // mistaken for class syntax.
  auto add_range = [&positive](uint32_t low, uint32_t high) {
    positive += CodePointEscape(low);
    if (high != low) positive += "-" + CodePointEscape(high);
  };
  while (true) {
    if (AtEnd()) Fail(start, "Unterminated [] set.");
    char c = p_[pos_];
    if (c == ']' && !first) {
      ++pos_;
      break;
    }
    bool was_first = first;
    first = false;
    uint32_t ch = 0;
    bool escaped = false;
    if (c == '\\' && pos_ + 1 < p_.size()) {
      char e = p_[pos_ + 1];
      std::string_view shorthand;
      bool complement = false;
      bool is_shorthand = ClassShorthand(e, &shorthand, &complement);
      if (is_shorthand || e == 'p' || e == 'P') {
        if (in_range) {
          Fail(pos_, "Cannot include class \\" + std::string(1, e) + " in character range.");
        }
        // Moves past the backslash and the letter, which is where Property expects pos_.
        pos_ += 2;
        if (e == 'p' || e == 'P') {
          positive += Property(e == 'P');
        } else if (complement) {
          complements.push_back(shorthand);
        } else {
          positive += shorthand;
        }
        // Skipping the range test means a shorthand never begins a range: in [\d-z] the "-" and
        // the "z" are read as single characters.
        continue;
      }
      pos_ += 1;
      ch = CharEscape();
      // Remembered because an escaped "[" or "-" is an ordinary character and does not start a
      // subtraction.
      escaped = true;
    } else if (c == '\\') {
      Fail(pos_, "Illegal \\ at end of pattern.");
    } else {
      size_t length = 0;
      ch = DecodeAt(pos_, &length);
      pos_ += length;
    }

    if (in_range) {
      in_range = false;
      if (ch == '[' && !escaped && !was_first) {
        // "a-[" starts a subtraction after the single character a.
        add_range(range_start, range_start);
        // The "[" has been consumed, as CharClass requires, and the inner call consumes its own
        // "]". The outer "]" must follow and is taken by the next turn of the loop.
        subtraction = CharClass();
        if (Peek() != ']') {
          Fail(pos_, "A subtraction must be the last element in a character class.");
        }
        continue;
      }
      if (range_start > ch) Fail(pos_, "[x-y] range in reverse order.");
      add_range(range_start, ch);
    } else if (pos_ + 1 < p_.size() && p_[pos_] == '-' && p_[pos_ + 1] != ']') {
      range_start = ch;
      in_range = true;
      ++pos_;
    } else if (ch == '-' && !escaped && !was_first && Peek() == '[') {
      ++pos_;
      subtraction = CharClass();
      if (Peek() != ']') {
        Fail(pos_, "A subtraction must be the last element in a character class.");
      }
    } else {
      add_range(ch, ch);
    }
  }

  return ClassExpression(negated, positive, complements, subtraction);
}

}  // namespace

// Must agree with kWordSet, which lists the same categories for the matcher. The ASCII branch
// gives the same answer without a table lookup, "_" being the only ASCII character in Pc.
bool IsNetWordChar(char32_t code_point) {
  if (code_point < 0x80) {
    return (code_point >= 'a' && code_point <= 'z') || (code_point >= 'A' && code_point <= 'Z') ||
           (code_point >= '0' && code_point <= '9') || code_point == '_';
  }
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(code_point))) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_PC:
      return true;
    default:
      return false;
  }
}

Result<TranslatedPattern> TranslateDotNetPattern(std::string_view pattern, RegexOptions options) {
  try {
    Translator first(pattern, options, nullptr);
    first.Run();
    TranslatedPattern result;
    result.groups = NumberGroups(first.raw_groups);
    // Without references the output does not depend on the group numbers, so the first pass is
    // already complete.
    if (!first.refers_to_groups) {
      result.pcre2_pattern = std::move(first.out);
      return Result<TranslatedPattern>::Ok(std::move(result));
    }
    // The second translator points into result, so result must not be moved until Run has
    // returned.
    Translator second(pattern, options, &result.groups);
    second.Run();
    result.pcre2_pattern = std::move(second.out);
    return Result<TranslatedPattern>::Ok(std::move(result));
  } catch (const ParseError& e) {
    return Result<TranslatedPattern>::Fail(
        Error("REGEX_INVALID", "Invalid pattern '" + std::string(pattern) + "' at offset " +
                                   std::to_string(e.offset) + ". " + e.message));
  }
}

}  // namespace drov::common

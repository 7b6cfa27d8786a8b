#include "infrastructure/compression/important_line_classifier.h"

#include <array>
#include <cstdint>

#include "common/regex.h"

namespace drov::infrastructure::compression {
namespace {

using common::LazyRegex;
using common::RegexOptions;

// Tried in this order; the first that finds anything decides.
constinit const LazyRegex kErrorKeywords("\\b(error|failed|exception|warning|warn|fatal|panic)\\b",
                                         RegexOptions::IgnoreCase);
constinit const LazyRegex kFileDiagnostic("\\w+\\.\\w+:\\d+:");
// A number from 400 to 599 alone says nothing (durations, sizes, counts);
// it is an HTTP error when it stands after "HTTP/x.y", after a status or
// code key, or before its reason phrase.
constinit const LazyRegex kHttpErrorStatus(
    "HTTP/\\d(?:\\.\\d)?\"?\\s+[45]\\d{2}\\b"
    "|(?i:(?:\\b|_)(?:status|code)|status_?code)\\W{0,3}[45]\\d{2}\\b"
    "|\\b[45]\\d{2}\\s+(?i:Bad Request|Unauthorized|Payment Required|Forbidden|Not Found"
    "|Method Not Allowed|Not Acceptable|Proxy Authentication Required|Request Time-?out"
    "|Conflict|Gone|Length Required|Precondition Failed|Payload Too Large|Content Too Large"
    "|Request Entity Too Large|(?:Request-)?URI Too Long|Unsupported Media Type"
    "|(?:Requested )?Range Not Satisfiable|Expectation Failed|I'm a teapot|Misdirected Request"
    "|Unprocessable (?:Entity|Content)|Locked|Failed Dependency|Too Early|Upgrade Required"
    "|Precondition Required|Too Many Requests|Request Header Fields Too Large"
    "|Unavailable For Legal Reasons|Internal Server Error|Not Implemented|Bad Gateway"
    "|Service Unavailable|Gateway Time-?out|HTTP Version Not Supported"
    "|Variant Also Negotiates|Insufficient Storage|Loop Detected|Not Extended"
    "|Network Authentication Required)\\b");
constinit const LazyRegex kK8sWarning("\\bWarning\\b");
constinit const LazyRegex kCompilerDiagnosticId("\\b[A-Z]{2,4}\\d{3,5}\\b");
// Python tracebacks: the header and each frame's location.
constinit const LazyRegex kTraceback(
    "^Traceback \\(most recent call last\\):|^\\s*File \"[^\"]*\", line \\d+");
// An exception type as a log prints it: ValueError, jwt.exceptions.
// ExpiredSignatureError, java.io.IOException.
constinit const LazyRegex kExceptionName("\\w(?:Error|Exception)\\b");
// A failed test of a TAP stream (node --test and others).
constinit const LazyRegex kTapFailure("^\\s*not ok\\b");

// Truncation asks about every line it cuts, hundreds of thousands for a large
// log, and a regex search costs about a microsecond per line and pattern. Each
// pattern is therefore searched only in lines that pass a quick look at their
// bytes for something every match must contain. The looks are necessary
// conditions only (the patterns still decide), and they treat every
// non-ASCII byte as possibly part of a Unicode letter or digit. All four
// looks share one pass over the line.

bool IsAsciiUpper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
bool IsAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }

/// Could be a byte of a word character (\w).
bool MayBeWordByte(unsigned char c) {
  return c >= 0x80 || IsAsciiDigit(c) || IsAsciiUpper(c) || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsAsciiWordByte(unsigned char c) { return c < 0x80 && MayBeWordByte(c); }
/// Could be the first byte of a digit (\d).
bool MayBeDigitByte(unsigned char c) { return c >= 0x80 || IsAsciiDigit(c); }

/// Bytes at which the look below has something to check.
enum ByteClass : uint8_t {
  kKeywordStart = 1,  // e f w p, either case
  kFourOrFive = 2,
  kUpper = 4,
  kDot = 8,
  kLowerN = 16,  // "not ok"
};

constexpr std::array<uint8_t, 256> ByteClasses() {
  std::array<uint8_t, 256> table{};
  for (char c : std::string_view("efwpEFWP")) table[static_cast<unsigned char>(c)] |= kKeywordStart;
  table['4'] |= kFourOrFive;
  table['5'] |= kFourOrFive;
  for (int c = 'A'; c <= 'Z'; ++c) table[c] |= kUpper;
  table['.'] |= kDot;
  table['n'] |= kLowerN;
  return table;
}

constexpr std::array<uint8_t, 256> kByteClasses = ByteClasses();

/// Whether `word` (lower-case ASCII) starts at `at`, ignoring ASCII case. The
/// keywords hold no letter with a non-ASCII case partner, so a caseless match
/// of them is always an ASCII one.
bool HasWordAt(std::string_view line, size_t at, std::string_view word) {
  if (line.size() - at < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if ((static_cast<unsigned char>(line[at + i]) | 0x20) != static_cast<unsigned char>(word[i])) {
      return false;
    }
  }
  return true;
}

/// One of the keywords starts at `at` (any ASCII case). "Warning", the
/// fourth pattern's word, starts with one of them.
bool KeywordAt(std::string_view line, size_t at) {
  if (at + 1 >= line.size()) return false;
  const unsigned char second = static_cast<unsigned char>(line[at + 1]) | 0x20;
  switch (static_cast<unsigned char>(line[at]) | 0x20) {
    case 'e':
      return (second == 'r' && HasWordAt(line, at, "error")) ||
             (second == 'x' && HasWordAt(line, at, "exception"));
    case 'f':
      return second == 'a' && (HasWordAt(line, at, "failed") || HasWordAt(line, at, "fatal"));
    case 'w':
      return second == 'a' && HasWordAt(line, at, "warn");
    case 'p':
      return second == 'a' && HasWordAt(line, at, "panic");
    default:
      return false;
  }
}

/// After the dot at `dot`: word bytes, a colon and a digit byte ("x.c:1").
bool FileDiagnosticAfter(std::string_view line, size_t dot) {
  size_t i = dot + 1;
  while (i < line.size() && MayBeWordByte(static_cast<unsigned char>(line[i]))) ++i;
  return i > dot + 1 && i + 1 < line.size() && line[i] == ':' &&
         MayBeDigitByte(static_cast<unsigned char>(line[i + 1]));
}

/// A status from 400 to 599 could start at the 4 or 5 at `at`: two digits
/// after it (or a non-ASCII character, which may be a digit), and no ASCII
/// word character after those. (A key such as "status" may stand right
/// before it.)
bool HttpErrorCodeAt(std::string_view line, size_t at) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(line[i]); };
  auto key_before = [&](std::string_view key) {
    return at >= key.size() && HasWordAt(line, at - key.size(), key);
  };
  if (at > 0 && IsAsciiWordByte(byte(at - 1)) && !key_before("code") && !key_before("status")) {
    return false;
  }
  for (size_t i = at + 1; i <= at + 2; ++i) {
    if (i >= line.size()) return false;
    if (byte(i) >= 0x80) return true;
    if (!IsAsciiDigit(byte(i))) return false;
  }
  return at + 3 >= line.size() || !IsAsciiWordByte(byte(at + 3));
}

/// An exception type name could end at the "Error" or "Exception" that
/// starts at the E at `at`: something that may be a word character before it.
bool ExceptionNameAt(std::string_view line, size_t at) {
  if (at == 0 || !MayBeWordByte(static_cast<unsigned char>(line[at - 1]))) return false;
  const std::string_view rest = line.substr(at);
  return rest.starts_with("Error") || rest.starts_with("Exception");
}

/// Which patterns could match a line, from one pass over its bytes.
struct Candidates {
  bool keyword = false;    // ErrorKeywords and K8sWarning
  bool file = false;       // FileDiagnostic
  bool http = false;       // HttpErrorStatus
  bool compiler = false;   // CompilerDiagnosticId
  bool exception = false;  // ExceptionName
  bool traceback = false;  // Traceback
  bool tap = false;        // TapFailure
};

Candidates Screen(std::string_view line) {
  Candidates found;
  found.traceback = line.starts_with("Traceback (");
  const size_t size = line.size();
  for (size_t i = 0; i < size; ++i) {
    const uint8_t classes = kByteClasses[static_cast<unsigned char>(line[i])];
    if (classes == 0) continue;
    if ((classes & kUpper) != 0 && !found.compiler && i > 0 && i + 1 < size) {
      found.compiler = IsAsciiUpper(static_cast<unsigned char>(line[i - 1])) &&
                       MayBeDigitByte(static_cast<unsigned char>(line[i + 1]));
    }
    if (line[i] == 'E' && !found.exception) found.exception = ExceptionNameAt(line, i);
    if (line[i] == 'F' && !found.traceback) found.traceback = line.substr(i).starts_with("File \"");
    if ((classes & kLowerN) != 0 && !found.tap) found.tap = line.substr(i).starts_with("not ok");
    if ((classes & kKeywordStart) != 0 && !found.keyword) found.keyword = KeywordAt(line, i);
    if ((classes & kFourOrFive) != 0 && !found.http) found.http = HttpErrorCodeAt(line, i);
    if ((classes & kDot) != 0 && !found.file) found.file = FileDiagnosticAfter(line, i);
  }
  return found;
}

// ---------------------------------------------------------------------------
// Diagnostics by their start
// ---------------------------------------------------------------------------

bool IsAsciiLetter(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

std::string_view SkipBlanks(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return s.substr(i);
}

/// The text up to the first blank.
std::string_view FirstWord(std::string_view s) {
  const size_t end = s.find_first_of(" \t");
  return end == std::string_view::npos ? s : s.substr(0, end);
}

/// A timestamp word: digits with date and time punctuation only.
bool IsTimestampWord(std::string_view word) {
  if (word.empty() || !IsAsciiDigit(static_cast<unsigned char>(word[0]))) return false;
  for (char c : word) {
    if (!IsAsciiDigit(static_cast<unsigned char>(c)) &&
        std::string_view("-:/.,TZ+").find(c) == std::string_view::npos) {
      return false;
    }
  }
  return true;
}

/// Takes off what a log puts before a line's level: up to three timestamp
/// words, bare or in brackets.
std::string_view SkipTimestamps(std::string_view s) {
  for (int k = 0; k < 3; ++k) {
    std::string_view word = FirstWord(s);
    std::string_view inner = word;
    if (inner.size() > 2 && inner.front() == '[' && inner.back() == ']') {
      inner = inner.substr(1, inner.size() - 2);
    }
    if (!IsTimestampWord(inner)) break;
    s = SkipBlanks(s.substr(word.size()));
  }
  return s;
}

/// The severity of the word that starts `s` (letters only, any case), when
/// the word ends there.
DiagnosticKind SeverityWordAt(std::string_view s) {
  size_t end = 0;
  while (end < s.size() && end < 12 && IsAsciiLetter(static_cast<unsigned char>(s[end]))) ++end;
  if (end == 0 || (end < s.size() && MayBeWordByte(static_cast<unsigned char>(s[end])))) {
    return DiagnosticKind::kNone;
  }
  const std::string_view word = s.substr(0, end);
  auto is = [&](std::string_view name) { return word.size() == name.size() && HasWordAt(word, 0, name); };
  if (is("warning") || is("warn")) return DiagnosticKind::kWarning;
  for (std::string_view name : {"error", "err", "fatal", "panic", "critical", "crit", "fail", "failed",
                                "failure", "exception", "severe", "emerg", "alert"}) {
    if (is(name)) return DiagnosticKind::kError;
  }
  return DiagnosticKind::kNone;
}

/// "name.ext:N" or "name.ext(N" at the start of `word`'s file part: word
/// characters, dots, slashes and dashes, a dot and a letter, then up to
/// seven more word characters, then ':' or '(' and a digit.
bool IsLocationWord(std::string_view word) {
  for (size_t at = word.find_first_of(":("); at != std::string_view::npos;
       at = word.find_first_of(":(", at + 1)) {
    if (at + 1 >= word.size() || !IsAsciiDigit(static_cast<unsigned char>(word[at + 1]))) continue;
    size_t dot = at;
    while (dot > 0 && IsAsciiWordByte(static_cast<unsigned char>(word[dot - 1]))) --dot;
    const size_t extension = at - dot;
    if (extension >= 1 && extension <= 8 && dot >= 2 && word[dot - 1] == '.' &&
        IsAsciiLetter(static_cast<unsigned char>(word[dot])) &&
        MayBeWordByte(static_cast<unsigned char>(word[dot - 2]))) {
      return true;
    }
  }
  return false;
}

/// An exception's type name ends the first word: "ValueError:",
/// "java.io.IOException", "jwt.exceptions.ExpiredSignatureError:".
bool IsExceptionWord(std::string_view word) {
  while (!word.empty() && (word.back() == ':' || word.back() == ',')) word.remove_suffix(1);
  for (std::string_view suffix : {std::string_view("Error"), std::string_view("Exception")}) {
    if (word.size() > suffix.size() && word.ends_with(suffix) &&
        IsAsciiWordByte(static_cast<unsigned char>(word[word.size() - suffix.size() - 1]))) {
      return true;
    }
  }
  return false;
}

bool IsHttpErrorStatusAt(std::string_view s) {
  if (!s.starts_with("HTTP/")) return false;
  const std::string_view status = SkipBlanks(s.substr(FirstWord(s).size()));
  return status.size() >= 3 && (status[0] == '4' || status[0] == '5') &&
         IsAsciiDigit(static_cast<unsigned char>(status[1])) &&
         IsAsciiDigit(static_cast<unsigned char>(status[2])) &&
         (status.size() == 3 || !IsAsciiWordByte(static_cast<unsigned char>(status[3])));
}

}  // namespace

DiagnosticKind ImportantLineClassifier::DiagnosticKindOf(std::string_view line) const {
  std::string_view s = SkipTimestamps(SkipBlanks(line));
  if (s.empty()) return DiagnosticKind::kNone;
  if (s.starts_with("< ")) s = SkipBlanks(s.substr(2));  // curl -v's answer lines
  if (IsHttpErrorStatusAt(s)) return DiagnosticKind::kError;
  if (s.starts_with("not ok") || s.starts_with("Traceback (") || s.starts_with("Caused by:")) {
    return DiagnosticKind::kError;
  }
  // A marker before the word: "--- FAIL:", "*** Error", "[ERROR]", "<warn>".
  std::string_view bare = s;
  const size_t marks = bare.find_first_not_of("-*!=>");
  if (marks > 0 && marks != std::string_view::npos && bare[marks] == ' ') {
    bare = SkipBlanks(bare.substr(marks));
  } else if (bare.front() == '[' || bare.front() == '<') {
    bare = bare.substr(1);
  }
  if (DiagnosticKind kind = SeverityWordAt(bare); kind != DiagnosticKind::kNone) return kind;

  const std::string_view word = FirstWord(s);
  // A program's name before the severity: "gcc: error:", "make[2]: ***",
  // "npm ERR!", "npm warn".
  if (word.size() > 1 && (word.back() == ':' || word == "npm")) {
    const std::string_view after = SkipBlanks(s.substr(word.size()));
    if (after.starts_with("***")) return DiagnosticKind::kError;
    if (DiagnosticKind kind = SeverityWordAt(after); kind != DiagnosticKind::kNone) return kind;
  }
  if (IsExceptionWord(word)) return DiagnosticKind::kError;
  if (word == "File" && s.substr(word.size()).starts_with(" \"") &&
      s.find("\", line ") != std::string_view::npos) {
    return DiagnosticKind::kLocation;
  }
  if (!IsLocationWord(word)) return DiagnosticKind::kNone;
  // A location's own severity, as tsc --pretty writes it: "a.ts:3:7 - error".
  std::string_view after = SkipBlanks(s.substr(word.size()));
  if (after.starts_with("- ")) after = after.substr(2);
  const DiagnosticKind kind = SeverityWordAt(after);
  return kind == DiagnosticKind::kNone ? DiagnosticKind::kLocation : kind;
}

bool ImportantLineClassifier::IsImportant(std::string_view line) const {
  const Candidates candidates = Screen(line);
  return (candidates.keyword && kErrorKeywords->IsMatch(line)) ||
         (candidates.file && kFileDiagnostic->IsMatch(line)) ||
         (candidates.http && kHttpErrorStatus->IsMatch(line)) ||
         (candidates.keyword && kK8sWarning->IsMatch(line)) ||
         (candidates.compiler && kCompilerDiagnosticId->IsMatch(line)) ||
         (candidates.traceback && kTraceback->IsMatch(line)) ||
         (candidates.exception && kExceptionName->IsMatch(line)) ||
         (candidates.tap && kTapFailure->IsMatch(line));
}

}  // namespace drov::infrastructure::compression

/*
 * Reads a TOML text from start to end and reports the first fault with its line and column, or
 * nothing when it finds none. CheckTomlDocument tests the encoding first, then runs a Checker,
 * whose methods share one cursor: each starts on the first character of its construct and leaves
 * the cursor just behind it. A fault is thrown from any depth and caught in CheckTomlDocument,
 * which turns its byte offset into a position. Values are checked but not kept; only the paths of
 * tables and keys are remembered, to find names defined twice.
 */
#include "infrastructure/mcp/import/toml_document_check.h"

#include <algorithm>
#include <map>
#include <set>

#include "common/text.h"

namespace drov::infrastructure::mcp::import {
namespace {

/// Thrown at the first fault; carries the byte where it lies.
struct Fault {
  std::size_t at;
  std::string message;
};

bool IsBareKeyChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A control character that TOML allows nowhere but as a line break (and a
// tab, which it allows everywhere).
bool IsForbiddenControl(char c) {
  // The cast matters where char is signed: the bytes of "é" would be negative there, thus below
  // 0x20, and would be refused as control characters.
  const auto byte = static_cast<unsigned char>(c);
  return (byte < 0x20 && c != '\t') || byte == 0x7F;
}

/// A recursive-descent reading of the document that keeps nothing but the
/// names defined so far, to find the first fault.
class Checker {
 public:
  explicit Checker(std::string_view text) : text_(text) {}

  void Document() {
    // Steps over a UTF-8 byte order mark, which would otherwise be refused as the start of a key.
    if (text_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
    while (!AtEnd()) {
      SkipBlanks();
      if (AtEnd()) break;
      const char c = Peek();
      if (c == '#') {
        // Leaves the line break in place; the next turn of the loop reads it.
        Comment();
      } else if (c == '[') {
        Header();
        EndOfLine();
      } else if (c == '\n' || c == '\r') {
        Newline();
      } else {
        KeyValue(table_, defined_);
        EndOfLine();
      }
    }
  }

 private:
  bool AtEnd() const { return pos_ >= text_.size(); }
  // Gives '\0' past the end, so comparing with a certain character needs no AtEnd() test first.
  // Loops that run until some character appears still need one, or they would not stop at the end.
  char Peek(std::size_t ahead = 0) const {
    return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
  }
  bool Looking(std::string_view what) const { return text_.substr(pos_).starts_with(what); }
  [[noreturn]] void Fail(std::size_t at, std::string message) const {
    throw Fault{at, std::move(message)};
  }

  void SkipBlanks() {
    while (!AtEnd() && (Peek() == ' ' || Peek() == '\t')) ++pos_;
  }

  void Newline() {
    // Accepts "\n" and "\r\n". Callers make sure the cursor is on one of the two characters, as
    // the last step moves on without looking.
    if (Peek() == '\r') {
      if (Peek(1) != '\n') Fail(pos_, "a carriage return stands without a line feed");
      ++pos_;
    }
    ++pos_;
  }

  void Comment() {
    // A "\r" without "\n" does not end the comment; it falls to the control character test and is
    // refused there.
    while (!AtEnd() && Peek() != '\n' && !(Peek() == '\r' && Peek(1) == '\n')) {
      if (IsForbiddenControl(Peek())) Fail(pos_, "a control character stands in a comment");
      ++pos_;
    }
  }

  // Blanks, a comment, then the end of the line or of the file.
  void EndOfLine() {
    SkipBlanks();
    if (Peek() == '#') Comment();
    // The last line of a file needs no line break.
    if (AtEnd()) return;
    if (Peek() != '\n' && Peek() != '\r') Fail(pos_, "unexpected text after the value");
    Newline();
  }

  // Blanks, comments and line breaks, as between the items of an array.
  void SkipBlanksAndLines() {
    for (;;) {
      SkipBlanks();
      if (Peek() == '#') {
        Comment();
      } else if (Peek() == '\n' || Peek() == '\r') {
        Newline();
      } else {
        return;
      }
    }
  }

  // One part of a key: bare, or a single-line string. Returns its text.
  std::string SimpleKey() {
    const char c = Peek();
    if (c == '"') {
      if (Looking("\"\"\"")) Fail(pos_, "a key cannot be a multi-line string");
      return BasicString();
    }
    if (c == '\'') {
      if (Looking("'''")) Fail(pos_, "a key cannot be a multi-line string");
      return LiteralString();
    }
    const std::size_t start = pos_;
    while (!AtEnd() && IsBareKeyChar(Peek())) ++pos_;
    // Only a bare key must have a character; a quoted key may be empty and has returned above.
    if (pos_ == start) Fail(pos_, "a key is expected");
    return std::string(text_.substr(start, pos_ - start));
  }

  // A dotted key; its parts joined with a separator no key holds unquoted.
  std::string Key() {
    std::string path = SimpleKey();
    for (;;) {
      const std::size_t before = pos_;
      SkipBlanks();
      if (Peek() != '.') {
        // Goes back to before the blanks when no dot follows, so the cursor ends right behind the
        // key and callers skip blanks themselves. "a . b = 1" gives "a\x1Fb", whereas the quoted
        // key "a.b" keeps its dot and so stays a different name.
        pos_ = before;
        return path;
      }
      ++pos_;
      SkipBlanks();
      path += '\x1F';
      path += SimpleKey();
    }
  }

  void Header() {
    const std::size_t start = pos_;
    const bool array = Looking("[[");
    pos_ += array ? 2 : 1;
    SkipBlanks();
    const std::string path = Key();
    SkipBlanks();
    if (!Looking(array ? "]]" : "]"))
      Fail(pos_, array ? "the table header is not closed with \"]]\""
                       : "the table header is not closed with \"]\"");
    pos_ += array ? 2 : 1;
    // The running number keeps elements apart: a key x under the first and the second [[a]] is
    // stored below "a\x1E1" and "a\x1E2", so it is no duplicate.
    if (array) {
      // Each element of an array of tables is a table of its own.
      table_ = path + "\x1E" + std::to_string(++elements_[path]);
      return;
    }
    // Tables and keys share one set of names. After [a] with b = 1, defined_ holds "a\x1Fb", the
    // very path of a header [a.b], which is then refused. KeyValue makes the same test the other
    // way round.
    if (!tables_.insert(path).second || defined_.count(path) != 0) {
      Fail(start, "the table [" + Printable(path) + "] is defined twice");
    }
    table_ = path;
  }

  void KeyValue(const std::string& table, std::set<std::string>& defined) {
    const std::size_t start = pos_;
    const std::string key = Key();
    SkipBlanks();
    if (Peek() != '=') Fail(pos_, "\"=\" is expected after the key");
    ++pos_;
    SkipBlanks();
    // Outside any table the key stands alone, without a leading separator, so that it can equal
    // the path of a header.
    const std::string full = table.empty() ? key : table + "\x1F" + key;
    // The name is recorded before the value is read, and a repeat is reported at the start of the
    // key, not at its value.
    if (!defined.insert(full).second || tables_.count(full) != 0) {
      Fail(start, "the key " + Printable(key) + " is defined twice");
    }
    Value();
  }

  void Value() {
    const char c = Peek();
    // The triple quote must be tested before the single one; otherwise its first two quotes would
    // pass as an empty string and the third would be left over as stray text.
    if (Looking("\"\"\"")) {
      MultiLineBasicString();
    } else if (c == '"') {
      BasicString();
    } else if (Looking("'''")) {
      MultiLineLiteralString();
    } else if (c == '\'') {
      LiteralString();
    } else if (c == '[') {
      Array();
    } else if (c == '{') {
      InlineTable();
    } else {
      Scalar();
    }
  }

  void Escape(std::string& out) {
    const std::size_t at = pos_;
    ++pos_;  // the backslash
    const char c = Peek();
    static constexpr std::string_view kSimple = "btnfr\"\\";
    if (kSimple.find(c) != std::string_view::npos && c != '\0') {
      out += c;
      ++pos_;
      return;
    }
    const std::size_t digits = c == 'u' ? 4 : c == 'U' ? 8 : 0;
    if (digits == 0) Fail(at, "the escape \\" + std::string(1, c) + " is not TOML");
    ++pos_;
    for (std::size_t i = 0; i < digits; ++i, ++pos_) {
      if (!IsHex(Peek()))
        Fail(at, "the escape needs " + std::to_string(digits) + " hexadecimal digits");
    }
  }

  std::string BasicString() {
    const std::size_t start = pos_++;
    std::string out;
    for (;;) {
      if (AtEnd() || Peek() == '\n' || Peek() == '\r')
        Fail(start, "the string is not closed on its line");
      const char c = Peek();
      if (c == '"') {
        ++pos_;
        return out;
      }
      // Escape() moves past the backslash and what follows it, so the quote in \" is never taken
      // for the closing one.
      if (c == '\\') {
        Escape(out);
        continue;
      }
      if (IsForbiddenControl(c)) Fail(pos_, "a control character stands in a string");
      out += c;
      ++pos_;
    }
  }

  std::string LiteralString() {
    const std::size_t start = pos_++;
    // Marks the first character inside the quotes. A backslash has no meaning here: 'C:\x' yields
    // C:\x unchanged.
    const std::size_t from = pos_;
    for (;;) {
      if (AtEnd() || Peek() == '\n' || Peek() == '\r')
        Fail(start, "the string is not closed on its line");
      if (Peek() == '\'') break;
      if (IsForbiddenControl(Peek())) Fail(pos_, "a control character stands in a string");
      ++pos_;
    }
    std::string out(text_.substr(from, pos_ - from));
    ++pos_;
    return out;
  }

  void MultiLineBasicString() {
    const std::size_t start = pos_;
    pos_ += 3;
    std::string ignored;
    for (;;) {
      if (AtEnd()) Fail(start, "the multi-line string is not closed");
      // With five quotes in a row, three close the string and two are taken as its content; a
      // sixth stays unread and is refused by the caller. Six quotes at the very start are an empty
      // string, since the opening three are already behind the cursor.
      if (Looking("\"\"\"")) {
        pos_ += 3;
        // Up to two quotes more belong to the string.
        for (int i = 0; i < 2 && Peek() == '"'; ++i) ++pos_;
        return;
      }
      const char c = Peek();
      if (c == '\\') {
        // A backslash at the end of a line joins it to the next.
        std::size_t after = pos_ + 1;
        while (after < text_.size() && (text_[after] == ' ' || text_[after] == '\t')) ++after;
        if (after < text_.size() && (text_[after] == '\n' || text_[after] == '\r')) {
          // Stops on the line break instead of behind it, so that Newline() reads it in the next
          // turn and still refuses a lone carriage return.
          pos_ = after;
          continue;
        }
        Escape(ignored);
        continue;
      }
      // Must come before the control character test, which would refuse both of these characters.
      if (c == '\n' || c == '\r') {
        Newline();
        continue;
      }
      if (IsForbiddenControl(c)) Fail(pos_, "a control character stands in a string");
      ++pos_;
    }
  }

  void MultiLineLiteralString() {
    const std::size_t start = pos_;
    pos_ += 3;
    for (;;) {
      if (AtEnd()) Fail(start, "the multi-line string is not closed");
      if (Looking("'''")) {
        pos_ += 3;
        for (int i = 0; i < 2 && Peek() == '\''; ++i) ++pos_;
        return;
      }
      if (Peek() == '\n' || Peek() == '\r') {
        Newline();
        continue;
      }
      if (IsForbiddenControl(Peek())) Fail(pos_, "a control character stands in a string");
      ++pos_;
    }
  }

  void Array() {
    const std::size_t start = pos_++;
    for (;;) {
      // Runs before the test for "]", so an empty array and a comma after the last item are both
      // accepted, as in [1, 2,]. Line breaks and comments may stand around the items.
      SkipBlanksAndLines();
      if (AtEnd()) Fail(start, "the array is not closed");
      if (Peek() == ']') {
        ++pos_;
        return;
      }
      Value();
      SkipBlanksAndLines();
      if (Peek() == ',') {
        ++pos_;
      } else if (Peek() != ']') {
        // An array cut off by the end of the text is reported at its opening bracket, any other
        // fault at the character in the way.
        Fail(AtEnd() ? start : pos_,
             AtEnd() ? "the array is not closed" : "\",\" or \"]\" is expected in the array");
      }
    }
  }

  void InlineTable() {
    const std::size_t start = pos_++;
    // Catches a key repeated between the same braces, as in {x = 1, x = 2}.
    std::set<std::string> defined;
    SkipBlanks();
    if (Peek() == '}') {
      ++pos_;
      return;
    }
    for (;;) {
      if (AtEnd() || Peek() == '\n' || Peek() == '\r')
        Fail(start, "the inline table is not closed on its line");
      KeyValue("", defined);
      SkipBlanks();
      if (Peek() == '}') {
        ++pos_;
        return;
      }
      if (Peek() != ',') {
        Fail(AtEnd() || Peek() == '\n' || Peek() == '\r' ? start : pos_,
             AtEnd() || Peek() == '\n' || Peek() == '\r'
                 ? "the inline table is not closed on its line"
                 : "\",\" or \"}\" is expected in the inline table");
      }
      // After a comma another key must follow: in {a = 1,} the next KeyValue() meets "}" and fails
      // with "a key is expected", unlike an array, which may end in a comma.
      ++pos_;
      SkipBlanks();
    }
  }

  // A number, date, time or boolean, by its shape only.
  void Scalar() {
    const std::size_t start = pos_;
    auto token_char = [](char c) { return IsBareKeyChar(c) || c == '+' || c == '.' || c == ':'; };
    while (!AtEnd() && token_char(Peek())) ++pos_;
    // A date and a time may stand apart, separated by one space.
    if (pos_ - start == 10 && Peek() == ' ' && IsDigit(Peek(1)) && text_[start + 4] == '-') {
      // In 1979-05-27 07:32:00 the first part has 10 characters, a "-" at index 4 and a digit
      // after the blank, so the time joins the token. In 1234567890 5 index 4 holds "5", so the
      // blank ends the token.
      ++pos_;
      while (!AtEnd() && token_char(Peek())) ++pos_;
    }
    const std::string_view token = text_.substr(start, pos_ - start);
    if (token.empty())
      Fail(start, AtEnd() || Peek() == '\n' || Peek() == '\r' ? "a value is expected"
                                                              : "this is not a TOML value");
    static constexpr std::string_view kWords[] = {"true", "false", "inf",  "+inf",
                                                  "-inf", "nan",   "+nan", "-nan"};
    for (std::string_view word : kWords) {
      if (token == word) return;
    }
    // The token is not empty here, because Fail() does not return. A lone "+" or "-" is stopped by
    // the size test before token[1] is read; .5 and yes are refused for want of a leading digit.
    const char first = token.front();
    const bool numeric =
        IsDigit(first) || ((first == '+' || first == '-') && token.size() > 1 && IsDigit(token[1]));
    if (!numeric)
      Fail(start, "\"" + std::string(token) + "\" is not a TOML value (a string needs quotes)");
  }

  // A dotted path as written in a message.
  static std::string Printable(const std::string& path) {
    std::string out;
    // Gets a header's path or a key as written, not the stored full name, so the "\x1E" numbering
    // of array elements does not show up in messages.
    for (char c : path) out += c == '\x1F' ? '.' : c;
    return out;
  }

  // Only a view: the caller's text must outlive the Checker.
  std::string_view text_;
  // Byte offset of the next unread character. It may equal text_.size() but must not pass it, or
  // substr in Looking() would throw std::out_of_range, which CheckTomlDocument does not catch.
  std::size_t pos_ = 0;
  // Path put before each key outside inline tables; empty until the first header.
  std::string table_;
  std::set<std::string> tables_;
  // Full paths of the keys read outside inline tables, each with its table's path in front.
  std::set<std::string> defined_;
  // Number of [[path]] headers met so far for each path; a new path starts at 0, so its first
  // element is 1.
  std::map<std::string, int> elements_;
};

}  // namespace

std::optional<TomlSyntaxError> CheckTomlDocument(std::string_view text) {
  std::optional<Fault> fault;
  // Done before the Checker runs, because that reads single bytes and lets those from 0x80 up pass
  // in strings and comments.
  if (!common::IsValidUtf8(text)) {
    std::size_t at = 0;
    for (common::DecodedChar c : common::Utf8Chars(text)) {
      if (!c.valid) {
        at = c.offset;
        break;
      }
    }
    fault = Fault{at, "the bytes are not UTF-8"};
  } else {
    try {
      Checker(text).Document();
    } catch (const Fault& found) {
      fault = found;
    }
  }
  if (!fault) return std::nullopt;
  TomlSyntaxError error;
  error.message = std::move(fault->message);
  const std::size_t at = std::min(fault->at, text.size());
  const std::size_t line_start = text.rfind('\n', at == 0 ? 0 : at - 1);
  // For a fault at byte 0 the search may find a line break at 0 itself, which would put the line's
  // start behind the fault; hence the separate case.
  const std::size_t from = at == 0 || line_start == std::string_view::npos ? 0 : line_start + 1;
  error.line = 1;
  for (std::size_t i = 0; i < from; ++i) error.line += text[i] == '\n' ? 1 : 0;
  error.column = 1;
  // Counts characters, not bytes, so an "é" before the fault moves the column by one.
  for (common::DecodedChar c : common::Utf8Chars(text.substr(from, at - from))) {
    (void)c;
    ++error.column;
  }
  return error;
}

}  // namespace drov::infrastructure::mcp::import

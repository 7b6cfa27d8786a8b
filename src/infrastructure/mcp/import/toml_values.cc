#include "infrastructure/mcp/import/toml_values.h"

#include <cstdint>

#include "common/shell_quote.h"
#include "common/text.h"

namespace drov::infrastructure::mcp::import {
namespace {

// Where the quoted string that opens at `start` ends (one past its closing
// quote), or the end of `text` when it is not closed.
std::size_t QuotedEnd(std::string_view text, std::size_t start) {
  const char quote = text[start];
  for (std::size_t i = start + 1; i < text.size(); ++i) {
    if (quote == '"' && text[i] == '\\') {
      ++i;
      continue;
    }
    if (text[i] == quote) return i + 1;
  }
  return text.size();
}

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string DecodeBasic(std::string_view body) {
  std::string out;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '\\' || i + 1 == body.size()) {
      out.push_back(body[i]);
      continue;
    }
    const char e = body[++i];
    switch (e) {
      case '"': out.push_back('"'); break;
      case '\\': out.push_back('\\'); break;
      case 'b': out.push_back('\b'); break;
      case 't': out.push_back('\t'); break;
      case 'n': out.push_back('\n'); break;
      case 'f': out.push_back('\f'); break;
      case 'r': out.push_back('\r'); break;
      case 'u':
      case 'U': {
        const std::size_t digits = e == 'u' ? 4 : 8;
        uint32_t code = 0;
        bool ok = i + digits < body.size();
        for (std::size_t k = 1; ok && k <= digits; ++k) {
          const int v = i + k < body.size() ? Hex(body[i + k]) : -1;
          ok = v >= 0;
          code = code * 16 + static_cast<uint32_t>(v < 0 ? 0 : v);
        }
        if (!ok) {  // not an escape after all: keep it as written
          out.push_back('\\');
          out.push_back(e);
          break;
        }
        common::AppendUtf8(out, static_cast<char32_t>(code));
        i += digits;
        break;
      }
      default:  // not a TOML escape: keep it as written
        out.push_back('\\');
        out.push_back(e);
    }
  }
  return out;
}

// The trimmed pieces of `text` between the commas outside quotes; at least
// one (empty for empty text).
std::vector<std::string_view> SplitAtCommas(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size();) {
    if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
      i = QuotedEnd(text, i);
      continue;
    }
    if (i == text.size() || text[i] == ',') {
      pieces.push_back(common::Trim(text.substr(start, i - start)));
      start = i + 1;
    }
    ++i;
  }
  return pieces;
}

bool NeedsQuoting(std::string_view word) {
  if (word.empty()) return true;
  for (char c : word) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == '\'' || c == '"' ||
        c == '\\') {
      return true;
    }
  }
  return false;
}

}  // namespace

std::string_view StripTomlComment(std::string_view value) {
  for (std::size_t i = 0; i < value.size();) {
    if (value[i] == '"' || value[i] == '\'') {
      i = QuotedEnd(value, i);
    } else if (value[i] == '#') {
      return common::Trim(value.substr(0, i));
    } else {
      ++i;
    }
  }
  return common::Trim(value);
}

std::string TomlStringValue(std::string_view value) {
  value = common::Trim(value);
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    return DecodeBasic(value.substr(1, value.size() - 2));
  }
  if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
    return std::string(value.substr(1, value.size() - 2));
  }
  return std::string(value);
}

std::vector<std::string> TomlInlineArray(std::string_view value) {
  value = common::Trim(value);
  if (value.size() >= 2 && value.front() == '[' && value.back() == ']') value = value.substr(1, value.size() - 2);
  std::vector<std::string_view> pieces = SplitAtCommas(value);
  // A trailing comma (allowed by TOML) leaves an empty last piece.
  if (pieces.back().empty()) pieces.pop_back();
  std::vector<std::string> items;
  for (std::string_view item : pieces) items.push_back(TomlStringValue(item));
  return items;
}

std::optional<std::pair<std::string, std::string_view>> TomlKeyValue(std::string_view line) {
  for (std::size_t i = 0; i < line.size();) {
    if (line[i] == '"' || line[i] == '\'') {
      i = QuotedEnd(line, i);
    } else if (line[i] == '=') {
      return std::pair<std::string, std::string_view>{TomlStringValue(line.substr(0, i)),
                                                      common::Trim(line.substr(i + 1))};
    } else {
      ++i;
    }
  }
  return std::nullopt;
}

std::optional<TomlStringTable> TomlInlineTable(std::string_view value) {
  value = common::Trim(value);
  if (value.size() < 2 || value.front() != '{' || value.back() != '}') return std::nullopt;
  const std::vector<std::string_view> pieces = SplitAtCommas(value.substr(1, value.size() - 2));
  TomlStringTable members;
  if (pieces.size() == 1 && pieces[0].empty()) return members;
  for (std::string_view member : pieces) {
    // An empty member (between commas, or after a trailing one) is no TOML.
    const auto pair = TomlKeyValue(member);
    if (member.empty() || !pair) return std::nullopt;
    members.emplace_back(pair->first, TomlStringValue(pair->second));
  }
  return members;
}

std::string JoinCommandWords(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) {
    if (!line.empty()) line.push_back(' ');
    line += NeedsQuoting(word) ? common::PosixSingleQuote(word) : word;
  }
  return line;
}

}  // namespace drov::infrastructure::mcp::import

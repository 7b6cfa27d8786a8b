#include "common/json_direct_parser.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <utility>

#include "common/text.h"

namespace drov::common {
namespace {

using Json = nlohmann::ordered_json;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

/// Makes room for one more member of `members` by moving the values: the
/// names are const, so the vector would copy every value to grow.
void GrowJsonMembers(Json::object_t& members) {
  Json::object_t grown;
  grown.reserve(std::max<std::size_t>(4, members.capacity() * 2));
  for (auto& member : members) grown.emplace_back(member.first, std::move(member.second));
  members.swap(grown);
}

class DirectParser {
 public:
  DirectParser(std::string_view text, int max_depth)
      : p_(reinterpret_cast<const unsigned char*>(text.data())),
        end_(p_ + text.size()),
        max_depth_(max_depth) {}

  bool Parse(Json& out) {
    if (end_ - p_ >= 3 && p_[0] == 0xEF && p_[1] == 0xBB && p_[2] == 0xBF) p_ += 3;
    SkipSpace();
    if (!Value(out, 0)) return false;
    SkipSpace();
    return p_ == end_;
  }

 private:
  void SkipSpace() {
    while (p_ < end_ && IsSpace(static_cast<char>(*p_))) ++p_;
  }

  bool Next(char c) {
    SkipSpace();
    if (p_ == end_ || *p_ != static_cast<unsigned char>(c)) return false;
    ++p_;
    return true;
  }

  bool Value(Json& out, int depth) {
    if (p_ == end_) return false;
    switch (*p_) {
      case '{':
        return Object(out, depth);
      case '[':
        return Array(out, depth);
      case '"': {
        std::string text;
        if (!String(text)) return false;
        out = std::move(text);
        return true;
      }
      case 't':
        return Literal("true", Json(true), out);
      case 'f':
        return Literal("false", Json(false), out);
      case 'n':
        return Literal("null", Json(nullptr), out);
      default:
        return Number(out);
    }
  }

  bool Literal(std::string_view word, Json value, Json& out) {
    if (static_cast<size_t>(end_ - p_) < word.size() || !std::equal(word.begin(), word.end(), p_)) return false;
    p_ += word.size();
    out = std::move(value);
    return true;
  }

  bool Object(Json& out, int depth) {
    if (depth >= max_depth_) return false;
    ++p_;
    out = Json::object();
    auto& members = out.get_ref<Json::object_t&>();
    JsonMemberIndex index;
    SkipSpace();
    if (p_ < end_ && *p_ == '}') {
      ++p_;
      return true;
    }
    for (;;) {
      SkipSpace();
      if (p_ == end_ || *p_ != '"') return false;
      std::string name;
      if (!String(name) || !Next(':')) return false;
      SkipSpace();
      Json value;
      if (!Value(value, depth + 1)) return false;
      index.Slot(members, std::move(name)) = std::move(value);
      SkipSpace();
      if (p_ == end_) return false;
      if (*p_ == '}') {
        ++p_;
        return true;
      }
      if (*p_ != ',') return false;
      ++p_;
    }
  }

  bool Array(Json& out, int depth) {
    if (depth >= max_depth_) return false;
    ++p_;
    out = Json::array();
    SkipSpace();
    if (p_ < end_ && *p_ == ']') {
      ++p_;
      return true;
    }
    for (;;) {
      SkipSpace();
      Json value;
      if (!Value(value, depth + 1)) return false;
      out.push_back(std::move(value));
      SkipSpace();
      if (p_ == end_) return false;
      if (*p_ == ']') {
        ++p_;
        return true;
      }
      if (*p_ != ',') return false;
      ++p_;
    }
  }

  /// A string token at `p_` (its opening quote), decoded into `out`.
  bool String(std::string& out) {
    ++p_;
    // The raw length bounds the decoded one: room is made once, so a large
    // string is never copied to grow.
    const unsigned char* close = p_;
    while (close < end_ && *close != '"') close += *close == '\\' ? 2 : 1;
    if (close >= end_) return false;
    out.reserve(static_cast<size_t>(close - p_));
    while (p_ < close) {
      const unsigned char* run = p_;
      while (p_ < close && *p_ >= 0x20 && *p_ < 0x80 && *p_ != '\\') ++p_;
      out.append(reinterpret_cast<const char*>(run), static_cast<size_t>(p_ - run));
      if (p_ == close) break;
      if (*p_ < 0x20) return false;
      if (*p_ == '\\') {
        if (!Escape(out)) return false;
        continue;
      }
      const std::string_view rest(reinterpret_cast<const char*>(p_), static_cast<size_t>(close - p_));
      const DecodedChar c = DecodeUtf8At(rest, 0);
      if (!c.valid) return false;
      out.append(rest.substr(0, c.length));
      p_ += c.length;
    }
    ++p_;
    return true;
  }

  bool Escape(std::string& out) {
    if (end_ - p_ < 2) return false;
    const unsigned char kind = p_[1];
    p_ += 2;
    switch (kind) {
      case '"': out.push_back('"'); return true;
      case '\\': out.push_back('\\'); return true;
      case '/': out.push_back('/'); return true;
      case 'b': out.push_back('\b'); return true;
      case 'f': out.push_back('\f'); return true;
      case 'n': out.push_back('\n'); return true;
      case 'r': out.push_back('\r'); return true;
      case 't': out.push_back('\t'); return true;
      case 'u': break;
      default: return false;
    }
    char32_t unit = 0;
    if (!Hex4(unit)) return false;
    if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      char32_t low = 0;
      if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
      p_ += 2;
      if (!Hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }
    AppendUtf8(out, unit);
    return true;
  }

  bool Hex4(char32_t& unit) {
    if (end_ - p_ < 4) return false;
    for (int i = 0; i < 4; ++i) {
      const unsigned char c = *p_++;
      unit <<= 4;
      if (c >= '0' && c <= '9') {
        unit |= c - '0';
      } else if (c >= 'a' && c <= 'f') {
        unit |= c - 'a' + 10;
      } else if (c >= 'A' && c <= 'F') {
        unit |= c - 'A' + 10;
      } else {
        return false;
      }
    }
    return true;
  }

  bool Number(Json& out) {
    const char* start = reinterpret_cast<const char*>(p_);
    const char* end = reinterpret_cast<const char*>(end_);
    const char* q = start;
    const bool negative = q < end && *q == '-';
    if (negative) ++q;
    if (q == end || !IsDigit(*q)) return false;
    if (*q == '0') {
      ++q;
    } else {
      while (q < end && IsDigit(*q)) ++q;
    }
    bool integral = true;
    if (q < end && *q == '.') {
      integral = false;
      ++q;
      if (q == end || !IsDigit(*q)) return false;
      while (q < end && IsDigit(*q)) ++q;
    }
    if (q < end && (*q == 'e' || *q == 'E')) {
      integral = false;
      ++q;
      if (q < end && (*q == '+' || *q == '-')) ++q;
      if (q == end || !IsDigit(*q)) return false;
      while (q < end && IsDigit(*q)) ++q;
    }
    p_ = reinterpret_cast<const unsigned char*>(q);
    if (integral) {
      if (negative) {
        int64_t value = 0;
        if (std::from_chars(start, q, value).ec == std::errc()) {
          out = Json::number_integer_t{value};
          return true;
        }
      } else {
        uint64_t value = 0;
        if (std::from_chars(start, q, value).ec == std::errc()) {
          out = Json::number_unsigned_t{value};
          return true;
        }
      }
    }
    // A number beyond the double range (or so small it underflows) is left
    // to the slow road, which decides what it is.
    double value = 0;
    const auto [rest, error] = std::from_chars(start, q, value);
    if (error != std::errc() || rest != q) return false;
    out = Json::number_float_t{value};
    return true;
  }

  const unsigned char* p_;
  const unsigned char* end_;
  int max_depth_;
};

}  // namespace

Json& JsonMemberIndex::Slot(Json::object_t& members, std::string name) {
  if (members.size() < kWalkBelow) {
    for (auto& member : members) {
      if (member.first == name) return member.second;
    }
  } else {
    if (positions_.empty()) {
      for (std::size_t i = 0; i < members.size(); ++i) positions_.emplace((members.begin() + static_cast<std::ptrdiff_t>(i))->first, i);
    }
    const auto [at, added] = positions_.try_emplace(name, members.size());
    if (!added) return (members.begin() + static_cast<std::ptrdiff_t>(at->second))->second;
  }
  if (members.size() == members.capacity()) GrowJsonMembers(members);
  members.emplace_back(std::move(name), nullptr);
  return members.back().second;
}

std::optional<Json> TryParseJsonDirect(std::string_view text, int max_depth) {
  Json value;
  if (!DirectParser(text, max_depth).Parse(value)) return std::nullopt;
  return value;
}

}  // namespace drov::common

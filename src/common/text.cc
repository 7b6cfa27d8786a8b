#include "common/text.h"

#include <utf8proc.h>

namespace drov::common {
namespace {

constexpr bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Index of the first byte at or after `from` that is not ASCII, or s.size().
size_t SkipAscii(std::string_view s, size_t from) {
  while (from < s.size() && static_cast<unsigned char>(s[from]) < 0x80) ++from;
  return from;
}

}  // namespace

DecodedChar DecodeUtf8At(std::string_view s, size_t offset) {
  DecodedChar c;
  c.offset = offset;
  if (offset >= s.size()) {
    c.offset = s.size();
    return c;
  }
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[offset + i]); };
  const size_t available = s.size() - offset;
  const unsigned char b0 = byte(0);
  if (b0 < 0x80) {
    c.code_point = b0;
    c.length = 1;
    c.valid = true;
    return c;
  }

  // Sequence length and the allowed range of the second byte, which is where
  // overlong forms, surrogates and values above U+10FFFF are excluded.
  size_t needed = 0;
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  char32_t cp = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    needed = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    needed = 3;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    needed = 4;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  }

  c.code_point = kReplacementCharacter;
  c.length = 1;
  c.valid = false;
  if (needed == 0) return c;

  for (size_t i = 1; i < needed; ++i) {
    if (i >= available) return c;  // truncated: the maximal subpart so far
    const unsigned char b = byte(i);
    const bool ok = (i == 1) ? (b >= lo && b <= hi) : IsContinuation(b);
    if (!ok) return c;
    cp = (cp << 6) | (b & 0x3F);
    c.length = i + 1;
  }
  c.code_point = cp;
  c.valid = true;
  return c;
}

std::u32string DecodeUtf8(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (DecodedChar c : Utf8Chars(s)) out.push_back(c.code_point);
  return out;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = kReplacementCharacter;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string EncodeUtf8(char32_t cp) {
  std::string out;
  AppendUtf8(out, cp);
  return out;
}

bool IsValidUtf8(std::string_view s) {
  size_t i = SkipAscii(s, 0);
  while (i < s.size()) {
    DecodedChar c = DecodeUtf8At(s, i);
    if (!c.valid) return false;
    i = SkipAscii(s, i + c.length);
  }
  return true;
}

std::string SanitizeUtf8(std::string_view s) {
  if (IsValidUtf8(s)) return std::string(s);
  std::string out;
  out.reserve(s.size() + 8);
  for (DecodedChar c : Utf8Chars(s)) {
    if (c.valid) {
      out.append(s.substr(c.offset, c.length));
    } else {
      AppendUtf8(out, kReplacementCharacter);
    }
  }
  return out;
}

std::u16string ToUtf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (DecodedChar c : Utf8Chars(s)) {
    char32_t cp = c.code_point;
    if (cp > 0xFFFF) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string FromUtf16(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t u = s[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      u = 0x10000 + ((u - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    AppendUtf8(out, u);  // an unpaired surrogate becomes U+FFFD here
  }
  return out;
}

size_t Utf16Length(std::string_view utf8) {
  size_t units = 0;
  size_t i = 0;
  while (i < utf8.size()) {
    const size_t ascii_end = SkipAscii(utf8, i);
    units += ascii_end - i;
    i = ascii_end;
    if (i >= utf8.size()) break;
    DecodedChar c = DecodeUtf8At(utf8, i);
    units += Utf16Width(c.code_point);
    i += c.length;
  }
  return units;
}

size_t Utf8OffsetOfUtf16(std::string_view s, size_t utf16_offset) {
  size_t units = 0;
  size_t i = 0;
  while (i < s.size() && units < utf16_offset) {
    DecodedChar c = DecodeUtf8At(s, i);
    const size_t width = Utf16Width(c.code_point);
    if (units + width > utf16_offset) return i;  // inside a surrogate pair
    units += width;
    i += c.length;
  }
  return i;
}

size_t Utf16OffsetOfUtf8(std::string_view s, size_t byte_offset) {
  size_t units = 0;
  size_t i = 0;
  while (i < s.size()) {
    DecodedChar c = DecodeUtf8At(s, i);
    if (i + c.length > byte_offset) break;
    units += Utf16Width(c.code_point);
    i += c.length;
  }
  return units;
}

std::string_view TruncateUtf16(std::string_view s, size_t max_units) {
  if (s.size() <= max_units) return s;  // each unit needs at least one byte
  size_t units = 0;
  size_t i = 0;
  while (i < s.size()) {
    DecodedChar c = DecodeUtf8At(s, i);
    const size_t width = Utf16Width(c.code_point);
    if (units + width > max_units) break;
    units += width;
    i += c.length;
  }
  return s.substr(0, i);
}

int CompareOrdinal(std::string_view a, std::string_view b) {
  // UTF-16 order equals code point order except that U+E000..U+FFFF sort
  // after the surrogate pairs of the astral planes.
  const auto key = [](char32_t cp) -> uint32_t {
    return (cp >= 0xE000 && cp <= 0xFFFF) ? cp + 0x100000 : cp;
  };
  size_t i = 0;
  size_t j = 0;
  while (i < a.size() && j < b.size()) {
    const auto ba = static_cast<unsigned char>(a[i]);
    const auto bb = static_cast<unsigned char>(b[j]);
    if (ba < 0x80 && bb < 0x80) {
      if (ba != bb) return ba < bb ? -1 : 1;
      ++i;
      ++j;
      continue;
    }
    DecodedChar ca = DecodeUtf8At(a, i);
    DecodedChar cb = DecodeUtf8At(b, j);
    if (ca.code_point != cb.code_point) return key(ca.code_point) < key(cb.code_point) ? -1 : 1;
    i += ca.length;
    j += cb.length;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  // Equal as text; order distinct invalid byte sequences by their bytes so
  // that the ordering stays consistent with byte equality.
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

bool IsWhiteSpace(char32_t cp) {
  if (cp < 0x100) {
    return cp == 0x20 || (cp >= 0x09 && cp <= 0x0D) || cp == 0x85 || cp == 0xA0;
  }
  if (cp > 0x10FFFF) return false;
  const utf8proc_category_t category = utf8proc_category(static_cast<utf8proc_int32_t>(cp));
  return category == UTF8PROC_CATEGORY_ZS || category == UTF8PROC_CATEGORY_ZL ||
         category == UTF8PROC_CATEGORY_ZP;
}

std::string_view TrimStart(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    DecodedChar c = DecodeUtf8At(s, i);
    if (!IsWhiteSpace(c.code_point)) break;
    i += c.length;
  }
  return s.substr(i);
}

std::string_view TrimEnd(std::string_view s) {
  // Decoding forward keeps the character boundaries identical to every
  // other helper here, even around invalid bytes.
  size_t end = 0;
  size_t i = 0;
  while (i < s.size()) {
    DecodedChar c = DecodeUtf8At(s, i);
    i += c.length;
    if (!IsWhiteSpace(c.code_point)) end = i;
  }
  return s.substr(0, end);
}

std::string_view Trim(std::string_view s) { return TrimEnd(TrimStart(s)); }

bool IsNullOrWhiteSpace(std::string_view s) { return TrimStart(s).empty(); }

std::vector<std::string_view> SplitLines(std::string_view s) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (true) {
    const size_t nl = s.find('\n', start);
    if (nl == std::string_view::npos) {
      lines.push_back(s.substr(start));
      return lines;
    }
    lines.push_back(s.substr(start, nl - start));
    start = nl + 1;
  }
}

namespace {

template <typename Piece>
std::string JoinImpl(const std::vector<Piece>& pieces, std::string_view separator) {
  size_t total = 0;
  for (const auto& p : pieces) total += p.size() + separator.size();
  std::string out;
  out.reserve(total);
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) out.append(separator);
    out.append(pieces[i]);
  }
  return out;
}

}  // namespace

std::string JoinLines(const std::vector<std::string_view>& lines) { return JoinImpl(lines, "\n"); }
std::string JoinLines(const std::vector<std::string>& lines) { return JoinImpl(lines, "\n"); }
std::string Join(const std::vector<std::string_view>& pieces, std::string_view separator) {
  return JoinImpl(pieces, separator);
}
std::string Join(const std::vector<std::string>& pieces, std::string_view separator) {
  return JoinImpl(pieces, separator);
}

char32_t ToUpperInvariant(char32_t cp) {
  if (cp < 0x80) return static_cast<char32_t>(ToUpperAscii(static_cast<char>(cp)));
  // Dotless i has no invariant upper case. U+00DF has no simple upper case in
  // the Unicode data, though utf8proc maps it to U+1E9E.
  if (cp > 0x10FFFF || cp == 0x0131 || cp == 0x00DF) return cp;
  return static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(cp)));
}

char32_t ToLowerInvariant(char32_t cp) {
  if (cp < 0x80) return static_cast<char32_t>(ToLowerAscii(static_cast<char>(cp)));
  if (cp > 0x10FFFF || cp == 0x0130) return cp;  // dotted capital I has no invariant lower case
  return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(cp)));
}

namespace {

template <typename MapChar, typename MapAscii>
std::string MapCase(std::string_view s, MapChar map_char, MapAscii map_ascii) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out.push_back(map_ascii(static_cast<char>(b)));
      ++i;
      continue;
    }
    DecodedChar c = DecodeUtf8At(s, i);
    AppendUtf8(out, map_char(c.code_point));
    i += c.length;
  }
  return out;
}

}  // namespace

std::string ToUpperInvariant(std::string_view s) {
  return MapCase(s, [](char32_t c) { return ToUpperInvariant(c); },
                 [](char c) { return ToUpperAscii(c); });
}

std::string ToLowerInvariant(std::string_view s) {
  return MapCase(s, [](char32_t c) { return ToLowerInvariant(c); },
                 [](char c) { return ToLowerAscii(c); });
}

std::string ToLowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ToLowerAscii(c);
  return out;
}

std::string ToUpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ToUpperAscii(c);
  return out;
}

bool EqualsIgnoreCaseAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ToUpperAscii(a[i]) != ToUpperAscii(b[i])) return false;
  }
  return true;
}

namespace {

// Matches `needle` case-insensitively against `s` starting at byte `pos`.
// Returns the byte offset in `s` just past the match, or npos.
size_t MatchIgnoreCaseAt(std::string_view s, size_t pos, std::string_view needle) {
  size_t i = pos;
  size_t j = 0;
  while (j < needle.size()) {
    if (i >= s.size()) return std::string_view::npos;
    const auto bs = static_cast<unsigned char>(s[i]);
    const auto bn = static_cast<unsigned char>(needle[j]);
    if (bs < 0x80 && bn < 0x80) {
      if (ToUpperAscii(static_cast<char>(bs)) != ToUpperAscii(static_cast<char>(bn))) {
        return std::string_view::npos;
      }
      ++i;
      ++j;
      continue;
    }
    DecodedChar cs = DecodeUtf8At(s, i);
    DecodedChar cn = DecodeUtf8At(needle, j);
    if (ToUpperInvariant(cs.code_point) != ToUpperInvariant(cn.code_point)) {
      return std::string_view::npos;
    }
    i += cs.length;
    j += cn.length;
  }
  return i;
}

}  // namespace

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return MatchIgnoreCaseAt(a, 0, b) == a.size();
}

size_t IndexOfIgnoreCase(std::string_view s, std::string_view needle) {
  size_t i = 0;
  while (true) {
    if (MatchIgnoreCaseAt(s, i, needle) != std::string_view::npos) return i;
    if (i >= s.size()) return std::string_view::npos;
    i += DecodeUtf8At(s, i).length;
  }
}

bool StartsWithIgnoreCase(std::string_view s, std::string_view prefix) {
  return MatchIgnoreCaseAt(s, 0, prefix) != std::string_view::npos;
}

bool EndsWithIgnoreCase(std::string_view s, std::string_view suffix) {
  // Simple case mapping is one code point to one code point, so a match
  // covers as many characters of `s` as `suffix` has.
  size_t suffix_chars = 0;
  for (size_t j = 0; j < suffix.size(); j += DecodeUtf8At(suffix, j).length) ++suffix_chars;
  std::vector<size_t> starts;
  for (size_t i = 0; i < s.size(); i += DecodeUtf8At(s, i).length) starts.push_back(i);
  if (suffix_chars > starts.size()) return false;
  const size_t start = suffix_chars == 0 ? s.size() : starts[starts.size() - suffix_chars];
  return EqualsIgnoreCase(s.substr(start), suffix);
}

bool ContainsIgnoreCase(std::string_view s, std::string_view needle) {
  return IndexOfIgnoreCase(s, needle) != std::string_view::npos;
}

}  // namespace drov::common

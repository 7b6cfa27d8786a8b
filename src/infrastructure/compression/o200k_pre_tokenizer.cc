#include "infrastructure/compression/o200k_pre_tokenizer.h"

namespace drov::infrastructure::compression {

namespace {

constexpr uint32_t kLetterSet = kO200kFirstLetterSet | kO200kLowerLetterSet;

}  // namespace

// Decodes one multi-byte sequence with the validity rules of the WHATWG UTF-8
// decoder (no overlong forms, surrogates or values above U+10FFFF).
O200kPreTokenizer::Char O200kPreTokenizer::DecodeMultiByte(size_t i) {
  const uint8_t b0 = s_[i];
  if (b0 >= 0xc2 && b0 <= 0xf4) {
    const size_t extra = b0 < 0xe0 ? 1 : b0 < 0xf0 ? 2 : 3;
    uint8_t lower = 0x80;
    uint8_t upper = 0xbf;
    if (b0 == 0xe0) lower = 0xa0;
    if (b0 == 0xed) upper = 0x9f;
    if (b0 == 0xf0) lower = 0x90;
    if (b0 == 0xf4) upper = 0x8f;
    if (i + extra < n_ && s_[i + 1] >= lower && s_[i + 1] <= upper) {
      char32_t cp = b0 & (0x7f >> (extra + 1));
      bool ok = true;
      for (size_t k = 1; k <= extra; ++k) {
        const uint8_t b = s_[i + k];
        if ((b & 0xc0) != 0x80) {
          ok = false;
          break;
        }
        cp = (cp << 6) | (b & 0x3f);
      }
      if (ok) return {O200kClassOf(cp), static_cast<uint8_t>(extra + 1)};
    }
  }
  invalid_ = true;
  return {kO200kOther, 1};
}

size_t O200kPreTokenizer::PieceEnd(size_t i) {
  const Char c0 = At(i);
  if (In(c0, kLetterSet | kO200kPrefixSet)) {
    size_t r = kNoMatch;
    // First alternative: a backtracking engine tries the optional prefix
    // taken, then not taken, before it moves on to the second alternative.
    if (In(c0, kO200kPrefixSet)) r = MatchLowerEnding(i + c0.len);
    if (r == kNoMatch) r = MatchLowerEnding(i);
    if (r == kNoMatch) r = MatchUpperFirst(i, c0);
    if (r != kNoMatch) return r;
  }
  if (c0.cls == kO200kNumber) return MatchNumbers(i);
  const size_t r = MatchPunctuation(i, c0);
  if (r != kNoMatch) return r;
  // Every class but white space is taken above; the guard only keeps a
  // broken class table from stalling the caller.
  const size_t end = MatchWhiteSpace(i);
  return end > i ? end : i + 1;
}

// [\p{Lu}\p{Lt}\p{Lm}\p{Lo}\p{M}]*[\p{Ll}\p{Lm}\p{Lo}\p{M}]+(contraction)? at p.
// The greedy first run is given back one character at a time until the second
// run can start; Lm, Lo and M belong to both sets, so the fallback point is
// the last such character of the first run.
size_t O200kPreTokenizer::MatchLowerEnding(size_t p) {
  size_t q = p;
  size_t last_in_both = kNoMatch;
  Char c;
  while (In(c = At(q), kO200kFirstLetterSet)) {
    if (In(c, kO200kLowerLetterSet)) last_in_both = q;
    q += c.len;
  }
  size_t r;
  if (In(c, kO200kLowerLetterSet)) {
    r = q;
  } else if (last_in_both != kNoMatch) {
    r = last_in_both;
  } else {
    return kNoMatch;
  }
  while (In(c = At(r), kO200kLowerLetterSet)) r += c.len;
  return SkipContraction(r);
}

// [^\r\n\p{L}\p{N}]?[\p{Lu}\p{Lt}\p{Lm}\p{Lo}\p{M}]+[\p{Ll}\p{Lm}\p{Lo}\p{M}]*(contraction)?
size_t O200kPreTokenizer::MatchUpperFirst(size_t i, Char c0) {
  size_t p;
  if (In(c0, kO200kPrefixSet) && In(At(i + c0.len), kO200kFirstLetterSet)) {
    p = i + c0.len;
  } else if (In(c0, kO200kFirstLetterSet)) {
    p = i;
  } else {
    return kNoMatch;
  }
  Char c;
  while (In(c = At(p), kO200kFirstLetterSet)) p += c.len;
  while (In(c = At(p), kO200kLowerLetterSet)) p += c.len;
  return SkipContraction(p);
}

// \p{N}{1,3}; the caller has seen a number at i.
size_t O200kPreTokenizer::MatchNumbers(size_t i) {
  Char c;
  for (int k = 0; k < 3 && (c = At(i)).cls == kO200kNumber; ++k) i += c.len;
  return i;
}

// ' '?[^\s\p{L}\p{N}]+[\r\n/]*
size_t O200kPreTokenizer::MatchPunctuation(size_t i, Char c0) {
  size_t p;
  if (s_[i] == ' ' && In(At(i + 1), kO200kPunctuationSet)) {
    p = i + 1;
  } else if (In(c0, kO200kPunctuationSet)) {
    p = i;
  } else {
    return kNoMatch;
  }
  Char c;
  while (In(c = At(p), kO200kPunctuationSet)) p += c.len;
  while (p < n_ && (s_[p] == '\r' || s_[p] == '\n' || s_[p] == '/')) ++p;
  return p;
}

// \s*[\r\n]+ | \s+(?!\S) | \s+ over the run of white space at i:
// up to the last line break of the run when it has one; otherwise the whole
// run at the end of the text, all but its last character when it is longer
// than one (that character then prefixes the next word), or the single
// character.
size_t O200kPreTokenizer::MatchWhiteSpace(size_t i) {
  size_t q = i;
  size_t last_start = i;
  size_t after_newline = kNoMatch;
  Char c;
  while (In(c = At(q), kO200kWhiteSpaceSet)) {
    last_start = q;
    q += c.len;
    if (c.cls == kO200kNewline) after_newline = q;
  }
  if (after_newline != kNoMatch) return after_newline;
  if (q >= n_) return q;
  if (last_start > i) return last_start;
  return q;
}

// ('s|'S|'t|'T|'re|'rE|'Re|'RE|'ve|'vE|'Ve|'VE|'m|'M|'ll|'lL|'Ll|'LL|'d|'D)?
size_t O200kPreTokenizer::SkipContraction(size_t r) const {
  if (r + 1 >= n_ || s_[r] != '\'') return r;
  switch (s_[r + 1]) {
    case 's': case 'S': case 't': case 'T': case 'm': case 'M': case 'd': case 'D':
      return r + 2;
    case 'r': case 'R': case 'v': case 'V':
      return r + 2 < n_ && (s_[r + 2] | 0x20) == 'e' ? r + 3 : r;
    case 'l': case 'L':
      return r + 2 < n_ && (s_[r + 2] | 0x20) == 'l' ? r + 3 : r;
    default:
      return r;
  }
}

}  // namespace drov::infrastructure::compression

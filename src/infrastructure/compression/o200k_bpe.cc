#include "infrastructure/compression/o200k_bpe.h"

#include <algorithm>
#include <string>
#include <vector>

#include "common/text.h"
#include "infrastructure/compression/o200k_pre_tokenizer.h"

namespace drov::infrastructure::compression {

namespace {

constexpr uint32_t kNoRank = O200kVocabulary::kNoRank;

// Pieces up to this length merge with the quadratic scan over a stack array,
// which beats a heap for the short pieces of ordinary text; longer ones (runs
// of letters, symbols or spaces without a break) take the heap so that a
// megabyte-long piece stays O(n log n).
constexpr size_t kShortPieceLimit = 256;

/// One candidate merge of the long-piece algorithm: the pair of adjacent
/// parts [start, end) and its rank.
struct PairCandidate {
  uint32_t rank;
  uint32_t start;
  uint32_t end;
};

// Min-heap order on (rank, start): the lowest rank first, the leftmost pair
// among equal ranks, as the reference merge loop picks them.
bool LaterCandidate(const PairCandidate& a, const PairCandidate& b) {
  return a.rank != b.rank ? a.rank > b.rank : a.start > b.start;
}

/// Per-thread buffers of the long-piece algorithm, kept between calls so
/// long pieces do not allocate every time.
struct LongPieceScratch {
  std::vector<uint32_t> next;  // start of the following part; 0 marks a merged-away part
  std::vector<uint32_t> prev;  // start of the preceding part
  std::vector<PairCandidate> heap;
};

}  // namespace

// Special-token spellings get no special treatment here: nothing looks for
// them, so "<|endoftext|>" is split and merged like any other text.
size_t O200kBpe::CountTokens(std::string_view text) const {
  bool invalid = false;
  const size_t count = CountValidUtf8(text, &invalid);
  if (!invalid) return count;
  const std::string clean = common::SanitizeUtf8(text);
  return CountValidUtf8(clean, &invalid);
}

size_t O200kBpe::CountValidUtf8(std::string_view text, bool* invalid) const {
  O200kPreTokenizer splitter(text);
  size_t count = 0;
  std::string_view piece;
  while (splitter.Next(&piece)) {
    if (splitter.SawInvalidUtf8()) {
      *invalid = true;
      return 0;
    }
    count += CountPiece(reinterpret_cast<const uint8_t*>(piece.data()), piece.size());
  }
  return count;
}

size_t O200kBpe::CountPiece(const uint8_t* piece, size_t length) const {
  if (length == 1) return 1;  // every byte is a token
  // A piece that is a token stays whole without merging, as in the reference
  // encoder (merging would not always arrive at the same single token).
  if (vocabulary_.Rank(piece, length) != kNoRank) return 1;
  return length <= kShortPieceLimit ? MergeShortPiece(piece, length)
                                    : MergeLongPiece(piece, length);
}

// The reference merge loop: parts[k] is a part's start and the rank of the
// pair it forms with the next part. Each round merges the lowest-ranked pair
// (the leftmost on ties) and re-ranks its two neighbours' pairs.
size_t O200kBpe::MergeShortPiece(const uint8_t* piece, size_t length) const {
  struct Part {
    uint32_t start;
    uint32_t rank;
  };
  Part parts[kShortPieceLimit + 1];
  size_t count = length + 1;  // the last entry marks the end of the piece
  for (size_t k = 0; k + 1 < length; ++k) {
    parts[k] = {static_cast<uint32_t>(k), vocabulary_.Rank(piece + k, 2)};
  }
  parts[length - 1] = {static_cast<uint32_t>(length - 1), kNoRank};
  parts[length] = {static_cast<uint32_t>(length), kNoRank};

  // Rank of the pair formed by parts k and k + 1 once k + 1 has absorbed
  // k + 2, i.e. of the bytes from part k to part k + 3.
  auto rank_after_merge = [&](size_t k) {
    if (k + 3 >= count) return kNoRank;
    return vocabulary_.Rank(piece + parts[k].start, parts[k + 3].start - parts[k].start);
  };

  for (;;) {
    uint32_t min_rank = kNoRank;
    size_t min_k = 0;
    for (size_t k = 0; k + 1 < count; ++k) {
      if (parts[k].rank < min_rank) {
        min_rank = parts[k].rank;
        min_k = k;
      }
    }
    if (min_rank == kNoRank) break;
    if (min_k > 0) parts[min_k - 1].rank = rank_after_merge(min_k - 1);
    parts[min_k].rank = rank_after_merge(min_k);
    std::copy(parts + min_k + 2, parts + count, parts + min_k + 1);
    --count;
  }
  return count - 1;
}

// The same merges driven by a heap of candidate pairs over a linked list of
// parts. A candidate is stale once either of its parts has grown; since a
// pair's rank depends only on its bytes, a candidate whose start and end
// still delimit two adjacent parts is current.
size_t O200kBpe::MergeLongPiece(const uint8_t* piece, size_t length) const {
  thread_local LongPieceScratch scratch;
  const auto n = static_cast<uint32_t>(length);
  std::vector<uint32_t>& next = scratch.next;
  std::vector<uint32_t>& prev = scratch.prev;
  std::vector<PairCandidate>& heap = scratch.heap;
  next.resize(n);
  prev.resize(n);
  heap.clear();
  for (uint32_t k = 0; k < n; ++k) {
    next[k] = k + 1;
    prev[k] = k - 1;  // unused for k == 0
  }
  for (uint32_t k = 0; k + 1 < n; ++k) {
    const uint32_t rank = vocabulary_.Rank(piece + k, 2);
    if (rank != kNoRank) heap.push_back({rank, k, k + 2});
  }
  std::make_heap(heap.begin(), heap.end(), LaterCandidate);

  size_t merges = 0;
  while (!heap.empty()) {
    std::pop_heap(heap.begin(), heap.end(), LaterCandidate);
    const PairCandidate c = heap.back();
    heap.pop_back();
    const uint32_t mid = next[c.start];
    if (mid == 0 || mid >= n || next[mid] != c.end) continue;

    next[c.start] = c.end;
    if (c.end < n) prev[c.end] = c.start;
    next[mid] = 0;
    ++merges;

    if (c.start > 0) {
      const uint32_t left = prev[c.start];
      const uint32_t rank = vocabulary_.Rank(piece + left, c.end - left);
      if (rank != kNoRank) {
        heap.push_back({rank, left, c.end});
        std::push_heap(heap.begin(), heap.end(), LaterCandidate);
      }
    }
    if (c.end < n) {
      const uint32_t right_end = next[c.end];
      const uint32_t rank = vocabulary_.Rank(piece + c.start, right_end - c.start);
      if (rank != kNoRank) {
        heap.push_back({rank, c.start, right_end});
        std::push_heap(heap.begin(), heap.end(), LaterCandidate);
      }
    }
  }
  return length - merges;
}

}  // namespace drov::infrastructure::compression

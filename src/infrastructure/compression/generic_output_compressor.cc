#include "infrastructure/compression/generic_output_compressor.h"

#include <utility>

#include "common/text.h"
#include "infrastructure/reducers/reducer_text.h"

namespace drov::infrastructure::compression {
namespace {

using domain::runner::CommandInvocation;
using domain::runner::CommandOutput;
using domain::runner::CompressionOptions;
using domain::runner::CompressionResult;

/// The UTF-16 length of a stage's result. Stages mostly return their input
/// unchanged, which has the length already known.
size_t LengthOf(const std::string& result, std::string_view input, size_t input_length) {
  if (result == input) return input_length;
  return common::Utf16Length(result);
}

}  // namespace

GenericOutputCompressor::GenericOutputCompressor(
    std::vector<const application::ports::ICompressionStage*> stages,
    const stages::TruncationStage& truncation,
    const application::ports::ITokenCounter& token_counter)
    : stages_(std::move(stages)), truncation_(truncation), token_counter_(token_counter) {}

const std::string& GenericOutputCompressor::Id() const {
  static const std::string kId = "generic";
  return kId;
}

bool GenericOutputCompressor::CanHandle(const CommandInvocation&) const { return true; }

CompressionResult GenericOutputCompressor::Compress(const CommandInvocation&,
                                                    const CommandOutput& output,
                                                    const CompressionOptions&) const {
  std::string text = reducers::CombinedOutputText(output);
  const int original_tokens = token_counter_.EstimateTokens(text);
  size_t length = common::Utf16Length(text);
  std::vector<std::string> applied;
  applied.reserve(stages_.size() + 1);

  for (const application::ports::ICompressionStage* stage : stages_) {
    std::string result = stage->Apply(text);
    const size_t result_length = LengthOf(result, text, length);
    if (result_length > length) continue;
    text = std::move(result);
    length = result_length;
    applied.push_back(stage->Id());
  }

  stages::TruncationOutcome truncated = truncation_.Truncate(text);
  if (LengthOf(truncated.text, text, length) <= length) {
    text = std::move(truncated.text);
    applied.push_back(truncation_.Id());
  }

  const int compressed_tokens = token_counter_.EstimateTokens(text);
  return CompressionResult::From(std::move(text), original_tokens, compressed_tokens, Id(),
                                 std::move(applied), truncated.was_truncated);
}

}  // namespace drov::infrastructure::compression

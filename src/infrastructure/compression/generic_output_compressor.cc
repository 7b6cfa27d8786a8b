#include "infrastructure/compression/generic_output_compressor.h"

#include <utility>

#include "common/text.h"
#include "domain/runner/file_content_command.h"

namespace drov::infrastructure::compression {
namespace {

using domain::runner::CommandInvocation;
using domain::runner::CommandOutput;
using domain::runner::CompressionOptions;
using domain::runner::CompressionResult;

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

CompressionResult GenericOutputCompressor::Compress(const CommandInvocation& invocation,
                                                    const CommandOutput& output,
                                                    const CompressionOptions&) const {
  // Standard output alone is read where it lies: a large output is not
  // copied before a stage has anything to change.
  std::string combined;
  if (!output.stderr_text.empty()) combined = output.CombinedText();
  const std::string_view input = output.stderr_text.empty()
                                     ? std::string_view(output.stdout_text)
                                     : std::string_view(combined);
  const int original_tokens = token_counter_.EstimateTokens(input);
  std::vector<std::string> applied;

  if (domain::runner::PrintsFileContent(invocation)) {
    // A file's content is the agent's data: nothing goes for its shape, and
    // a long one is cut only to its head and tail.
    stages::TruncationOutcome truncated = truncation_.TruncateContent(input);
    if (!truncated.was_truncated) {  // its text is the input, copied already
      return CompressionResult::From(std::move(truncated.text), original_tokens, original_tokens,
                                     Id(), {}, false);
    }
    applied.push_back(truncation_.Id());
    const int compressed_tokens = token_counter_.EstimateTokens(truncated.text);
    return CompressionResult::From(std::move(truncated.text), original_tokens, compressed_tokens,
                                   Id(), std::move(applied), true);
  }

  std::string text;
  std::string_view current = input;
  size_t length = common::Utf16Length(current);
  applied.reserve(stages_.size() + 1);
  for (const application::ports::ICompressionStage* stage : stages_) {
    std::optional<std::string> result = stage->ApplyIfChanged(current);
    if (!result) {  // unchanged: adopted, and nothing copied
      applied.push_back(stage->Id());
      continue;
    }
    const size_t result_length = common::Utf16Length(*result);
    if (result_length > length) continue;
    applied.push_back(stage->Id());
    length = result_length;
    text = std::move(*result);
    current = text;
    combined = std::string();  // the stages work on their own copy from now on
  }

  // A text that was not cut comes back as it went in.
  stages::TruncationOutcome truncated = truncation_.Truncate(current);
  if (!truncated.was_truncated || common::Utf16Length(truncated.text) <= length) {
    text = std::move(truncated.text);
    current = text;
    applied.push_back(truncation_.Id());
  }
  if (current.data() != text.data()) text = std::string(current);

  const int compressed_tokens = token_counter_.EstimateTokens(text);
  return CompressionResult::From(std::move(text), original_tokens, compressed_tokens, Id(),
                                 std::move(applied), truncated.was_truncated);
}

}  // namespace drov::infrastructure::compression

#include "application/services/mcp_response_compression_service.h"

#include <nlohmann/json.hpp>

#include "common/json_parse.h"
#include "common/json_writer.h"
#include "common/text.h"
#include "domain/mcp/media_block_line.h"

namespace drov::application::services {

using domain::mcp::CompressionHint;
using domain::mcp::McpResult;
using nlohmann::ordered_json;

namespace {

/// The value of `text`; discarded when it is no JSON or nests deeper than an
/// MCP value may (the writer below walks it recursively).
ordered_json ParseBounded(std::string_view text) {
  try {
    return common::ParseJsonStrict(text, common::kProtocolJsonMaxDepth);
  } catch (const common::JsonParseError&) {
    return ordered_json(ordered_json::value_t::discarded);
  }
}

}  // namespace

McpResult McpResponseCompressionService::Compress(McpResult result, std::optional<CompressionHint> hint) const {
  if (result.is_error || hint == CompressionHint::kRaw) return result;
  // The dispatcher's text is replaced: let it go before the new one is made.
  std::string().swap(result.compressed_response);
  result.compressed_response = hint == CompressionHint::kStructured
                                   ? CompactJson(result.raw_response.raw_json)
                                   : ExtractAndNormaliseText(result.raw_response.raw_json);
  return result;
}

std::string McpResponseCompressionService::CompactJson(std::string_view text) {
  ordered_json value = ParseBounded(text);
  if (value.is_discarded()) return ExtractAndNormaliseText(text);
  if (value.is_null()) return std::string(text);
  try {
    return common::ToJson(value, common::JsonStyle{false, common::JsonEscaping::kRelaxed});
  } catch (const std::exception&) {
    return ExtractAndNormaliseText(text);
  }
}

namespace {

/// NormaliseWhitespace, built piece by piece: adding texts one after the
/// other is normalising them joined by LF, without the joined copy.
class NormalisedLines {
 public:
  explicit NormalisedLines(size_t capacity) { out_.reserve(capacity); }

  void Add(std::string_view text) {
    for (;;) {
      const size_t end = text.find('\n');
      const std::string_view kept = common::TrimEnd(text.substr(0, end));
      if (!kept.empty()) {
        if (!out_.empty()) out_ += '\n';
        out_ += kept;
      }
      if (end == std::string_view::npos) return;
      text.remove_prefix(end + 1);
    }
  }

  /// The text, trimmed at its start too (each line's end already is).
  std::string Take() && {
    out_.erase(0, out_.size() - common::TrimStart(out_).size());
    return std::move(out_);
  }

 private:
  std::string out_;
};

}  // namespace

std::string McpResponseCompressionService::ExtractAndNormaliseText(std::string_view text) {
  ordered_json value = ParseBounded(text);
  if (!value.is_array()) return NormaliseWhitespace(text);
  NormalisedLines lines(text.size());
  for (const auto& element : value) {
    if (!element.is_object()) continue;
    auto type = element.find("type");
    if (type == element.end() || type->is_null()) continue;
    if (!type->is_string()) return NormaliseWhitespace(text);
    const std::string& kind = type->get_ref<const std::string&>();
    if (kind == "text") {
      auto block_text = element.find("text");
      if (block_text != element.end() && !block_text->is_null()) {
        if (!block_text->is_string()) return NormaliseWhitespace(text);
        lines.Add(block_text->get_ref<const std::string&>());
      }
    } else if (kind == "image" || kind == "audio") {
      // The bytes are no text, but the reader should know they are there.
      auto member = [&](const char* name) {
        auto it = element.find(name);
        return it != element.end() && it->is_string() ? std::string_view(it->get_ref<const std::string&>())
                                                      : std::string_view();
      };
      lines.Add(domain::mcp::MediaBlockLine(kind, member("mimeType"), member("data")));
    } else {
      // A resource or resource link has no text of its own: its fields are
      // the answer, so they are kept as one line of JSON.
      lines.Add(common::ToJson(element, common::JsonStyle{false, common::JsonEscaping::kRelaxed}));
    }
  }
  std::string normalised = std::move(lines).Take();
  if (!normalised.empty()) return normalised;
  return NormaliseWhitespace(text);
}

std::string McpResponseCompressionService::NormaliseWhitespace(std::string_view text) {
  NormalisedLines lines(text.size());
  lines.Add(text);
  return std::move(lines).Take();
}

}  // namespace drov::application::services

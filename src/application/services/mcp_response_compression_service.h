#ifndef DROV_APPLICATION_SERVICES_MCP_RESPONSE_COMPRESSION_SERVICE_H_
#define DROV_APPLICATION_SERVICES_MCP_RESPONSE_COMPRESSION_SERVICE_H_

#include <optional>
#include <string>
#include <string_view>

#include "domain/mcp/proxy_records.h"

namespace drov::application::services {

/// Turns a successful upstream answer into the text an agent or user sees,
/// as the compression hint asks: Raw keeps the dispatcher's text,
/// Structured writes the raw content blocks compactly, Summary (and no
/// hint) keeps the text blocks (resources as JSON, images and audio as a
/// line that names them) one per line without blank lines and trailing
/// spaces. Failed results pass unchanged. Stateless; never throws for bad
/// JSON (it falls back to normalising the raw text). Works in place: a large
/// answer is held as the raw response and one text, never more.
class McpResponseCompressionService {
 public:
  domain::mcp::McpResult Compress(domain::mcp::McpResult result,
                                  std::optional<domain::mcp::CompressionHint> hint) const;

  /// The JSON value without insignificant white space; the JSON literal
  /// null stays as given; text that is no JSON is normalised instead.
  static std::string CompactJson(std::string_view text);
  /// The text blocks of a content-block array joined by LF and normalised,
  /// an image or audio block taking part as the line that names it
  /// (domain::mcp::MediaBlockLine) and a block of any other kind (a
  /// resource) as one line of compact JSON; the whole text normalised when
  /// nothing non-blank is left or the text is no such array.
  static std::string ExtractAndNormaliseText(std::string_view text);
  /// Lines split at LF, trailing white space of each removed, empty lines
  /// dropped, joined by LF and trimmed.
  static std::string NormaliseWhitespace(std::string_view text);
};

}  // namespace drov::application::services

#endif  // DROV_APPLICATION_SERVICES_MCP_RESPONSE_COMPRESSION_SERVICE_H_

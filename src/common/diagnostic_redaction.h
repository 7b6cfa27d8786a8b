#ifndef DROV_COMMON_DIAGNOSTIC_REDACTION_H_
#define DROV_COMMON_DIAGNOSTIC_REDACTION_H_

// Secrets resolved while a command runs must not reach a log entry or an
// error line, even through a message that quotes a server's answer. The
// process's secret registry installs itself here when it is built; the
// logger, the "Unhandled exception: " report and the mcp commands' error
// lines pass their text through RedactDiagnostic.

#include <string>
#include <string_view>

namespace drov::common {

/// Something that blots secrets out of a text. Must be safe to call from any
/// thread and must not log.
class ITextRedactor {
 public:
  virtual ~ITextRedactor() = default;
  virtual std::string Redact(std::string_view text) const = 0;
  /// Whether Redact would change `text`; copies nothing.
  virtual bool HoldsSecret(std::string_view text) const = 0;
};

/// Installs the process's redactor (null removes it). The redactor must stay
/// alive until it is removed again.
void SetDiagnosticRedactor(const ITextRedactor* redactor);

/// `text` through the installed redactor; unchanged when none is installed.
std::string RedactDiagnostic(std::string_view text);

/// The same in place, for texts that may be large (a tool's answer): the
/// text is rewritten only when it holds a secret.
void RedactDiagnosticInPlace(std::string& text);

/// The same without a copy when there is nothing to redact: a view of
/// `text`, or of `storage` holding the redacted copy.
std::string_view RedactDiagnosticView(std::string_view text, std::string& storage);

}  // namespace drov::common

#endif  // DROV_COMMON_DIAGNOSTIC_REDACTION_H_

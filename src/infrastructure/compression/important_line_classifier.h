#ifndef DROV_INFRASTRUCTURE_COMPRESSION_IMPORTANT_LINE_CLASSIFIER_H_
#define DROV_INFRASTRUCTURE_COMPRESSION_IMPORTANT_LINE_CLASSIFIER_H_

#include <cstdint>
#include <string_view>

namespace drov::infrastructure::compression {

/// What a diagnostic line reports, as far as its start tells.
enum class DiagnosticKind : std::uint8_t {
  kNone,
  /// A severity of error or worse: error, fatal, panic, critical, fail(ed),
  /// an exception name, a traceback, a TAP "not ok", an HTTP 4xx/5xx status.
  kError,
  /// warn, warning.
  kWarning,
  /// A source location ("src/app.ts:3:7", "Cart.cs(12,5)", a Python frame's
  /// `File "x.py", line 4`) with no severity before it.
  kLocation,
};

/// Tells the lines that truncation must not cut away: a line is important when
/// it holds, anywhere, one of the words error, failed, exception, warning,
/// warn, fatal or panic (any letter case, whole words), a file diagnostic
/// position such as "main.go:12:", an HTTP error status (400 to 599 after
/// "HTTP/x.y", after a status or code key, or before its reason phrase), the
/// word "Warning", a compiler or analyser id such as CS0246 or TS2304, a
/// Python traceback header or frame location, an exception type name such as
/// ValueError, or a failed TAP test ("not ok"). Stateless; safe for
/// concurrent calls.
class ImportantLineClassifier {
 public:
  /// `line` is one line without its line feed.
  bool IsImportant(std::string_view line) const;

  /// Whether `line` is a diagnostic by its start, and of which kind: after
  /// white space, up to three timestamp words ("2024-05-01", "12:00:01.5",
  /// "[12:00:01]") and a bracket or a run of marks ("--- FAIL:", "*** "),
  /// comes a severity word in any letter case ("ERROR", "[warn]",
  /// "fatal:"), also after a program's name and colon
  /// ("gcc: error:", "make[1]: ***") or "npm "; or an exception's name
  /// ("ValueError:", "java.io.IOException"), "Caused by:", "Traceback (",
  /// "not ok", "HTTP/1.1 503"; or a source location, also after "at ". A
  /// word somewhere in the middle of a line ("raise PermissionError(...)",
  /// "retrying after error") does not count. Cheap: no regular expression.
  DiagnosticKind DiagnosticKindOf(std::string_view line) const;
};

}  // namespace drov::infrastructure::compression

#endif  // DROV_INFRASTRUCTURE_COMPRESSION_IMPORTANT_LINE_CLASSIFIER_H_

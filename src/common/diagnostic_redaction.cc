#include "common/diagnostic_redaction.h"

#include <atomic>

namespace drov::common {
namespace {

// Constant-initialised: no start-up work.
std::atomic<const ITextRedactor*> installed{nullptr};

}  // namespace

void SetDiagnosticRedactor(const ITextRedactor* redactor) { installed.store(redactor, std::memory_order_release); }

std::string RedactDiagnostic(std::string_view text) {
  const ITextRedactor* redactor = installed.load(std::memory_order_acquire);
  return redactor == nullptr ? std::string(text) : redactor->Redact(text);
}

void RedactDiagnosticInPlace(std::string& text) {
  const ITextRedactor* redactor = installed.load(std::memory_order_acquire);
  if (redactor != nullptr && redactor->HoldsSecret(text)) text = redactor->Redact(text);
}

std::string_view RedactDiagnosticView(std::string_view text, std::string& storage) {
  const ITextRedactor* redactor = installed.load(std::memory_order_acquire);
  if (redactor == nullptr || !redactor->HoldsSecret(text)) return text;
  storage = redactor->Redact(text);
  return storage;
}

}  // namespace drov::common

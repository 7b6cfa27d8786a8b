#include "infrastructure/compression/important_line_classifier.h"

#include "common/regex.h"

namespace drov::infrastructure::compression {
namespace {

using common::LazyRegex;
using common::RegexOptions;

// Tried in this order; the first that finds anything decides.
constinit const LazyRegex kErrorKeywords("\\b(error|failed|exception|warning|fatal|panic)\\b",
                                         RegexOptions::IgnoreCase);
constinit const LazyRegex kFileDiagnostic("\\w+\\.\\w+:\\d+:");
constinit const LazyRegex kHttpErrorCode("\\b[45]\\d{2}\\b");
constinit const LazyRegex kK8sWarning("\\bWarning\\b");
constinit const LazyRegex kCompilerDiagnosticId("\\b[A-Z]{2,4}\\d{3,5}\\b");

}  // namespace

bool ImportantLineClassifier::IsImportant(std::string_view line) const {
  return kErrorKeywords->IsMatch(line) || kFileDiagnostic->IsMatch(line) ||
         kHttpErrorCode->IsMatch(line) || kK8sWarning->IsMatch(line) ||
         kCompilerDiagnosticId->IsMatch(line);
}

}  // namespace drov::infrastructure::compression

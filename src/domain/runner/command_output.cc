#include "domain/runner/command_output.h"

namespace drov::domain::runner {

std::string CommandOutput::CombinedText() const {
  if (stderr_text.empty()) return stdout_text;
  if (stdout_text.empty()) return stderr_text;
  std::string text;
  text.reserve(stdout_text.size() + 1 + stderr_text.size());
  text += stdout_text;
  if (stdout_text.back() != '\n') text += '\n';
  text += stderr_text;
  return text;
}

}  // namespace drov::domain::runner

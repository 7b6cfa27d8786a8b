#include "infrastructure/compression/stages/blank_line_collapse_stage.h"

#include "common/regex.h"

namespace drov::infrastructure::compression::stages {
namespace {

constinit const common::LazyRegex kMultipleBlankLines("(\\r?\\n){3,}");

}  // namespace

const std::string& BlankLineCollapseStage::Id() const {
  static const std::string kId = "collapse-blank-lines";
  return kId;
}

std::string BlankLineCollapseStage::Apply(std::string_view text) const {
  return kMultipleBlankLines->Replace(text, "\n\n");
}

}  // namespace drov::infrastructure::compression::stages

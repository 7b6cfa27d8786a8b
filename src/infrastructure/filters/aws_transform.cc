#include "infrastructure/filters/aws_transform.h"

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <vector>

#include "common/text.h"
#include "infrastructure/filters/transform_helpers.h"

namespace drov::infrastructure::filters::transforms {
namespace {

using Json = nlohmann::json;

constexpr std::size_t kMaxMembers = 20;

// Walks the document as events rather than building it: the summary needs
// only the root's members in document order (duplicates included) and the
// text of numbers as written, which a parsed tree no longer has.
class SummaryBuilder : public nlohmann::json_sax<Json> {
 public:
  bool RootWasObject() const { return root_was_object_; }
  const std::vector<std::string>& Entries() const { return entries_; }

  bool null() override {
    return Scalar([&] { return name_; });
  }
  bool boolean(bool value) override {
    return Scalar([&] { return name_ + ": " + (value ? "True" : "False"); });
  }
  bool number_integer(number_integer_t value) override {
    return Scalar([&] { return name_ + ": " + std::to_string(value); });
  }
  bool number_unsigned(number_unsigned_t value) override {
    return Scalar([&] { return name_ + ": " + std::to_string(value); });
  }
  bool number_float(number_float_t, const string_t& text) override {
    return Scalar([&] { return name_ + ": " + text; });
  }
  bool string(string_t& value) override {
    return Scalar([&] { return name_ + ": \"" + value + "\""; });
  }
  bool binary(binary_t&) override {
    return Scalar([&] { return name_; });
  }

  bool start_object(std::size_t) override {
    if (depth_ == 0) root_was_object_ = true;
    OpenContainer("{...}");
    return true;
  }
  bool end_object() override {
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override {
    if (depth_ == 1) array_elements_ = 0;
    OpenContainer("");
    return true;
  }
  bool end_array() override {
    if (depth_ == 2 && counting_array_) {
      std::string entry = name_ + ": [";
      entry += std::to_string(array_elements_);
      entry += " items]";
      entries_.push_back(std::move(entry));
      counting_array_ = false;
    }
    --depth_;
    return true;
  }
  bool key(string_t& name) override {
    if (depth_ == 1) name_ = name;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  // A value at depth 1 is a member of the root; at depth 2 inside a member
  // array it is one more element of that array.
  template <typename MakeEntry>
  bool Scalar(MakeEntry make_entry) {
    if (depth_ == 1 && Recording()) entries_.push_back(make_entry());
    if (depth_ == 2 && counting_array_) ++array_elements_;
    return true;
  }

  void OpenContainer(std::string_view object_marker) {
    if (depth_ == 2 && counting_array_) ++array_elements_;
    if (depth_ == 1 && Recording()) {
      if (object_marker.empty()) {
        counting_array_ = true;
      } else {
        entries_.push_back(name_ + ": " + std::string(object_marker));
      }
    }
    ++depth_;
  }

  bool Recording() const { return entries_.size() < kMaxMembers; }

  int depth_ = 0;
  bool root_was_object_ = false;
  std::string name_;
  bool counting_array_ = false;
  std::int64_t array_elements_ = 0;
  std::vector<std::string> entries_;
};

}  // namespace

std::optional<std::string> TryJsonSummary(std::string_view text) {
  SummaryBuilder builder;
  const bool parsed = Json::sax_parse(text.begin(), text.end(), &builder,
                                      nlohmann::detail::input_format_t::json, /*strict=*/true,
                                      /*ignore_comments=*/false);
  if (!parsed || !builder.RootWasObject() || builder.Entries().empty()) return std::nullopt;
  return "JSON: {" + common::Join(builder.Entries(), ", ") + "}";
}

std::string Aws(std::string_view text) {
  const std::string_view trimmed = common::Trim(text);
  if (trimmed.empty()) return "ok";
  if (auto summary = TryJsonSummary(trimmed)) return std::move(*summary);
  return CompactLines(trimmed, 15);
}

}  // namespace drov::infrastructure::filters::transforms

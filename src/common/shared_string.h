#ifndef DROV_COMMON_SHARED_STRING_H_
#define DROV_COMMON_SHARED_STRING_H_

#include <compare>
#include <cstddef>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace drov::common {

/// An immutable text whose copies share one buffer, for a value repeated in
/// many records: a file's path in each of its facts, a provider's name and
/// versions in each fact's provenance. A file can give hundreds of thousands
/// of facts, and a copy of such a text costs a reference count here instead
/// of an allocation. Reads as a `const std::string&`; assigning another text
/// replaces the buffer and never changes one that is shared.
class SharedString {
 public:
  SharedString() = default;
  SharedString(std::string text)  // NOLINT: stands in for a std::string member
      : text_(text.empty() ? nullptr : std::make_shared<const std::string>(std::move(text))) {}
  SharedString(std::string_view text) : SharedString(std::string(text)) {}  // NOLINT
  SharedString(const char* text) : SharedString(std::string(text)) {}       // NOLINT

  const std::string& str() const { return text_ ? *text_ : Empty(); }
  operator const std::string&() const { return str(); }  // NOLINT

  const char* c_str() const { return str().c_str(); }
  const char* data() const { return str().data(); }
  size_t size() const { return str().size(); }
  bool empty() const { return str().empty(); }
  std::string::const_iterator begin() const { return str().begin(); }
  std::string::const_iterator end() const { return str().end(); }

  friend bool operator==(const SharedString& a, const SharedString& b) {
    return a.text_ == b.text_ || a.str() == b.str();
  }
  friend bool operator==(const SharedString& a, std::string_view b) { return a.str() == b; }
  friend bool operator==(const SharedString& a, const std::string& b) { return a.str() == b; }
  friend bool operator==(const SharedString& a, const char* b) { return a.str() == b; }
  friend std::strong_ordering operator<=>(const SharedString& a, const SharedString& b) {
    return a.str() <=> b.str();
  }

  friend std::string operator+(const SharedString& a, std::string_view b) {
    return std::string(a.str()).append(b);
  }
  friend std::string operator+(std::string_view a, const SharedString& b) {
    return std::string(a).append(b.str());
  }
  friend std::string operator+(const SharedString& a, const char* b) {
    return a + std::string_view(b);
  }
  friend std::string operator+(const char* a, const SharedString& b) {
    return std::string_view(a) + b;
  }
  friend std::string operator+(const SharedString& a, const std::string& b) {
    return a + std::string_view(b);
  }
  friend std::string operator+(const std::string& a, const SharedString& b) {
    return std::string_view(a) + b;
  }
  friend std::string operator+(std::string&& a, const SharedString& b) {
    return std::move(a.append(b.str()));
  }

  friend std::ostream& operator<<(std::ostream& out, const SharedString& value) {
    return out << value.str();
  }

 private:
  static const std::string& Empty() {
    static const std::string empty;
    return empty;
  }

  std::shared_ptr<const std::string> text_;
};

}  // namespace drov::common

template <>
struct std::hash<drov::common::SharedString> {
  size_t operator()(const drov::common::SharedString& value) const {
    return std::hash<std::string_view>()(value.str());
  }
};

#endif  // DROV_COMMON_SHARED_STRING_H_

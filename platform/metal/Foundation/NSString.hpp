// Foundation stand-in: immutable UTF-8 strings.
#pragma once
#include <string>

#include "NSObject.hpp"

namespace NS {

class String final : public Object {
 public:
  // Autoreleased; nullptr for a null text.
  static String* string(const char* text, StringEncoding encoding);
  static String* alloc();
  String* init(const char* text, StringEncoding encoding);

  const char* utf8String() const { return text_.c_str(); }
  const char* cString(StringEncoding) const { return text_.c_str(); }
  UInteger length() const { return text_.size(); }
  bool isEqualToString(const String* other) const { return other && other->text_ == text_; }

 private:
  String() = default;
  std::string text_;
};

}  // namespace NS

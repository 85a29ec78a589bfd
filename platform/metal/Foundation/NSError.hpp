// Foundation stand-in: error objects with a domain, a code and a localised description.
#pragma once
#include <string>

#include "NSString.hpp"

namespace NS {

using ErrorDomain = const char*;

class Error final : public Object {
 public:
  // Autoreleased, like the errors Metal hands back through NS::Error** arguments.
  static Error* error(ErrorDomain domain, Integer code, const std::string& description);

  Integer code() const { return code_; }
  String* domain() const;
  String* localizedDescription() const;

 private:
  Error(ErrorDomain domain, Integer code, std::string description);
  std::string domain_;
  Integer code_;
  std::string description_;
};

}  // namespace NS

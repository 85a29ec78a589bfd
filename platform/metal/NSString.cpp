// Foundation stand-in: strings and errors.
#include <Foundation/NSError.hpp>

#include <utility>

namespace NS {

String* String::alloc() { return new String(); }

// A null text gives no string: the newly allocated object is released and nullptr returned. The
// encoding argument is not used.
String* String::init(const char* text, StringEncoding) {
  if (!text) {
    release();
    return nullptr;
  }
  text_ = text;
  return this;
}

String* String::string(const char* text, StringEncoding encoding) {
  return Autorelease(alloc()->init(text, encoding));
}

// A null domain is kept as an empty one.
Error::Error(ErrorDomain domain, Integer code, std::string description)
    : domain_(domain ? domain : ""), code_(code), description_(std::move(description)) {}

Error* Error::error(ErrorDomain domain, Integer code, const std::string& description) {
  return Autorelease(new Error(domain, code, description));
}

// Each call builds a new string through String::string.
String* Error::domain() const { return String::string(domain_.c_str(), UTF8StringEncoding); }

String* Error::localizedDescription() const {
  return String::string(description_.c_str(), UTF8StringEncoding);
}

}  // namespace NS

// Foundation stand-in: the scalar types of the C++ interface to Foundation.
#pragma once
#include <cstdint>

namespace NS {
using Integer = std::intptr_t;
using UInteger = std::uintptr_t;

using StringEncoding = UInteger;
inline constexpr StringEncoding UTF8StringEncoding = 4;
}  // namespace NS

// How the host describes a registered control to a person: kind, default, range and flags.
#pragma once
#include <string>

#include "host/ae/ParameterStore.h"

namespace qvx::host {

struct ControlDescription {
  std::string kind;
  std::string name;
  std::string value;  // the current value as the host holds it
  std::string defaultValue;
  std::string range;
  std::string flags;
};

ControlDescription Describe(const HostParameter& param, size_t index);
std::string Hex(A_long value);

}  // namespace qvx::host

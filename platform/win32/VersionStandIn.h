// Controls of our system version stand-in, for tests (plug-in code never includes this).
// By default GetVersionExA reports the running kernel's major and minor numbers (uname).
#pragma once
#include "sysinfoapi.h"

namespace StandIn::Win32 {

void SupplySystemVersion(DWORD major, DWORD minor);
// While set, GetVersionExA fails and leaves the record as it was.
void FailVersionQueries(bool failing);
void UseMachineVersion();

}  // namespace StandIn::Win32

// Inspection hooks of our CoreFoundation stand-in, for tests only (plug-in code never includes this).
#pragma once

namespace StandIn::CoreFoundation {

// Objects created and not yet released, over the whole process.
long LiveObjectCount();

}  // namespace StandIn::CoreFoundation

// Embeds the registration resource (PiPL 16000) in the library of each build.
#include "resources/EmbeddedResource.h"
#include "resources/Quorvex_PiPL.h"

namespace {

#if defined(AE_OS_WIN)
constexpr pipl::Bytes kPiPL = pipl::Build(pipl::Platform::Windows);
#else
constexpr pipl::Bytes kPiPL = pipl::Build(pipl::Platform::Mac);
#endif

QVX_EMBEDDED_RESOURCE constexpr auto kPiPLNote =
    embedded::MakeResourceNote<kPiPL.size>("PIPL", "#16000", kPiPL.data.data());

}  // namespace

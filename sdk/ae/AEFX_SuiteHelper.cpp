/*
 * Acquires and releases host suites by name and version through the basic suite carried in
 * PF_InData. A failed acquire returns PF_Err_BAD_CALLBACK_PARAM and, when PF_OutData is given,
 * leaves a message there with the display-error flag set. The Drawbot helpers take four suites in
 * a fixed table order, give back those already taken when a later one fails, and release all four
 * together.
 */
#include "AEFX_SuiteHelper.h"

#include <cstring>

PF_Err AEFX_AcquireSuite(PF_InData* in_data, PF_OutData* out_data, const char* name, int32_t version,
                         const char* error_stringPC0, void** suitePP) {
  const void* suite = nullptr;
  SPBasicSuite* basic = in_data ? in_data->pica_basicP : nullptr;
  // Success needs both kSPNoError and a non-null suite pointer; a missing PF_InData or basic suite
  // takes the failure path.
  if (basic && basic->AcquireSuite(name, version, &suite) == kSPNoError && suite) {
    *suitePP = const_cast<void*>(suite);
    return PF_Err_NONE;
  }
  *suitePP = nullptr;
  // With a null out_data only the error code reports the failure.
  if (out_data) {
    const char* text = error_stringPC0 ? error_stringPC0 : AEFX_DEFAULT_SUITE_ERROR;
    // Copies at most 255 characters; the next line adds the terminator, because strncpy leaves
    // none when the text fills the limit.
    std::strncpy(out_data->return_msg, text, sizeof(out_data->return_msg) - 1);
    out_data->return_msg[sizeof(out_data->return_msg) - 1] = '\0';
    out_data->out_flags |= PF_OutFlag_DISPLAY_ERROR_MESSAGE;
  }
  return PF_Err_BAD_CALLBACK_PARAM;
}

PF_Err AEFX_ReleaseSuite(PF_InData* in_data, PF_OutData*, const char* name, int32_t version, const char*) {
  if (!in_data || !in_data->pica_basicP) return PF_Err_BAD_CALLBACK_PARAM;
  return in_data->pica_basicP->ReleaseSuite(name, version) == kSPNoError ? PF_Err_NONE
                                                                           : PF_Err_BAD_CALLBACK_PARAM;
}

namespace {
struct DrawbotSuiteName {
  const char* name;
  int32_t version;
};
// The table order fixes each suite's slot in the local array and its field in DRAWBOT_Suites, and
// it is also the order of release.
constexpr DrawbotSuiteName kDrawbotSuites[] = {
    {kDRAWBOT_DrawSuite, kDRAWBOT_DrawSuite_Version1},
    {kDRAWBOT_SupplierSuite, kDRAWBOT_SupplierSuite_Version1},
    {kDRAWBOT_SurfaceSuite, kDRAWBOT_SurfaceSuite_Version1},
    {kDRAWBOT_PathSuite, kDRAWBOT_PathSuite_Version1},
};
}  // namespace

PF_Err AEFX_AcquireDrawbotSuites(PF_InData* in_data, PF_OutData* out_data, DRAWBOT_Suites* suitesP) {
  void* suites[4] = {};
  PF_Err err = PF_Err_NONE;
  int acquired = 0;
  // The loop stops after the first failure, and acquired is incremented for the failing attempt
  // too.
  for (; acquired < 4 && !err; ++acquired) {
    err = AEFX_AcquireSuite(in_data, out_data, kDrawbotSuites[acquired].name,
                            kDrawbotSuites[acquired].version, nullptr, &suites[acquired]);
  }
  // If the third suite fails, acquired is 3, so suites 0 and 1 are released and the table is
  // zeroed.
  if (err) {
    // Give back the suites that did arrive: the caller releases the table only on success.
    for (int i = 0; i < acquired - 1; ++i) {
      AEFX_ReleaseSuite(in_data, out_data, kDrawbotSuites[i].name, kDrawbotSuites[i].version, nullptr);
    }
    *suitesP = DRAWBOT_Suites{};
    return err;
  }
  suitesP->drawbot_suiteP = static_cast<DRAWBOT_DrawbotSuite1*>(suites[0]);
  suitesP->supplier_suiteP = static_cast<DRAWBOT_SupplierSuite1*>(suites[1]);
  suitesP->surface_suiteP = static_cast<DRAWBOT_SurfaceSuite1*>(suites[2]);
  suitesP->path_suiteP = static_cast<DRAWBOT_PathSuite1*>(suites[3]);
  return PF_Err_NONE;
}

PF_Err AEFX_ReleaseDrawbotSuites(PF_InData* in_data, PF_OutData* out_data) {
  PF_Err err = PF_Err_NONE;
  for (const auto& suite : kDrawbotSuites) {
    PF_Err release = AEFX_ReleaseSuite(in_data, out_data, suite.name, suite.version, nullptr);
    // Keeps the first error but still attempts every remaining release.
    if (!err) err = release;
  }
  return err;
}

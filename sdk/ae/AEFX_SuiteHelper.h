// Suite helpers of the host SDK's utilities (our stand-in): a scoped suite holder that throws
// A_Err_MISSING_SUITE when the host lacks a suite, and the Drawbot suite table helpers.
#pragma once
#include "AE_EffectSuites.h"

#define AEFX_DEFAULT_SUITE_ERROR "Not able to acquire AEFX Suite."

PF_Err AEFX_AcquireSuite(PF_InData* in_data, PF_OutData* out_data, const char* name, int32_t version,
                         const char* error_stringPC0, void** suitePP);
PF_Err AEFX_ReleaseSuite(PF_InData* in_data, PF_OutData* out_data, const char* name, int32_t version,
                         const char* error_stringPC0);
PF_Err AEFX_AcquireDrawbotSuites(PF_InData* in_data, PF_OutData* out_data, DRAWBOT_Suites* suitesP);
PF_Err AEFX_ReleaseDrawbotSuites(PF_InData* in_data, PF_OutData* out_data);

// Acquires one suite on construction and releases it on destruction; when the suite is missing it
// throws A_Err_MISSING_SUITE, so callers must catch an A_Err.
template <typename SuiteType>
class AEFX_SuiteScoper {
 public:
  AEFX_SuiteScoper(PF_InData* in_data, const char* name, int32_t version, PF_OutData* out_data = nullptr,
                   const char* error_text = AEFX_DEFAULT_SUITE_ERROR)
      : in_data_(in_data), name_(name), version_(version) {
    void* suite = nullptr;
    if (AEFX_AcquireSuite(in_data, out_data, name, version, error_text, &suite) != PF_Err_NONE || !suite) {
      throw static_cast<A_Err>(A_Err_MISSING_SUITE);
    }
    suite_ = static_cast<SuiteType*>(suite);
  }
  // Runs only after construction succeeded, and success required a non-null pica_basicP, so the
  // release call has a suite to call through.
  ~AEFX_SuiteScoper() { in_data_->pica_basicP->ReleaseSuite(name_, version_); }
  AEFX_SuiteScoper(const AEFX_SuiteScoper&) = delete;
  // Copying is disabled so that the suite is released exactly once.
  AEFX_SuiteScoper& operator=(const AEFX_SuiteScoper&) = delete;

  SuiteType* operator->() const { return suite_; }
  SuiteType* get() const { return suite_; }

 private:
  PF_InData* in_data_;
  // Only the pointer is kept, so the name string must outlive the scoper.
  const char* name_;
  int32_t version_;
  SuiteType* suite_ = nullptr;
};

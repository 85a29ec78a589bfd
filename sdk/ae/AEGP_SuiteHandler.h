// Lazily acquires the suites a handler asks for and releases them when it goes out of scope.
// A suite the host cannot supply is reported by throwing PF_Err_BAD_CALLBACK_PARAM.
#pragma once
#include "AE_EffectSuites.h"
#include "AE_GeneralPlug.h"

class AEGP_SuiteHandler {
 public:
  explicit AEGP_SuiteHandler(const SPBasicSuite* basic) : basic_(basic) {}
  ~AEGP_SuiteHandler();
  AEGP_SuiteHandler(const AEGP_SuiteHandler&) = delete;
  AEGP_SuiteHandler& operator=(const AEGP_SuiteHandler&) = delete;

  PF_HandleSuite1* HandleSuite1() const { return Get<PF_HandleSuite1>(kHandle); }
  AEGP_UtilitySuite3* UtilitySuite3() const { return Get<AEGP_UtilitySuite3>(kUtility); }
  AEGP_PFInterfaceSuite1* PFInterfaceSuite1() const { return Get<AEGP_PFInterfaceSuite1>(kPFInterface); }
  AEGP_EffectSuite2* EffectSuite2() const { return Get<AEGP_EffectSuite2>(kEffect); }

 private:
  enum Slot { kHandle, kUtility, kPFInterface, kEffect, kSlotCount };
  struct SuiteName {
    const char* name;
    int32_t version;
  };
  static const SuiteName kNames[kSlotCount];

  const void* Acquire(Slot slot) const;
  template <typename T>
  T* Get(Slot slot) const {
    return static_cast<T*>(const_cast<void*>(Acquire(slot)));
  }

  const SPBasicSuite* basic_;
  mutable const void* suites_[kSlotCount] = {};
};

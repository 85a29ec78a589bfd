/*
 * Acquires each AEGP suite on its first request, caches it, and releases every cached suite when
 * the handler is destroyed.
 */
#include "AEGP_SuiteHandler.h"

// Entries must follow the order of the Slot enum: handle, utility, PF interface, effect.
const AEGP_SuiteHandler::SuiteName AEGP_SuiteHandler::kNames[kSlotCount] = {
    {kPFHandleSuite, kPFHandleSuiteVersion1},
    {kAEGPUtilitySuite, kAEGPUtilitySuiteVersion3},
    {kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1},
    {kAEGPEffectSuite, kAEGPEffectSuiteVersion2},
};

const void* AEGP_SuiteHandler::Acquire(Slot slot) const {
  // A cached suite is returned without another acquire, so each suite is acquired and released at
  // most once.
  if (suites_[slot]) return suites_[slot];
  const void* suite = nullptr;
  if (!basic_ || basic_->AcquireSuite(kNames[slot].name, kNames[slot].version, &suite) != kSPNoError ||
      !suite) {
    throw static_cast<A_Err>(PF_Err_BAD_CALLBACK_PARAM);
  }
  suites_[slot] = suite;
  return suite;
}

AEGP_SuiteHandler::~AEGP_SuiteHandler() {
  for (int slot = 0; slot < kSlotCount; ++slot) {
    if (suites_[slot]) basic_->ReleaseSuite(kNames[slot].name, kNames[slot].version);
  }
}

// The GPU filter kit: PrGPUFilterBase holds what every GPU filter needs from the host (suites,
// device information, parameter reads); PrGPUFilterModule<T> turns a filter class T into the five
// entry points of the interface, one T object per effect instance.
#pragma once
#include <cstring>
#include <exception>
#include <new>

#include "LogsController.h"
#include "PrSDKGPUDeviceSuite.h"
#include "PrSDKGPUFilter.h"
#include "PrSDKOpaqueSuites.h"
#include "PrSDKPPixSuite.h"
#include "PrSDKVideoSegmentSuite.h"

// Per-instance state of a GPU filter: Initialize copies the instance's IDs from the host record
// and acquires the suites, GetParam reads effect parameters through the video segment suite, and a
// subclass supplies Render. Copying is deleted because the host keeps a single pointer to each
// object between creation and disposal.
class PrGPUFilterBase {
 public:
  PrGPUFilterBase() = default;
  PrGPUFilterBase(const PrGPUFilterBase&) = delete;
  PrGPUFilterBase& operator=(const PrGPUFilterBase&) = delete;
  // The suites stay acquired for the life of the process, as the host expects of GPU filters.
  virtual ~PrGPUFilterBase() = default;

  // A missing suite is left null and does not fail this call; only the device suite is required.
  // The result of GetDeviceInfo becomes the creation result, so a device error fails
  // CreateInstance. An override must run this first, because GetParam needs mNodeID and
  // mVideoSegmentSuite.
  virtual prSuiteError Initialize(PrGPUFilterInstance* ioInstanceData) {
    mSuites = ioInstanceData->piSuites;
    mTimelineID = ioInstanceData->inTimelineID;
    mNodeID = ioInstanceData->inNodeID;
    mDeviceIndex = ioInstanceData->inDeviceIndex;
    AcquireSuite(kPrSDKGPUDeviceSuite, kPrSDKGPUDeviceSuiteVersion, mGPUDeviceSuite);
    AcquireSuite(kPrSDKGPUImageProcessingSuite, kPrSDKGPUImageProcessingSuiteVersion, mGPUImageProcessingSuite);
    AcquireSuite(kPrSDKMemoryManagerSuite, kPrSDKMemoryManagerSuiteVersion, mMemoryManagerSuite);
    AcquireSuite(kPrSDKPPixSuite, kPrSDKPPixSuiteVersion, mPPixSuite);
    AcquireSuite(kPrSDKPPix2Suite, kPrSDKPPix2SuiteVersion, mPPix2Suite);
    AcquireSuite(kPFTransitionSuite, kPFTransitionSuiteVersion, mTransitionSuite);
    AcquireSuite(kPrSDKVideoSegmentSuite, kPrSDKVideoSegmentSuiteVersion, mVideoSegmentSuite);
    if (!mGPUDeviceSuite) return suiteError_Fail;
    return mGPUDeviceSuite->GetDeviceInfo(kPrSDKGPUDeviceSuiteVersion, mDeviceIndex, &mDeviceInfo);
  }

  // The query index is left unchanged here, so the host's query loop ends at once and Render
  // receives only the current frame.
  virtual prSuiteError GetFrameDependencies(const PrGPUFilterRenderParams*, csSDK_int32*, PrGPUFilterFrameDependency*) {
    return suiteError_NotImplemented;
  }

  virtual prSuiteError Precompute(const PrGPUFilterRenderParams*, csSDK_int32, PPixHand) {
    return suiteError_NotImplemented;
  }

  virtual prSuiteError Render(const PrGPUFilterRenderParams* inRenderParams, const PPixHand* inFrames,
                              csSDK_size_t inFrameCount, PPixHand* outFrame) = 0;

  // PrGPUFilterModule::Startup calls Filter::Startup after setting the interface version and
  // clearing the match name. A filter hides these static defaults with its own to fill in the
  // match name.
  static prSuiteError Startup(piSuitesPtr, csSDK_int32*, PrGPUFilterInfo*) { return suiteError_NoError; }
  static prSuiteError Shutdown(piSuitesPtr, csSDK_int32*) { return suiteError_NoError; }

 protected:
  // The host's basic suite, or null when the host table offers none.
  SPBasicSuite* BasicSuite() const {
    // Each link is checked because mSuites stays null until Initialize runs.
    if (!mSuites || !mSuites->utilFuncs || !mSuites->utilFuncs->getSPBasicSuite) return nullptr;
    return mSuites->utilFuncs->getSPBasicSuite();
  }

  // On any failure the out-pointer is set to null rather than left as it was, so a suite field is
  // either usable or null. A missing basic suite is reported as kSPSuiteNotFoundError.
  template <typename Suite>
  SPErr AcquireSuite(const char* name, int32_t version, Suite*& suite) const {
    SPBasicSuite* basic = BasicSuite();
    const void* found = nullptr;
    const SPErr err = basic && basic->AcquireSuite ? basic->AcquireSuite(name, version, &found) : kSPSuiteNotFoundError;
    // The basic suite returns a const pointer, while the fields are non-const.
    suite = err == kSPNoError ? static_cast<Suite*>(const_cast<void*>(found)) : nullptr;
    return err;
  }

  // Parameter inIndex of the effect's table, whose index 0 is the input layer the host leaves out
  // of its list. A failed read is logged and reads as all zeros.
  PrParam GetParam(csSDK_int32 inIndex, PrTime inTime) const {
    PrParam value;
    // The whole record is zeroed, including union bytes past the member the host writes.
    std::memset(&value, 0, sizeof value);
    const prSuiteError err =
        mVideoSegmentSuite ? mVideoSegmentSuite->GetParam(mNodeID, inIndex - 1, inTime, &value) : suiteError_Fail;
    if (err != suiteError_NoError) {
      LOG_ERROR(err);
      // Zeroed again so a failing suite's partial write cannot leak out; mType then reads 0, which
      // matches no PrParamType.
      std::memset(&value, 0, sizeof value);
    }
    return value;
  }

  // Null until Initialize; BasicSuite depends on that.
  piSuitesPtr mSuites = nullptr;
  PrTimelineID mTimelineID = 0;
  csSDK_int32 mNodeID = 0;
  csSDK_uint32 mDeviceIndex = 0;
  // Filled by GetDeviceInfo in Initialize; its handles belong to the device's framework.
  PrGPUDeviceInfo mDeviceInfo{};
  // Each suite pointer is null when the host lacked that suite, so callers must check before use.
  PrSDKGPUDeviceSuite* mGPUDeviceSuite = nullptr;
  PrSDKGPUImageProcessingSuite* mGPUImageProcessingSuite = nullptr;
  PrSDKMemoryManagerSuite* mMemoryManagerSuite = nullptr;
  PrSDKPPixSuite* mPPixSuite = nullptr;
  PrSDKPPix2Suite* mPPix2Suite = nullptr;
  PF_TransitionSuite* mTransitionSuite = nullptr;
  PrSDKVideoSegmentSuite* mVideoSegmentSuite = nullptr;
};

// Static adapter between the host's C entry points and Filter. CreateInstance stores a Filter* in
// ioPrivatePluginData, and every later call recovers it through FilterOf and runs it inside
// Guarded.
template <class Filter>
struct PrGPUFilterModule {
  static constexpr csSDK_int32 kPluginCount = 1;

  static prSuiteError Startup(piSuitesPtr piSuites, csSDK_int32* ioIndex, PrGPUFilterInfo* outFilterInfo) {
    // With a count of 1, index 0 passes and stays 0 because 0 + 1 < 1 is false, so the host sees
    // no further plug-in. Index 1 or above is refused.
    const csSDK_int32 index = *ioIndex;
    if (index + 1 > kPluginCount) return suiteError_InvalidParms;
    if (index + 1 < kPluginCount) *ioIndex += 1;
    // Cleared to zero bytes before Filter::Startup gets a chance to fill it.
    std::memset(&outFilterInfo->outMatchName, 0, sizeof outFilterInfo->outMatchName);
    outFilterInfo->outInterfaceVersion = PrSDKGPUFilterInterfaceVersion2;
    return Filter::Startup(piSuites, ioIndex, outFilterInfo);
  }

  static prSuiteError Shutdown(piSuitesPtr piSuites, csSDK_int32* ioIndex) { return Filter::Shutdown(piSuites, ioIndex); }

  // Every error code has its high bit set and so is negative; any non-negative result counts as
  // success. The object is published to the host only on success and destroyed otherwise.
  static prSuiteError CreateInstance(PrGPUFilterInstance* ioInstanceData) {
    if (!ioInstanceData) return suiteError_InvalidParms;
    Filter* filter = NewFilter();
    if (!filter) return suiteError_OutOfMemory;
    const prSuiteError result = Guarded([&] { return filter->Initialize(ioInstanceData); });
    if (result >= 0) {
      ioInstanceData->ioPrivatePluginData = filter;
    } else {
      DeleteFilter(filter);
    }
    return result;
  }

  static prSuiteError DisposeInstance(PrGPUFilterInstance* ioInstanceData) {
    if (!ioInstanceData) return suiteError_InvalidParms;
    // DeleteFilter ignores null, so a second dispose does nothing.
    DeleteFilter(static_cast<Filter*>(ioInstanceData->ioPrivatePluginData));
    ioInstanceData->ioPrivatePluginData = nullptr;
    return suiteError_NoError;
  }

  static prSuiteError GetFrameDependencies(PrGPUFilterInstance* inInstanceData,
                                           const PrGPUFilterRenderParams* inRenderParams, csSDK_int32* ioQueryIndex,
                                           PrGPUFilterFrameDependency* outFrameDependencies) {
    // Null here means a null record or an instance that was never created.
    Filter* filter = FilterOf(inInstanceData);
    if (!filter) return suiteError_InvalidParms;
    return Guarded([&] { return filter->GetFrameDependencies(inRenderParams, ioQueryIndex, outFrameDependencies); });
  }

  static prSuiteError Precompute(PrGPUFilterInstance* inInstanceData, const PrGPUFilterRenderParams* inRenderParams,
                                 csSDK_int32 inIndex, PPixHand inFrame) {
    Filter* filter = FilterOf(inInstanceData);
    if (!filter) return suiteError_InvalidParms;
    return Guarded([&] { return filter->Precompute(inRenderParams, inIndex, inFrame); });
  }

  static prSuiteError Render(PrGPUFilterInstance* inInstanceData, const PrGPUFilterRenderParams* inRenderParams,
                             const PPixHand* inFrames, csSDK_size_t inFrameCount, PPixHand* outFrame) {
    Filter* filter = FilterOf(inInstanceData);
    if (!filter) return suiteError_InvalidParms;
    return Guarded([&] { return filter->Render(inRenderParams, inFrames, inFrameCount, outFrame); });
  }

 private:
  static Filter* FilterOf(PrGPUFilterInstance* instance) {
    return instance ? static_cast<Filter*>(instance->ioPrivatePluginData) : nullptr;
  }

  // Zero-filled storage first, so members the constructor leaves alone start as zeros.
  static Filter* NewFilter() {
    // Memory from the nothrow global operator new must go back through DeleteFilter, which uses
    // the matching global operator delete.
    void* memory = ::operator new(sizeof(Filter), std::nothrow);
    if (!memory) return nullptr;
    std::memset(memory, 0, sizeof(Filter));
    try {
      // If the constructor throws, the raw memory is released and the caller sees an out-of-memory
      // error.
      return new (memory) Filter();
    } catch (...) {
      ::operator delete(memory);
      return nullptr;
    }
  }

  static void DeleteFilter(Filter* filter) {
    if (!filter) return;
    // The destructor runs explicitly, then the storage is released without a second destructor
    // call.
    filter->~Filter();
    ::operator delete(static_cast<void*>(filter));
  }

  // The host is C: nothing may unwind into it.
  template <typename Call>
  static prSuiteError Guarded(Call call) {
    // Any exception is logged and turned into suiteError_Fail.
    try {
      return call();
    } catch (const std::exception& e) {
      LOG_ERROR("Exception: " << e.what());
    } catch (...) {
      LOG_ERROR("Unknown exception");
    }
    return suiteError_Fail;
  }
};

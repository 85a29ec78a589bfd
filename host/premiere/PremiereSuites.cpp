/*
 * Serves the Premiere Pro style suites a GPU filter calls, as plain function tables whose entries
 * find their state through a thread-local session pointer, not through an argument. A
 * PremiereSessionScope installs that session, and the host state the basic suite answers against,
 * while the host calls into the filter, then restores the previous one, so scopes may nest. Every
 * entry but GetDeviceCount first asks the session's fault plan whether this call should fail with
 * a code or answer success without doing its work. It then checks its arguments against the
 * session's frame store, parameter store or device info. RegisterPremiereSuites publishes the
 * tables by name and version, and PremierePiSuites hands out the one shared piSuites block.
 */
#include "host/premiere/PremiereSuites.h"

#include <new>

#include "PrSDKOpaqueSuites.h"
#include "PrSDKPPixSuite.h"
#include "PrSDKTimeSuite.h"
#include "host/ae/HostSuites.h"

namespace qvx::host::premiere {

namespace {
// Null outside any PremiereSessionScope; each thread has its own, so render threads with separate
// sessions never see each other's.
thread_local PremiereSession* activeSession = nullptr;

// The session, or null; with a planned fault, the fault's code (or "nothing") instead.
struct CallStart {
  PremiereSession* session;
  std::optional<PremiereFault> fault;
};

// `subject` lets the fault plan single out one instance of a call, such as one parameter index in
// GetParam; with no session active the plan is not asked at all.
CallStart Start(PremiereCall call, std::optional<long> subject = std::nullopt) {
  if (!activeSession) return {nullptr, std::nullopt};
  return {activeSession, activeSession->faults.OnCall(call, subject)};
}

// Runs `answer` with the frame record unless the call fails first.
template <typename Answer>
prSuiteError WithFrame(PremiereCall call, PPixHand hand, Answer answer) {
  // The checks run in a fixed order: no session gives InvalidCall, a planned code wins over the
  // handle check, an unknown handle gives InvalidParms, and a planned "nothing" answers success
  // without running `answer`.
  const CallStart start = Start(call);
  if (!start.session) return suiteError_InvalidCall;
  if (start.fault && start.fault->code) return start.fault->code;
  PPix* pix = start.session->frames.Find(hand);
  if (!pix) return suiteError_InvalidParms;
  if (start.fault && start.fault->nothing) return suiteError_NoError;
  answer(*pix);
  return suiteError_NoError;
}

// ---- GPU device suite ----
prSuiteError GetDeviceCount(csSDK_uint32* count) {
  // Never consults the fault plan: the count is 1 whenever a session is active on this thread and
  // 0 otherwise.
  if (!count) return suiteError_InvalidParms;
  *count = activeSession ? 1 : 0;
  return suiteError_NoError;
}

prSuiteError GetDeviceInfo(csSDK_uint32, csSDK_uint32 index, PrGPUDeviceInfo* info) {
  const CallStart start = Start(PremiereCall::GetDeviceInfo);
  // Unlike the frame calls, a missing session is reported as InvalidParms here.
  if (!start.session || !info) return suiteError_InvalidParms;
  if (start.fault && start.fault->code) return start.fault->code;
  // Only the session's own device index is accepted.
  if (index != start.session->frames.DeviceIndex()) return suiteError_InvalidParms;
  if (!(start.fault && start.fault->nothing)) *info = start.session->device;
  return suiteError_NoError;
}

prSuiteError CreateGPUPPix(csSDK_uint32 index, PrPixelFormat format, csSDK_int32 width, csSDK_int32 height,
                           csSDK_uint32 aspectNumerator, csSDK_uint32 aspectDenominator, prFieldType field,
                           PPixHand* out) {
  const CallStart start = Start(PremiereCall::CreateGPUPPix);
  if (!start.session || !out) return suiteError_InvalidParms;
  *out = nullptr;
  // Any planned fault ends the call; one without a code answers success with *out still null.
  if (start.fault) return start.fault->code;
  if (index != start.session->frames.DeviceIndex() || width < 0 || height < 0) return suiteError_InvalidParms;
  // Allocation failure and any other exception from the store both come back as OutOfMemory; the
  // text goes to NoteHostFailure so the host's report can name the cause.
  try {
    *out = start.session->frames.Create({format, width, height, aspectNumerator, aspectDenominator, field});
  } catch (const std::bad_alloc&) {
    NoteHostFailure(kHostOutOfMemory);
    return suiteError_OutOfMemory;
  } catch (const std::exception& error) {  // the device's reason, for the host's report
    NoteHostFailure(error.what());
    return suiteError_OutOfMemory;
  }
  return suiteError_NoError;
}

prSuiteError GetGPUPPixData(PPixHand hand, void** data) {
  if (!data) return suiteError_InvalidParms;
  *data = nullptr;
  // *data is cleared first, so every failing path, a planned "nothing" included, hands back null.
  return WithFrame(PremiereCall::GetGPUPPixData, hand, [&](const PPix& pix) { *data = pix.memory; });
}

prSuiteError GetGPUPPixDeviceIndex(PPixHand hand, csSDK_uint32* index) {
  if (!index) return suiteError_InvalidParms;
  // Unlike GetGPUPPixData, *index is not cleared first, so a failure leaves the caller's value in
  // place.
  return WithFrame(PremiereCall::GetGPUPPixDeviceIndex, hand, [&](const PPix& pix) { *index = pix.deviceIndex; });
}

// ---- PPix suites ----
prSuiteError DisposePPix(PPixHand hand) {
  const CallStart start = Start(PremiereCall::DisposePPix);
  if (!start.session) return suiteError_InvalidCall;
  // A planned fault without a code does not stop the disposal; a handle the store does not report
  // as disposed gives InvalidParms.
  if (start.fault && start.fault->code) return start.fault->code;
  return start.session->frames.Dispose(hand) ? suiteError_NoError : suiteError_InvalidParms;
}

prSuiteError GetBounds(PPixHand hand, prRect* bounds) {
  if (!bounds) return suiteError_InvalidParms;
  // The bounds start at the origin and span the frame's width and height.
  return WithFrame(PremiereCall::GetBounds, hand, [&](const PPix& pix) { *bounds = {0, 0, pix.width, pix.height}; });
}

prSuiteError GetRowBytes(PPixHand hand, csSDK_int32* rowBytes) {
  if (!rowBytes) return suiteError_InvalidParms;
  return WithFrame(PremiereCall::GetRowBytes, hand, [&](const PPix& pix) { *rowBytes = pix.rowBytes; });
}

prSuiteError GetPixelAspectRatio(PPixHand hand, csSDK_uint32* numerator, csSDK_uint32* denominator) {
  if (!numerator || !denominator) return suiteError_InvalidParms;
  return WithFrame(PremiereCall::GetPixelAspectRatio, hand, [&](const PPix& pix) {
    *numerator = pix.aspectNumerator;
    *denominator = pix.aspectDenominator;
  });
}

prSuiteError GetPixelFormat(PPixHand hand, PrPixelFormat* format) {
  if (!format) return suiteError_InvalidParms;
  return WithFrame(PremiereCall::GetPixelFormat, hand, [&](const PPix& pix) { *format = pix.format; });
}

prSuiteError GetFieldOrder(PPixHand hand, prFieldType* field) {
  if (!field) return suiteError_InvalidParms;
  return WithFrame(PremiereCall::GetFieldOrder, hand, [&](const PPix& pix) { *field = pix.fieldOrder; });
}

// ---- Time suite ----
prSuiteError GetTicksPerSecond(PrTime* ticks) {
  const CallStart start = Start(PremiereCall::GetTicksPerSecond);
  if (!start.session || !ticks) return suiteError_InvalidParms;
  // Only a planned code is honoured; a "nothing" fault still writes the tick rate.
  if (start.fault && start.fault->code) return start.fault->code;
  *ticks = start.session->ticksPerSecond;
  return suiteError_NoError;
}

// ---- Video segment suite: the effect's parameter values, typed as Premiere Pro hands them ----
PrParam ValueOf(const PF_ParamDef& def, PrParamType angleType) {
  // Zeroed, so an angle type other than the two floats leaves zero in the value fields.
  PrParam value{};
  switch (def.param_type) {
    case PF_Param_FLOAT_SLIDER:
      value.mType = kPrParamType_Float64;
      value.mFloat64 = def.u.fs_d.value;
      break;
    case PF_Param_ANGLE: {
      // Angles arrive in 16.16 fixed point: 90 degrees is held as 90 × 65536 = 5898240 and comes
      // out as 90.0.
      const double degrees = def.u.ad.value / 65536.0;
      value.mType = angleType;
      if (angleType == kPrParamType_Float32) value.mFloat32 = static_cast<float>(degrees);
      if (angleType == kPrParamType_Float64) value.mFloat64 = degrees;
      break;
    }
    case PF_Param_POPUP:
      value.mType = kPrParamType_Int32;
      value.mInt32 = def.u.pd.value;
      break;
    case PF_Param_CHECKBOX:
      value.mType = kPrParamType_Bool;
      // Normalised so any nonzero checkbox value reads as 1.
      value.mBool = def.u.bd.value != 0 ? 1 : 0;
      break;
    // Every other parameter type reaches the filter as Int32 zero.
    default:
      value.mType = kPrParamType_Int32;
      value.mInt32 = 0;
  }
  return value;
}

// The time argument is ignored: each call reads the value the parameter store holds now.
prSuiteError GetParam(csSDK_int32, csSDK_int32 index, PrTime, PrParam* out) {
  const CallStart start = Start(PremiereCall::GetParam, index);
  if (!start.session || !out) return suiteError_InvalidParms;
  if (start.fault && start.fault->code) return start.fault->code;
  // The list leaves out the input layer: index 0 is the effect's first own parameter.
  const auto hostIndex = static_cast<std::size_t>(index) + 1;
  // Example: filter index 2 reads host entry 3, which must be below Count(); a negative index is
  // rejected before the converted one is used.
  if (index < 0 || hostIndex >= start.session->parameters.Count()) return suiteError_InvalidParms;
  *out = ValueOf(start.session->parameters.At(hostIndex).def, start.session->angleType);
  return suiteError_NoError;
}

// Brace order must follow the SDK structs' member order, so that each function lands in its own
// slot.
const PrSDKGPUDeviceSuite kGpuDeviceSuite{GetDeviceCount, GetDeviceInfo, CreateGPUPPix, GetGPUPPixData,
                                          GetGPUPPixDeviceIndex};
const PrSDKPPixSuite kPPixSuite{DisposePPix, GetBounds, GetRowBytes, GetPixelAspectRatio, GetPixelFormat};
const PrSDKPPix2Suite kPPix2Suite{GetFieldOrder};
const PrSDKTimeSuite kTimeSuite{GetTicksPerSecond};
const PrSDKVideoSegmentSuite kVideoSegmentSuite{GetParam};
// Acquired by the filter kit, never called by Quorvex: any table at the name will do.
const int kUncalledSuite = 0;

// Reached by the filter through gUtilFuncs.
SPBasicSuite* GetBasicSuite() { return BasicSuite(); }
PlugUtilFuncs gUtilFuncs{GetBasicSuite};
piSuites gPiSuites{1, &gUtilFuncs};
}  // namespace

// host_ is declared before previous_, so the host state becomes active first; std::exchange keeps
// the outer session so that the destructor can restore it.
PremiereSessionScope::PremiereSessionScope(PremiereSession& session, HostState& host)
    : host_(host), previous_(std::exchange(activeSession, &session)) {}

// Restores the outer session, or null, before host_'s own scope ends.
PremiereSessionScope::~PremiereSessionScope() { activeSession = previous_; }

// The last three names all share one placeholder table, which the filter may acquire but is never
// called.
void RegisterPremiereSuites(SuiteTable& suites) {
  suites.Add(kPrSDKGPUDeviceSuite, kPrSDKGPUDeviceSuiteVersion, &kGpuDeviceSuite);
  suites.Add(kPrSDKPPixSuite, kPrSDKPPixSuiteVersion, &kPPixSuite);
  suites.Add(kPrSDKPPix2Suite, kPrSDKPPix2SuiteVersion, &kPPix2Suite);
  suites.Add(kPrSDKTimeSuite, kPrSDKTimeSuiteVersion, &kTimeSuite);
  suites.Add(kPrSDKVideoSegmentSuite, kPrSDKVideoSegmentSuiteVersion, &kVideoSegmentSuite);
  suites.Add(kPrSDKMemoryManagerSuite, kPrSDKMemoryManagerSuiteVersion, &kUncalledSuite);
  suites.Add(kPrSDKGPUImageProcessingSuite, kPrSDKGPUImageProcessingSuiteVersion, &kUncalledSuite);
  suites.Add(kPFTransitionSuite, kPFTransitionSuiteVersion, &kUncalledSuite);
}

// Every caller gets the same static block; nothing in it depends on the session.
piSuitesPtr PremierePiSuites() { return &gPiSuites; }

}  // namespace qvx::host::premiere

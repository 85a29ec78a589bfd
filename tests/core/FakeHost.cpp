/*
 * Implements the fake host. A static Callbacks struct supplies the C function pointers that the
 * effect reaches through in_data and the suite table. Each callback finds the live Host through
 * the static Host::current, which the constructor sets and the destructor clears, so only one Host
 * should be live at a time. Handles are recorded in handles_ so that handleSize and liveHandles
 * can report them, and the destructor frees whatever the code under test left behind. Failure
 * switches are read at call time, so a test may change them between calls.
 */
#include "FakeHost.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fake {

Host* Host::current = nullptr;

struct Callbacks {
  // No null check: a callback made while no Host is live dereferences null.
  static Host& host() { return *Host::current; }

  // Handle suite: a handle points at a malloc'ed block.
  static PF_Handle NewHandle(A_u_long size) {
    if (host().failNewHandle) return nullptr;
    // A handle is a pointer to a pointer. The outer malloc holds one void*, and that points at the
    // zeroed data block.
    auto handle = static_cast<PF_Handle>(std::malloc(sizeof(void*)));
    *handle = std::calloc(1, size ? size : 1);
    host().handles_[handle] = size;
    return handle;
  }
  static void* LockHandle(PF_Handle handle) { return handle ? *handle : nullptr; }
  static void UnlockHandle(PF_Handle) {}
  static void DisposeHandle(PF_Handle handle) {
    // A handle that is null, already disposed or never made here is ignored. Erasing first means a
    // second dispose of the same handle frees nothing.
    if (!handle || !host().handles_.erase(handle)) return;
    std::free(*handle);
    std::free(handle);
  }
  static A_u_long HandleSize(PF_Handle handle) { return static_cast<A_u_long>(host().handleSize(handle)); }

  static A_Err RegisterWithAEGP(AEGP_GlobalRefcon, const A_char*, AEGP_PluginID* id) {
    // On failure the id is left unwritten.
    if (host().registerWithAEGPError) return host().registerWithAEGPError;
    *id = host().pluginIdToGive;
    return A_Err_NONE;
  }
  static A_Err GetNewEffectForEffect(AEGP_PluginID, PF_ProgPtr, AEGP_EffectRefH* effect) {
    if (host().newEffectError) return host().newEffectError;
    *effect = reinterpret_cast<AEGP_EffectRefH>(0x1234);
    return A_Err_NONE;
  }
  static A_Err DisposeEffect(AEGP_EffectRefH) { return A_Err_NONE; }

  // The suite tables are function-local statics, so their addresses outlive every Host. They hold
  // no per-host state, because each callback goes through current.
  static void OfferSuites(FakeBasicSuite& suites) {
    static PF_HandleSuite1 handles{NewHandle, LockHandle, UnlockHandle, DisposeHandle, HandleSize, nullptr};
    static AEGP_UtilitySuite3 utility{nullptr, RegisterWithAEGP};
    static AEGP_PFInterfaceSuite1 pfInterface{GetNewEffectForEffect};
    static AEGP_EffectSuite2 effects{DisposeEffect};
    suites.Offer(kPFHandleSuite, kPFHandleSuiteVersion1, &handles);
    suites.Offer(kAEGPUtilitySuite, kAEGPUtilitySuiteVersion3, &utility);
    suites.Offer(kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1, &pfInterface);
    suites.Offer(kAEGPEffectSuite, kAEGPEffectSuiteVersion2, &effects);
  }

  // The hook runs before formatting, so a throwing hook leaves the buffer untouched.
  static int Sprintf(A_char* buffer, const A_char* format, ...) {
    if (host().onSprintf) host().onSprintf();
    va_list args;
    va_start(args, format);
    // The caller's buffer is taken to be 256 bytes; longer text is truncated, and vsnprintf still
    // returns the full length.
    const int written = std::vsnprintf(buffer, 256, format, args);
    va_end(args);
    return written;
  }
  static A_char* Strcpy(A_char* dest, const A_char* src) { return std::strcpy(dest, src); }

  static PF_Err AddParam(PF_ProgPtr, PF_ParamIndex, PF_ParamDefPtr def) {
    if (host().addParamError) return host().addParamError;
    // Stores a copy, so tests can read names and UI sizes after the effect's own definition is
    // gone.
    host().addedParams.push_back(*def);
    return PF_Err_NONE;
  }
  static PF_Err RegisterUI(PF_ProgPtr, PF_CustomUIInfo*) { return PF_Err_NONE; }
  static PF_Err Checkout(PF_ProgPtr, PF_ParamIndex index, A_long, A_long, A_u_long, PF_ParamDef* param) {
    if (host().checkoutError) return host().checkoutError;
    *param = host().checkoutValues[index];
    return PF_Err_NONE;
  }
  static PF_Err Checkin(PF_ProgPtr, PF_ParamDef*) {
    // Counts every check-in, even one that then reports checkinError, so tests can confirm that a
    // check-in follows a failed checkout.
    ++host().checkins;
    return host().checkinError;
  }
};

Host::Host() {
  current = this;
  Callbacks::OfferSuites(suites);
  formats.OfferTo(suites);
  utils_.ansi.sprintf = Callbacks::Sprintf;
  utils_.ansi.strcpy = Callbacks::Strcpy;
  in_data.pica_basicP = suites.Basic();
  in_data.utils = &utils_;
  in_data.inter.add_param = Callbacks::AddParam;
  in_data.inter.register_ui = Callbacks::RegisterUI;
  in_data.inter.checkout_param = Callbacks::Checkout;
  in_data.inter.checkin_param = Callbacks::Checkin;
  in_data.appl_id = PF_APPL_ID_AE;
  // Shows up in the welcome log line as "13.28".
  in_data.version = {13, 28};
  in_data.effect_ref = reinterpret_cast<PF_ProgPtr>(0x42);
  in_data.time_scale = 30;
}

Host::~Host() {
  while (!handles_.empty()) Callbacks::DisposeHandle(handles_.begin()->first);
  current = nullptr;
}

std::size_t Host::handleSize(PF_Handle handle) const {
  const auto found = handles_.find(handle);
  // An unknown handle reports size 0.
  return found == handles_.end() ? 0 : found->second;
}

}  // namespace fake

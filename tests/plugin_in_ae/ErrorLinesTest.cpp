// Every ERROR line the handlers write names the function that writes it: one case per line, each
// reached through the built plug-in with the host's faults, in both builds.
#include <algorithm>
#include <functional>

#include "AeHostTestSupport.h"
#include "EffectAnswers.h"
#include "host/drawbot/CustomUi.h"

namespace qvx::host::test {
namespace {

// A build in its own temporary environment, so that its log holds this case's lines only, with an
// After Effects host that has not been set up yet. What global set-up made is set down at the end.
struct Scene {
  // mac selects which build's log LogLines reads. env is declared first, so it is built before the
  // plug-in and host and destroyed after them.
  explicit Scene(DeviceKind kind)
      : mac(kind == DeviceKind::Metal), plugin(PluginFor(kind)), host(plugin, HostApp::AfterEffects) {}
  // Global set-down runs only when global data exists, so a case whose global set-up failed is not
  // set down. It runs in the destructor body, while host and plugin are still alive.
  ~Scene() {
    if (host.GlobalData()) host.GlobalSetdown();
  }
  // A Scene owns its environment and host and sets the host down on destruction, so it cannot be
  // copied.
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;
  // These are EXPECTs, not ASSERTs, so a failed set-up is recorded and the case still sends its
  // command and checks its log.
  void SetUp() {
    EXPECT_EQ(host.GlobalSetup(), PF_Err_NONE);
    EXPECT_EQ(host.ParamsSetup(), PF_Err_NONE);
  }
  std::vector<std::string> Log() const { return LogLines(env, mac); }

  TemporaryEnvironment env;
  bool mac;
  PluginLibrary plugin;
  EffectHost host;
};

using Trigger = std::function<std::vector<std::string>(DeviceKind)>;

// The fault is armed before GlobalSetup, and GlobalSetup's result is ignored because only the log
// is compared. The log is copied out before the Scene is destroyed.
std::vector<std::string> GlobalSetupWith(DeviceKind kind, const std::function<void(FaultPlan&)>& fault) {
  Scene scene(kind);
  fault(scene.host.State().faults);
  scene.host.GlobalSetup();
  return scene.Log();
}

// in_data, out_data and params are null; only extra is passed through as given.
std::vector<std::string> SentToASetUpEffect(DeviceKind kind, PF_Cmd cmd, void* extra) {
  Scene scene(kind);
  scene.SetUp();
  scene.host.Send(cmd, nullptr, nullptr, extra);
  return scene.Log();
}

// A GPU smart render of a 16-frame clip's frame 12 ("Frames" 10) on the build's device; `setUp`
// false leaves the device without the effect's kernels.
std::vector<std::string> GpuRenderWith(DeviceKind kind, const std::function<void(FaultPlan&)>& fault,
                                       bool setUp = true) {
  EffectRig rig(PluginFor(kind));
  // With setUp false, the raw device is added without running SetUpDevice, so the effect's kernels
  // are never set up on it.
  const A_u_long device = setUp ? rig.SetUpDevice(kind) : rig.AddDevice(OpenDevice(kind));
  const auto clip = MakeSyntheticClip(32, 18, 16);
  SmartRenderer renderer(rig.Host(), *clip, SmartRenderSettings{device, PixelDepth::Eight, {}});
  // Faults are armed after the renderer is built, so its construction is unaffected. They are
  // cleared before the log is read, so the rig's teardown runs without them.
  fault(rig.State().faults);
  RgbaImage out;
  renderer.RenderFrame(*clip, 12, out);
  rig.State().faults.Clear();
  return rig.Log();
}

// file and function must match the bracketed location of the line, and text the message after it.
struct ErrorLineCase {
  const char* label;
  Trigger trigger;
  const char* file;
  const char* function;
  std::string text;
};

// "ERROR [<file>:<line>:<function>] :: <text>", the line a decimal number.
bool IsErrorLine(const std::string& line, const ErrorLineCase& expected) {
  // Example: for file "Quorvex.cpp", function "GlobalSetup" and text "X", the line "ERROR
  // [Quorvex.cpp:42:GlobalSetup] :: X" leaves "42" between head and tail.
  const std::string head = std::string("ERROR [") + expected.file + ":";
  const std::string tail = std::string(":") + expected.function + "] :: " + expected.text;
  // The size check rejects a line with nothing between head and tail, or one where head and tail
  // overlap.
  if (!line.starts_with(head) || !line.ends_with(tail) || line.size() <= head.size() + tail.size()) return false;
  const std::string number = line.substr(head.size(), line.size() - head.size() - tail.size());
  return number.find_first_not_of("0123456789") == std::string::npos;
}

const std::vector<ErrorLineCase>& Cases() {
  // Built once, on the first call. One fault can serve several cases, each looking for a different
  // line. NewHandle giving nothing, for instance, is checked both for the GlobalSetup line and for
  // EffectMain's code line.
  static const std::vector<ErrorLineCase> cases = {
      {"no global data handle",
       [](DeviceKind k) { return GlobalSetupWith(k, [](FaultPlan& f) { f.GiveNothing(HostCall::NewHandle); }); },
       "Quorvex.cpp", "GlobalSetup", "Global Data Handle memory allocation failed"},
      {"global data not locked",
       [](DeviceKind k) { return GlobalSetupWith(k, [](FaultPlan& f) { f.GiveNothing(HostCall::LockHandle); }); },
       "Quorvex.cpp", "GlobalSetup", "Global Data memory allocation failed"},
      // The pixels of the 250 × 70 about image: 3 bytes a pixel on macOS, 4 on Windows.
      {"no handle for the about image",
       [](DeviceKind k) {
         // 250 × 70 = 17500 pixels, so the byte count passed to GiveNothing with NewHandle is
         // 52500 on Metal and 70000 otherwise.
         const long pixels = 250 * 70 * (k == DeviceKind::Metal ? 3 : 4);
         return GlobalSetupWith(k, [pixels](FaultPlan& f) { f.GiveNothing(HostCall::NewHandle, pixels); });
       },
       "Quorvex.cpp", "GlobalSetup", answers::kAboutImageMissingError},
      {"a handler's error code",
       [](DeviceKind k) { return GlobalSetupWith(k, [](FaultPlan& f) { f.GiveNothing(HostCall::NewHandle); }); },
       "Quorvex.cpp", "EffectMain", "PF_Cmd_GLOBAL_SETUP. Code: PF_Err_INTERNAL_STRUCT_DAMAGED (512)"},
      {"a thrown code",
       [](DeviceKind k) { return GlobalSetupWith(k, [](FaultPlan& f) { f.LackSuite("PF Handle Suite"); }); },
       "Quorvex.cpp", "EffectMain",
       "Try Catch Exception code at event PF_Cmd_GLOBAL_SETUP is PF_Err_BAD_CALLBACK_PARAM (516)"},
      {"render without a parameter array",
       [](DeviceKind k) { return SentToASetUpEffect(k, PF_Cmd_RENDER, nullptr); }, "Quorvex_CPU.cpp", "RenderCPU",
       "Input or Output data is unavailable"},
      {"event without extra", [](DeviceKind k) { return SentToASetUpEffect(k, PF_Cmd_EVENT, nullptr); },
       "Quorvex_UI_Handler.cpp", "HandleEvent", "Something wrong. Extra is MULL"},
      {"control drawn without a drawing reference",
       [](DeviceKind k) {
         // The event lives on in this lambda while Send reads its extra through the pointer. Its
         // drawing reference is null, and its rectangle is 250 by 90.
         drawbot::EventRecord event = drawbot::effectControlDrawEvent(nullptr, PF_Rect{0, 0, 250, 90});
         return SentToASetUpEffect(k, PF_Cmd_EVENT, &event.extra);
       },
       "Quorvex_UI_Handler.cpp", "DrawEvent", "Cannot acquire Drawing Reference"},
      {"window drawn without a drawing reference",
       [](DeviceKind k) {
         // A composition-window draw event with a null drawing reference, kept alive across Send
         // in the same way.
         drawbot::EventRecord event = drawbot::windowDrawEvent(nullptr, PF_Window_COMP);
         return SentToASetUpEffect(k, PF_Cmd_EVENT, &event.extra);
       },
       "Quorvex_UI_Handler.cpp", "DrawCompUIEvent", "Cannot acquire Drawing Reference"},
      {"frame array not locked",
       [](DeviceKind k) { return GpuRenderWith(k, [](FaultPlan& f) { f.GiveNothing(HostCall::LockHandle); }); },
       "Quorvex.cpp", "SmartRender", "Cannot initialize layer frames"},
      {"no world for the oldest frame",
       [](DeviceKind k) {
         return GpuRenderWith(k, [](FaultPlan& f) { f.GiveNothing(HostCall::CheckoutLayerPixels, 9); });
       },
       "Quorvex.cpp", "SmartRender", "Reached a last NULL frame"},
      {"device without the effect's kernels",
       [](DeviceKind k) { return GpuRenderWith(k, [](FaultPlan&) {}, false); }, "Quorvex_AePrGPU_Functions.h",
       "GPURender", "KernelList pointer is null"},
  };
  return cases;
}

class ErrorLines : public testing::TestWithParam<DeviceKind> {};

// Every case runs in each build. Exactly one matching line is required: zero means the line was
// not written or names another function, and two means it was written twice.
TEST_P(ErrorLines, NameTheFunctionThatWritesThem) {
  for (const ErrorLineCase& c : Cases()) {
    SCOPED_TRACE(c.label);
    const std::vector<std::string> log = c.trigger(GetParam());
    const auto written = std::count_if(log.begin(), log.end(), [&](const std::string& line) { return IsErrorLine(line, c); });
    EXPECT_EQ(written, 1) << "expected \"" << c.function << "\" with \"" << c.text << "\" in:\n"
                          << testing::PrintToString(log);
  }
}

// Test names end in "mac" for the Metal build and "win" for the OpenCL build.
INSTANTIATE_TEST_SUITE_P(Builds, ErrorLines, testing::Values(DeviceKind::OpenCL, DeviceKind::Metal),
                         [](const auto& testInfo) { return testInfo.param == DeviceKind::Metal ? "mac" : "win"; });

}  // namespace
}  // namespace qvx::host::test

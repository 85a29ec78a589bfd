// Registration through PluginDataEntryFunction, as a host calls it at start-up.
#include "HostTestSupport.h"
#include "host/ae/Registration.h"

namespace qvx::host::test {
namespace {

// Each test in this fixture runs once for every build in BothBuilds().
class RegistrationTest : public PluginTest {};

// The entry function must call the host's callback exactly once. The API version 13.28 here
// matches the version in the After Effects welcome line.
TEST_P(RegistrationTest, HandsOverTheRegistrationDataOnce) {
  const RegistrationResult registration = RegisterPlugin(*plugin_);
  const RegistrationData& data = registration.data;
  EXPECT_EQ(registration.result, PF_Err_NONE);
  EXPECT_EQ(data.callbackCalls, 1);
  EXPECT_TRUE(data.pluginDataPointerKept);
  EXPECT_EQ(data.name, "Quorvex");
  EXPECT_EQ(data.matchName, "KWTLQRVX");
  EXPECT_EQ(data.category, "Halvardine");
  EXPECT_EQ(data.entryPoint, "EffectMain");
  EXPECT_EQ(data.kind, 0x65464B54);  // 'eFKT', an effect
  EXPECT_EQ(data.apiVersionMajor, 13);
  EXPECT_EQ(data.apiVersionMinor, 28);
  EXPECT_EQ(data.reservedInfo, 8);
}

// Whatever the callback answers, errors included, must come back unchanged as the entry function's
// result.
TEST_P(RegistrationTest, ReturnsWhatTheCallbackAnswers) {
  for (const PF_Err answer : {PF_Err_NONE, PF_Err_OUT_OF_MEMORY, PF_Err_INVALID_CALLBACK}) {
    EXPECT_EQ(RegisterPlugin(*plugin_, answer).result, answer);
  }
}

// BuildName gives each instantiated build a readable test name.
INSTANTIATE_TEST_SUITE_P(Builds, RegistrationTest, testing::ValuesIn(BothBuilds()), BuildName);

}  // namespace
}  // namespace qvx::host::test

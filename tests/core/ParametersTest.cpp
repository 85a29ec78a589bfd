/*
 * Tests the parameter table and the param helpers. It covers the order of disk ids, getID's lookup
 * from disk id to host index, and countPopup. It covers the typed getters, which check a value out
 * of the host and back in. It covers ParamsSetup and RegisterParams, which register each row
 * through add_param. Getters read fake::Host::checkoutValues, keyed by host index, and the host
 * counts check-ins; registration tests read addedParams in call order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "FakeHost.h"
#include "TestSupport.h"
#include "core/Quorvex.h"
#include "core/Quorvex_Parameters.h"

using namespace testing_support;

namespace {

TEST(ParameterTable, DiskIdsInHostOrder) {
  // A row's position is its host index and its value is its disk id, so disk id 23 sits at index
  // 2, as getID confirms below.
  const std::vector<int32_t> expected = {0, 1, 23, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 18, 19, 20, 16, 17, 22, 21};
  std::vector<int32_t> ids;
  for (const auto& row : parameters) ids.push_back(row.id);
  EXPECT_EQ(ids, expected);
}

TEST(GetID, FindsHostIndexOrThrows) {
  EXPECT_EQ(param::getID(0, parameters), 0);
  EXPECT_EQ(param::getID(23, parameters), 2);
  EXPECT_EQ(param::getID(21, parameters), 23);
  EXPECT_EQ(param::getID(16, parameters), 20);
  // An id above the largest one and a negative id both throw runtime_error with the same fixed
  // text.
  for (int32_t missing : {25, -1}) {
    try {
      param::getID(missing, parameters);
      FAIL() << "no exception for " << missing;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Parameter with given Disk ID not found");
    }
  }
}

TEST(CountPopup, CountsPiecesLikeALineReader) {
  // Pieces separated by '|' are counted the way a line reader counts lines. A trailing empty piece
  // is not counted ("a|" gives 1), but leading and middle ones are ("|a" gives 2, "a||b" gives 3),
  // and "" gives 0.
  EXPECT_EQ(param::countPopup("Choose Preset...|(-|Default|Fine|Intense|Choppy|Slow Motion"), 7);
  EXPECT_EQ(param::countPopup("Result|Motion|Displace|FlowMag|Shift"), 5);
  EXPECT_EQ(param::countPopup(""), 0);
  EXPECT_EQ(param::countPopup("a|"), 1);
  EXPECT_EQ(param::countPopup("|a"), 2);
  EXPECT_EQ(param::countPopup("a||b"), 3);
}

// ---- Getters --------------------------------------------------------------------------------

PF_ParamDef Slider(double value) {
  PF_ParamDef def{};
  def.u.fs_d.value = value;
  return def;
}
PF_ParamDef Angle(PF_Fixed value) {
  PF_ParamDef def{};
  def.u.ad.value = value;
  return def;
}

TEST(Getters, SliderConversions) {
  fake::Host host;
  struct Case {
    double hostValue;
    float divisor;
    int32_t asInt;
    float asFloat;
    double asDouble;
  };
  // The host value is divided by the divisor and then converted. Integers truncate toward zero, so
  // 12.9 gives 12 and -12.9 gives -12. 50/2 gives 25, and 1/3 gives 0 as an int.
  for (const Case& c : {Case{12.9, 1, 12, 12.9f, 12.9}, Case{-12.9, 1, -12, -12.9f, -12.9},
                        Case{50, 2, 25, 25, 25}, Case{500, 1, 500, 500, 500}, Case{1, 3, 0, float(1.0 / 3), 1.0 / 3}}) {
    host.checkoutValues[9] = Slider(c.hostValue);
    // -7 shows whether a getter wrote its output at all.
    int32_t i = -7;
    float f = -7;
    double d = -7;
    EXPECT_EQ(param::getFloatSliderParam(&host.in_data, &host.out_data, 9, &i, c.divisor), PF_Err_NONE);
    EXPECT_EQ(param::getFloatSliderParam(&host.in_data, &host.out_data, 9, &f, c.divisor), PF_Err_NONE);
    EXPECT_EQ(param::getFloatSliderParam(&host.in_data, &host.out_data, 9, &d, c.divisor), PF_Err_NONE);
    EXPECT_EQ(i, c.asInt) << c.hostValue;
    EXPECT_EQ(f, c.asFloat) << c.hostValue;
    EXPECT_EQ(d, c.asDouble) << c.hostValue;
  }
  // 5 cases times 3 calls is 15: one check-in per call.
  EXPECT_EQ(host.checkins, 15);
}

TEST(Getters, AngleDegreesAndRadians) {
  fake::Host host;
  // 2949120 is 45 × 65536 in the 16.16 fixed-point angle, so it reads as 45 degrees, or 45·π/180 =
  // 0.785398… radians. The float case gets the double result cast down.
  host.checkoutValues[13] = Angle(2949120);
  double degrees = 0, radians = 0;
  float radiansFloat = 0;
  param::getAngleParam(&host.in_data, &host.out_data, 13, &degrees, false);
  param::getAngleParam(&host.in_data, &host.out_data, 13, &radians, true);
  param::getAngleParam(&host.in_data, &host.out_data, 13, &radiansFloat, true);
  EXPECT_EQ(degrees, 45.0);
  EXPECT_EQ(radians, 0.7853981633974483);
  EXPECT_EQ(radiansFloat, static_cast<float>(0.7853981633974483));
  host.checkoutValues[13] = Angle(-65536);
  param::getAngleParam(&host.in_data, &host.out_data, 13, &degrees, false);
  // -65536 gives -1 degree: the sign is kept.
  EXPECT_EQ(degrees, -1.0);
}

TEST(Getters, PopupAndCheckbox) {
  fake::Host host;
  PF_ParamDef popup{};
  popup.u.pd.value = 4;
  PF_ParamDef checkbox{};
  checkbox.u.bd.value = 2;
  host.checkoutValues[4] = popup;
  host.checkoutValues[22] = checkbox;
  int32_t item = 0;
  bool checked = false;
  EXPECT_EQ(param::getPopupParam(&host.in_data, &host.out_data, 4, &item), PF_Err_NONE);
  EXPECT_EQ(param::getCheckboxParam(&host.in_data, &host.out_data, 22, &checked), PF_Err_NONE);
  EXPECT_EQ(item, 4);
  // A stored 2 counts as checked, so any non-zero value is true.
  EXPECT_TRUE(checked);
}

TEST(Getters, FailedCheckoutStoresZeroAndWinsOverCheckin) {
  fake::Host host;
  host.checkoutValues[9] = Slider(33);
  host.checkoutError = PF_Err_OUT_OF_MEMORY;
  host.checkinError = PF_Err_INVALID_INDEX;
  double value = 99;
  bool checked = true;
  EXPECT_EQ(param::getFloatSliderParam(&host.in_data, &host.out_data, 9, &value, 1), PF_Err_OUT_OF_MEMORY);
  EXPECT_EQ(param::getCheckboxParam(&host.in_data, &host.out_data, 9, &checked), PF_Err_OUT_OF_MEMORY);
  // A failed checkout writes 0 and false over the earlier 99 and true. Its code is returned over
  // the check-in's, and each call still checks in once.
  EXPECT_EQ(value, 0.0);
  EXPECT_FALSE(checked);
  EXPECT_EQ(host.checkins, 2);

  host.checkoutError = PF_Err_NONE;
  EXPECT_EQ(param::getFloatSliderParam(&host.in_data, &host.out_data, 9, &value, 1), PF_Err_INVALID_INDEX);
  // With the checkout working, the check-in error is returned, yet the value 33 is still written.
  EXPECT_EQ(value, 33.0);
}

// ---- Registration ---------------------------------------------------------------------------

// Puts a global data handle with (or without) an about image of the given size in the host.
void GiveGlobalData(fake::Host& host, DrawbotCachedImage* image) {
  const void* suite = nullptr;
  host.in_data.pica_basicP->AcquireSuite(kPFHandleSuite, kPFHandleSuiteVersion1, &suite);
  auto* handles = static_cast<const PF_HandleSuite1*>(suite);
  PF_Handle handle = handles->host_new_handle(sizeof(GlobalData));
  // Placement new builds GlobalData in the fake host's zeroed block, which is exactly
  // sizeof(GlobalData). The host later frees that block without running a destructor.
  auto* global = new (handles->host_lock_handle(handle)) GlobalData();
  global->aboutImage = image;
  host.in_data.global_data = handle;
}

TEST(ParamsSetup, AboutControlSizeFollowsImageOrFallsBack) {
  {
    fake::Host host;
    DrawbotCachedImage image{nullptr, 3, 100, 31, 0};
    GiveGlobalData(host, &image);
    ParamsSetup(&host.in_data, &host.out_data, nullptr, nullptr);
    EXPECT_EQ(host.addedParams[0].ui_width, 100);
    // This image gives a 100 × 51 About control; without an image the control falls back to 250 ×
    // 90.
    EXPECT_EQ(host.addedParams[0].ui_height, 51);
  }
  // Both a null image and no global handle at all give the fallback size with no error.
  for (bool withGlobalData : {true, false}) {
    fake::Host host;
    if (withGlobalData) GiveGlobalData(host, nullptr);
    EXPECT_EQ(ParamsSetup(&host.in_data, &host.out_data, nullptr, nullptr), PF_Err_NONE);
    EXPECT_EQ(host.addedParams[0].ui_width, 250);
    EXPECT_EQ(host.addedParams[0].ui_height, 90);
  }
}

TEST(ParamsSetup, UnimplementedKindIsLoggedAndSkipped) {
  TempLog log;
  fake::Host host;
  std::vector<param::UserParam> rows = parameters;
  // Kind 6 is a value that registration does not handle; the row goes in at position 5.
  rows.insert(rows.begin() + 5, param::UserParam{.id = 30, .kind = static_cast<param::UserParamType>(6), .name = "X"});
  EXPECT_EQ(RegisterParams(&host.in_data, &host.out_data, rows), PF_Err_INVALID_INDEX);
  EXPECT_EQ(host.addedParams.size(), 23u);
  // RegisterParams returns PF_Err_INVALID_INDEX and calls add_param 23 times, while num_params
  // counts all 25 rows, the skipped one included.
  EXPECT_EQ(host.out_data.num_params, 25);
  const auto errors = log.errorTexts();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].starts_with("KWT :: ERROR [Quorvex_Parameters.cpp:")) << errors[0];
  EXPECT_NE(errors[0].find(":ParamsSetup] :: "), std::string::npos) << errors[0];
  EXPECT_EQ(ErrorMessage(errors[0]), "Unimplemented parameter: 6, name: X, id: 30");
}

TEST(ParamsSetup, RowMissingARequiredFieldThrows) {
  fake::Host host;
  std::vector<param::UserParam> rows = {
      {.id = 1, .kind = param::FLOAT_SLIDER, .name = "S", .defaultValue = 1.0f, .precision = std::nullopt}};
  // A missing precision throws from the std::optional. A float default on a checkbox throws
  // bad_variant_access, so the default's type must match the row's kind.
  EXPECT_THROW(RegisterParams(&host.in_data, &host.out_data, rows), std::bad_optional_access);
  rows = {{.id = 1, .kind = param::CHECKBOX, .name = "C", .defaultValue = 1.0f}};
  EXPECT_THROW(RegisterParams(&host.in_data, &host.out_data, rows), std::bad_variant_access);
}

TEST(ParamsSetup, LongNamesAreCutTo31Characters) {
  fake::Host host;
  std::vector<param::UserParam> rows = {{.id = 1, .kind = param::GROUP_START, .name = std::string(40, 'n')}};
  RegisterParams(&host.in_data, &host.out_data, rows);
  // Names are cut to their first 31 characters.
  EXPECT_EQ(std::string(host.addedParams[0].name), std::string(31, 'n'));
}

}  // namespace

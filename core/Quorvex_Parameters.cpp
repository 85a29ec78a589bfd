/*
 * Declares the effect's parameters as a table, registers them with the host, reads their values at
 * render time and applies presets when the Preset popup changes. A row's position in the table is
 * its host index. getID turns a disk id into that index, and every reader and writer goes through
 * it. ParamsSetup walks the same table through RegisterParams. The getters check a parameter out
 * at the current time, read it and check it back in. UserChangedParam reacts to the supervised
 * Preset popup by writing stored values into the params array and then resetting the popup.
 */
#include "core/Quorvex_Parameters.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "AEGP_SuiteHandler.h"
#include "LogsController.h"
#include "core/Quorvex.h"

using param::UserParam;

// ---------------------------------------------------------------------------------------------
// The table

namespace {
// Disk id of the Preset popup. It sits at index 2 of the table, after the input layer and About.
constexpr int32_t kPresetDiskId = 23;
// Popup values are 1-based: 1 is "Choose Preset...", 2 is the "(-" item and Default is 3, which
// matches the item numbers in PRESETS.
constexpr char kPresetItems[] = "Choose Preset...|(-|Default|Fine|Intense|Choppy|Slow Motion";
constexpr char kDebugDisplayItems[] = "Result|Motion|Displace|FlowMag|Shift";
constexpr int32_t kPercent = PF_ValueDisplayFlag_PERCENT;
}  // namespace

// "Velocity Threshold" and "Displace Threshold" are ordinary visible sliders (display flags 0):
// the presets set them and pre-render reads them, so the user should see what a preset did.
const std::vector<UserParam> parameters = {
    {.id = 0, .kind = param::INPUT_LAYER},
    {.id = 1, .kind = param::ABOUT_CONTROL, .name = "About"},
    {.id = kPresetDiskId, .kind = param::POPUP, .name = "Preset", .value = kPresetItems, .defaultValue = 1,
     .uiFlags = std::nullopt, .paramFlags = PF_ParamFlag_SUPERVISE | PF_ParamFlag_CANNOT_TIME_VARY},
    {.id = 2, .kind = param::GROUP_START, .name = "Debug", .uiFlags = PF_PUI_INVISIBLE},
    {.id = 3, .kind = param::POPUP, .name = "Debug Display", .value = kDebugDisplayItems, .defaultValue = 1,
     .uiFlags = PF_PUI_INVISIBLE},
    {.id = 4, .kind = param::GROUP_END},
    {.id = 5, .kind = param::GROUP_START, .name = "Motion"},
    {.id = 6, .kind = param::FLOAT_SLIDER, .name = "Frames", .defaultValue = 10.0f, .min = 3.0f, .max = 50.0f,
     .precision = PF_Precision_INTEGER},
    {.id = 7, .kind = param::FLOAT_SLIDER, .name = "Frames offset", .defaultValue = 1.0f, .min = -100.0f,
     .max = 100.0f, .precision = PF_Precision_INTEGER},
    {.id = 8, .kind = param::FLOAT_SLIDER, .name = "Min Velocity", .defaultValue = 1.0f},
    {.id = 9, .kind = param::FLOAT_SLIDER, .name = "Max Velocity", .defaultValue = 50.0f},
    {.id = 10, .kind = param::FLOAT_SLIDER, .name = "Velocity Threshold", .defaultValue = 15.0f},
    {.id = 11, .kind = param::FLOAT_SLIDER, .name = "Displace Threshold", .defaultValue = 50.0f},
    {.id = 12, .kind = param::ANGLE, .name = "Motion Angle", .defaultValue = 45.0f},
    {.id = 13, .kind = param::FLOAT_SLIDER, .name = "Motion Size", .defaultValue = 10.0f},
    {.id = 14, .kind = param::GROUP_END},
    {.id = 15, .kind = param::GROUP_START, .name = "Look"},
    {.id = 18, .kind = param::FLOAT_SLIDER, .name = "Amount", .defaultValue = 80.0f,
     .precision = PF_Precision_HUNDREDTHS, .uiFlags = kPercent},
    {.id = 19, .kind = param::FLOAT_SLIDER, .name = "Trails", .defaultValue = 20.0f,
     .precision = PF_Precision_HUNDREDTHS, .uiFlags = kPercent},
    {.id = 20, .kind = param::FLOAT_SLIDER, .name = "Displacement", .defaultValue = 10.0f,
     .precision = PF_Precision_HUNDREDTHS, .uiFlags = kPercent},
    {.id = 16, .kind = param::FLOAT_SLIDER, .name = "Chromatic", .defaultValue = 50.0f,
     .precision = PF_Precision_HUNDREDTHS, .uiFlags = kPercent},
    {.id = 17, .kind = param::ANGLE, .name = "Chromatic Offset", .defaultValue = 0.0f},
    {.id = 22, .kind = param::CHECKBOX, .name = "Premultiply", .defaultValue = true},
    {.id = 21, .kind = param::GROUP_END},
};

// A linear search by id. The index it returns is also the host index, because registration appends
// rows in table order. An unknown id throws rather than returning a sentinel.
int32_t param::getID(int32_t diskId, const std::vector<UserParam>& rows) {
  for (std::size_t index = 0; index < rows.size(); ++index) {
    if (rows[index].id == diskId) return static_cast<int32_t>(index);
  }
  throw std::runtime_error("Parameter with given Disk ID not found");
}

// Each '|' ends an item, so the preset list counts 7 and the debug list 5. An empty string gives
// 0, and a trailing '|' adds no item.
int32_t param::countPopup(const std::string& items) {
  std::istringstream stream(items);
  std::string item;
  int32_t count = 0;
  while (std::getline(stream, item, '|')) ++count;
  return count;
}

// ---------------------------------------------------------------------------------------------
// Getters: check out at the current time, read, check in.

namespace {

// The read runs and the checkin follows even when checkout failed. A checkout error wins over a
// checkin error.
template <typename Read>
PF_Err ReadCheckedOutParam(PF_InData* in_data, int32_t index, Read read) {
  PF_ParamDef def{};
  PF_Err err = in_data->inter.checkout_param(in_data->effect_ref, index, in_data->current_time, in_data->time_step,
                                             in_data->time_scale, &def);
  read(def);  // a failed checkout leaves the record zeroed, so 0 / false is stored
  const PF_Err checkinErr = in_data->inter.checkin_param(in_data->effect_ref, &def);
  if (err == PF_Err_NONE) err = checkinErr;
  return err;
}

// PF_Fixed is 16.16 fixed point: 45 degrees arrives as 2949120, divides back to 45.0, and in
// radians gives about 0.7854.
double AngleDegrees(const PF_ParamDef& def, bool radians) {
  const double degrees = def.u.ad.value / 65536.0;
  return radians ? 3.141592653589793 * degrees / 180.0 : degrees;
}

}  // namespace

// The int version truncates toward zero after dividing: 10.9 with divisor 1 reads as 10, and 80
// with divisor 100 reads as 0.
PF_Err param::getFloatSliderParam(PF_InData* in_data, PF_OutData*, int32_t index, int32_t* value, float divisor) {
  return ReadCheckedOutParam(in_data, index, [&](const PF_ParamDef& def) {
    *value = static_cast<int32_t>(def.u.fs_d.value / static_cast<double>(divisor));
  });
}
// The division happens in double before narrowing, so 80 with divisor 100 reads as 0.8.
PF_Err param::getFloatSliderParam(PF_InData* in_data, PF_OutData*, int32_t index, float* value, float divisor) {
  return ReadCheckedOutParam(in_data, index, [&](const PF_ParamDef& def) {
    *value = static_cast<float>(def.u.fs_d.value / static_cast<double>(divisor));
  });
}
PF_Err param::getFloatSliderParam(PF_InData* in_data, PF_OutData*, int32_t index, double* value, float divisor) {
  return ReadCheckedOutParam(in_data, index, [&](const PF_ParamDef& def) {
    *value = def.u.fs_d.value / static_cast<double>(divisor);
  });
}
PF_Err param::getAngleParam(PF_InData* in_data, PF_OutData*, int32_t index, double* value, bool radians) {
  return ReadCheckedOutParam(in_data, index, [&](const PF_ParamDef& def) { *value = AngleDegrees(def, radians); });
}
PF_Err param::getAngleParam(PF_InData* in_data, PF_OutData*, int32_t index, float* value, bool radians) {
  return ReadCheckedOutParam(in_data, index,
                             [&](const PF_ParamDef& def) { *value = static_cast<float>(AngleDegrees(def, radians)); });
}
PF_Err param::getPopupParam(PF_InData* in_data, PF_OutData*, int32_t index, int32_t* value) {
  // The value is the popup's 1-based position, as laid out in the item strings.
  return ReadCheckedOutParam(in_data, index, [&](const PF_ParamDef& def) { *value = def.u.pd.value; });
}
PF_Err param::getCheckboxParam(PF_InData* in_data, PF_OutData*, int32_t index, bool* value) {
  // Any non-zero host value reads as true.
  return ReadCheckedOutParam(in_data, index, [&](const PF_ParamDef& def) { *value = def.u.bd.value != 0; });
}

// ---------------------------------------------------------------------------------------------
// Registration

namespace {

// The About control keeps the shipped picture's size when the picture could not be loaded, so
// the panel looks the same and the status text still has its place.
constexpr A_short kFallbackAboutWidth = 250;
// The added 20 matches what FillAboutControl adds to a loaded picture's height.
constexpr A_short kFallbackAboutHeight = 70 + 20;

// Room for the popup text plus its terminator; FillPopup throws for longer lists.
constexpr std::size_t kPopupTextSize = 256;
const A_char kEmptyLabel[] = "";

// At most 31 characters reach the host, the rest of the field stays zero.
void CopyName(PF_ParamDef& def, const std::string& name) {
  // strlen stops at an embedded NUL. Clearing the field first guarantees a terminator, so a
  // 40-character name arrives as its first 31.
  const std::size_t length = std::min(std::strlen(name.c_str()), sizeof(def.name) - 1);
  std::memset(def.name, 0, sizeof(def.name));
  std::memcpy(def.name, name.c_str(), length);
}

// The pointer is read under the handle lock and returned after unlocking; it stays owned by
// GlobalData. Missing global data or a picture that did not load gives null.
const DrawbotCachedImage* AboutImageOf(PF_InData* in_data) {
  if (!in_data->global_data) return nullptr;
  AEGP_SuiteHandler suites(in_data->pica_basicP);
  auto* global = static_cast<GlobalData*>(suites.HandleSuite1()->host_lock_handle(in_data->global_data));
  const DrawbotCachedImage* image = global ? global->aboutImage : nullptr;
  suites.HandleSuite1()->host_unlock_handle(in_data->global_data);
  return image;
}

// Asks for custom UI events in the composition, layer and effect panels. RegisterParams calls it
// before adding any parameter, and keeps its error unless a later step replaces it.
PF_Err RegisterCustomUI(PF_InData* in_data) {
  PF_CustomUIInfo info{};
  info.events = PF_CustomEFlag_COMP | PF_CustomEFlag_LAYER | PF_CustomEFlag_EFFECT;
  return in_data->inter.register_ui(in_data->effect_ref, &info);
}

// items is the caller's per-row buffer, and namesptr points into it, so it goes out of scope after
// that row's add_param. The default is also the starting value.
void FillPopup(PF_InData* in_data, PF_ParamDef& def, const UserParam& row, A_char (&items)[kPopupTextSize]) {
  assert(row.value && std::holds_alternative<std::string>(*row.value) &&
         std::holds_alternative<int32_t>(row.defaultValue));
  const std::string& text = std::get<std::string>(row.value.value());
  // A text of 256 characters or more leaves no room for the terminator, so the throw comes before
  // any copy.
  if (text.size() >= kPopupTextSize) throw std::length_error("Popup items do not fit: " + row.name);
  in_data->utils->ansi.sprintf(items, text.c_str());
  def.param_type = PF_Param_POPUP;
  CopyName(def, row.name);
  // For the preset list this sets 7 choices and a default of 1.
  def.u.pd.num_choices = static_cast<A_short>(param::countPopup(text));
  def.u.pd.dephault = static_cast<A_short>(std::get<int32_t>(row.defaultValue));
  def.u.pd.value = def.u.pd.dephault;
  def.u.pd.namesptr = items;
}

// The caller's ui_flags are replaced here. A picture 250 wide and 70 high gives a 250 by 90
// control, the same size as the fallback.
void FillAboutControl(PF_ParamDef& def, const UserParam& row, const DrawbotCachedImage* image) {
  def.param_type = PF_Param_NO_DATA;
  def.ui_flags = PF_PUI_CONTROL | PF_PUI_DONT_ERASE_CONTROL;
  def.ui_width = image ? static_cast<A_short>(image->width) : kFallbackAboutWidth;
  def.ui_height = image ? static_cast<A_short>(static_cast<float>(image->height) + 20.0f) : kFallbackAboutHeight;
  CopyName(def, row.name);
}

// def is reset first, which drops the ui_flags and flags that RegisterParams copied in. Flags,
// min, max, precision and display flags then come from the row through value(), which throws
// std::bad_optional_access when one is empty. One min and max bound both the slider and the valid
// range.
void FillFloatSlider(PF_ParamDef& def, const UserParam& row) {
  def = PF_ParamDef{};
  def.param_type = PF_Param_FLOAT_SLIDER;
  def.flags = row.paramFlags.value();
  CopyName(def, row.name);
  PF_FloatSliderDef& slider = def.u.fs_d;
  slider.valid_min = slider.slider_min = row.min.value();
  slider.valid_max = slider.slider_max = row.max.value();
  slider.value = static_cast<double>(std::get<float>(row.defaultValue));
  slider.dephault = std::get<float>(row.defaultValue);
  slider.precision = static_cast<A_short>(row.precision.value());
  slider.display_flags = static_cast<A_short>(row.uiFlags.value());
  slider.curve_tolerance = 0.05f;
}

// Fills the record for one row; false when the row's kind has no host parameter.
bool FillParam(PF_InData* in_data, PF_ParamDef& def, const UserParam& row, const DrawbotCachedImage* image,
               A_char (&items)[kPopupTextSize]) {
  // Each case sets the host type and, for kinds that show text, the name. Defaults come out of the
  // row's variant through std::get, which throws std::bad_variant_access if the row holds another
  // type.
  switch (row.kind) {
    case param::GROUP_START:
      def.param_type = PF_Param_GROUP_START;
      CopyName(def, row.name);
      break;
    case param::GROUP_END:
      def.param_type = PF_Param_GROUP_END;
      break;
    case param::POPUP:
      FillPopup(in_data, def, row, items);
      break;
    case param::ABOUT_CONTROL:
      FillAboutControl(def, row, image);
      break;
    case param::CHECKBOX:
      def.param_type = PF_Param_CHECKBOX;
      CopyName(def, row.name);
      def.u.bd.nameptr = kEmptyLabel;
      // Stored as 1 or 0; the empty label leaves no text beside the box.
      def.u.bd.value = def.u.bd.dephault = std::get<bool>(row.defaultValue) ? 1 : 0;
      def.flags = row.paramFlags.value();
      break;
    case param::FLOAT_SLIDER:
      FillFloatSlider(def, row);
      break;
    case param::ANGLE:
      def.param_type = PF_Param_ANGLE;
      CopyName(def, row.name);
      // Degrees become 16.16 fixed point by truncation, so 45 gives 2949120.
      def.u.ad.value = def.u.ad.dephault =
          static_cast<PF_Fixed>(static_cast<double>(std::get<float>(row.defaultValue)) * 65536.0);
      break;
    case param::LAYER:
      def.param_type = PF_Param_LAYER;
      CopyName(def, row.name);
      def.u.ld.dephault = std::get<int32_t>(row.defaultValue);
      break;
    default:
      return false;
  }
  // uu.id carries the row's disk id, not its table index.
  def.uu.id = row.id;
  return true;
}

}  // namespace

// An unsupported kind is logged and INVALID_INDEX is remembered while the walk goes on. An
// add_param error returns at once, before num_params is set. num_params counts every row,
// including the input layer and skipped rows, so the shipped table gives 24.
PF_Err RegisterParams(PF_InData* in_data, PF_OutData* out_data, const std::vector<UserParam>& rows) {
  const DrawbotCachedImage* image = AboutImageOf(in_data);
  PF_Err err = RegisterCustomUI(in_data);
  for (const UserParam& row : rows) {
    if (row.kind == param::INPUT_LAYER) continue;  // the host supplies the input layer itself
    PF_ParamDef def{};
    A_char items[kPopupTextSize] = {};
    // Row flags are copied before FillParam; the float slider and About kinds replace them with
    // their own.
    if (row.uiFlags) def.ui_flags = *row.uiFlags;
    if (row.paramFlags) def.flags = *row.paramFlags;
    if (!FillParam(in_data, def, row, image, items)) {
      // The walk is parameter set-up's, whichever table it is given: the line names ParamsSetup.
      LOG_ERROR_AS("ParamsSetup",
                   "Unimplemented parameter: " << row.kind << ", name: " << row.name << ", id: " << row.id);
      err = PF_Err_INVALID_INDEX;
      continue;
    }
    // Index -1 appends, so host indices follow table order, which getID relies on.
    if (const PF_Err addErr = in_data->inter.add_param(in_data->effect_ref, -1, &def)) return addErr;
  }
  out_data->num_params = static_cast<A_long>(rows.size());
  return err;
}

PF_Err ParamsSetup(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef*[], PF_LayerDef*) {
  return RegisterParams(in_data, out_data, parameters);
}

// ---------------------------------------------------------------------------------------------
// Presets

const std::array<PresetEntry, 5> PRESETS = {{
    {3, {10, 1, 1, 50, 15, 100, 45, 10, 50, 0, 80, 20, 10}},     // Default
    {4, {12, 1, 1, 0, 15, 100, 45, 6, 50, 0, 80, 1.5f, 10}},     // Fine
    {5, {12, 1, 0, 0, 0, 100, 45, 15, 100, 0, 100, 6, 30}},      // Intense
    {6, {3, 1, 0, 0, 0, 100, 45, 7, 0, 0, 80, 100, 100}},        // Choppy
    {7, {12, -12, 1, 35, 15, 100, 45, 10, 50, 0, 500, 500, 50}}, // Slow Motion
}};
// The build fails if PresetEntry is no longer 56 bytes or the array no longer holds five such
// entries.
static_assert(sizeof(PresetEntry) == 56 && sizeof(PRESETS) == 280);

namespace {

// Position i pairs with position i of InDiskIdOrder: frames go to id 6, chromatic to 16, amount to
// 18 and displacement to 20.
constexpr std::array<int32_t, 13> kPresetDiskIds = {6, 7, 8, 9, 10, 11, 12, 13, 16, 17, 18, 19, 20};

// Lays a preset's named values out in the same order as kPresetDiskIds.
std::array<float, 13> InDiskIdOrder(const PresetValues& v) {
  return {v.frames,     v.framesOffset, v.minVelocity,     v.maxVelocity, v.velocityThreshold,
          v.displaceThreshold, v.motionAngle, v.motionSize, v.chromatic, v.chromaticOffset,
          v.amount,     v.trails,       v.displacement};
}

}  // namespace

// Writes into the host's params array at the index getID finds; an unknown disk id throws. Angles
// are scaled in float before rounding: 45 gives 2949120, and -0.3 gives -19660.8, then -19661.3,
// which truncates to -19661. Popups truncate, so 1.9 writes 1. CHANGED_VALUE marks each written
// value as changed for the host.
PF_Err WritePresetValue(PF_ParamDef* params[], int32_t diskId, float value) {
  PF_ParamDef& def = *params[param::getID(diskId, parameters)];
  switch (def.param_type) {
    case PF_Param_ANGLE: {
      const double scaled = static_cast<double>(value * 65536.0f);  // halves round away from zero
      def.u.ad.value = static_cast<PF_Fixed>(scaled + (value >= 0.0f ? 0.5 : -0.5));
      break;
    }
    case PF_Param_POPUP:
      def.u.pd.value = static_cast<PF_ParamValue>(value);
      break;
    case PF_Param_FLOAT_SLIDER:
      def.u.fs_d.value = static_cast<double>(value);
      break;
    default:
      // A step of ApplyPreset: the line names it.
      LOG_ERROR_AS("ApplyPreset", "Please implement this param type: " << def.param_type);
      return PF_Err_UNRECOGNIZED_PARAM_TYPE;
  }
  def.uu.change_flags = PF_ChangeFlag_CHANGED_VALUE;
  return PF_Err_NONE;
}

namespace {

// Keeps the global data handle locked for the length of a handler.
class LockedGlobalData {
 public:
  // A null handle leaves data_ null, so pluginID() reports 0 and the destructor unlocks nothing.
  // Deleting copies keeps the unlock to a single object.
  LockedGlobalData(PF_HandleSuite1* handles, PF_Handle handle) : handles_(handles), handle_(handle) {
    if (handle_) data_ = static_cast<GlobalData*>(handles_->host_lock_handle(handle_));
  }
  ~LockedGlobalData() {
    if (handle_) handles_->host_unlock_handle(handle_);
  }
  LockedGlobalData(const LockedGlobalData&) = delete;
  LockedGlobalData& operator=(const LockedGlobalData&) = delete;
  AEGP_PluginID pluginID() const { return data_ ? data_->pluginID : 0; }

 private:
  PF_HandleSuite1* handles_;
  PF_Handle handle_;
  GlobalData* data_ = nullptr;
};

}  // namespace

// Items with no entry, such as 1 ("Choose Preset...") or 2, return without writing. Values are
// written in kPresetDiskIds order. The first failing write returns, leaving the earlier values
// written and the popup not reset.
PF_Err ApplyPreset(PF_InData*, AEGP_EffectRefH&, PF_ParamDef* params[], int32_t item) {
  const auto entry = std::find_if(PRESETS.begin(), PRESETS.end(),
                                  [item](const PresetEntry& candidate) { return candidate.item == item; });
  if (entry == PRESETS.end()) return PF_Err_NONE;

  const std::array<float, 13> values = InDiskIdOrder(entry->values);
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (const PF_Err err = WritePresetValue(params, kPresetDiskIds[i], values[i])) return err;
  }
  return WritePresetValue(params, kPresetDiskId, 1.0f);  // back to "Choose Preset..."
}

// The effect reference is requested on every call and disposed at the end if one was obtained.
// Only a change to the Preset popup (index 2 in the shipped table), with that entry present in
// params, runs ApplyPreset. Its result then replaces the reference call's error.
PF_Err UserChangedParam(PF_InData* in_data, PF_OutData*, PF_ParamDef* params[],
                        const PF_UserChangedParamExtra* extra) {
  AEGP_SuiteHandler suites(in_data->pica_basicP);
  LockedGlobalData global(suites.HandleSuite1(), in_data->global_data);

  AEGP_EffectRefH effectRef = nullptr;
  PF_Err err =
      suites.PFInterfaceSuite1()->AEGP_GetNewEffectForEffect(global.pluginID(), in_data->effect_ref, &effectRef);
  const int32_t presetIndex = param::getID(kPresetDiskId, parameters);
  if (extra && extra->param_index == presetIndex && params && params[presetIndex]) {
    err = ApplyPreset(in_data, effectRef, params, params[presetIndex]->u.pd.value);
  }
  if (effectRef) suites.EffectSuite2()->AEGP_DisposeEffect(effectRef);
  return err;
}

/*
 * Turns a registered parameter into the text columns shown for a control. The kind comes from a
 * fixed name table. Value, default and range are filled only for float slider, angle, popup and
 * checkbox kinds, and flag words are shown in hex. Describe gathers these pieces into one
 * ControlDescription, and other kinds keep an empty value, default and range.
 */
#include "host/cli/ControlDescription.h"

#include <cstdio>
#include <map>
#include <sstream>

namespace qvx::host {

namespace {
// Kinds missing from this table are shown by Describe as "type N" with their numeric code.
const std::map<PF_ParamType, const char*> kKindNames = {
    {PF_Param_LAYER, "layer"},       {PF_Param_SLIDER, "slider"},
    {PF_Param_FIX_SLIDER, "fixed slider"}, {PF_Param_ANGLE, "angle"},
    {PF_Param_CHECKBOX, "checkbox"}, {PF_Param_COLOR, "color"},
    {PF_Param_POINT, "point"},       {PF_Param_POPUP, "popup"},
    {PF_Param_CUSTOM, "custom"},     {PF_Param_NO_DATA, "no data"},
    {PF_Param_FLOAT_SLIDER, "float slider"}, {PF_Param_ARBITRARY_DATA, "arbitrary"},
    {PF_Param_PATH, "path"},         {PF_Param_GROUP_START, "group start"},
    {PF_Param_GROUP_END, "group end"}, {PF_Param_BUTTON, "button"},
};

std::string Number(double value) {
  std::ostringstream text;
  // Default stream formatting keeps six significant digits, so 0.1234567 prints as 0.123457.
  text << value;
  return text.str();
}

// 16.16 fixed point uses 65536 for one degree, so 5898240 prints as "90 deg".
std::string Degrees(PF_Fixed fixed) { return Number(fixed / 65536.0) + " deg"; }

std::string PopupItem(const HostParameter& param, A_long item) {
  const auto items = PopupItems(param.popupItems);
  // Popup items count from 1, and a number outside the list prints bare: item 0 of three gives
  // "0", while item 2 gives 2 with its quoted name.
  if (item < 1 || static_cast<size_t>(item) > items.size()) return std::to_string(item);
  return std::to_string(item) + " \"" + items[static_cast<size_t>(item - 1)] + "\"";
}

std::string FlagText(const PF_ParamDef& def) {
  std::string text;
  // Each part is added only when non-zero, joined by single spaces, so a control with none gets an
  // empty string.
  if (def.flags) text += "flags " + Hex(def.flags);
  if (def.ui_flags) text += std::string(text.empty() ? "" : " ") + "ui " + Hex(def.ui_flags);
  if (def.param_type == PF_Param_FLOAT_SLIDER && def.u.fs_d.display_flags) {
    text += std::string(text.empty() ? "" : " ") + "display " + Hex(def.u.fs_d.display_flags);
  }
  if (def.ui_width || def.ui_height) {
    text += std::string(text.empty() ? "" : " ") + "size " + std::to_string(def.ui_width) + "x" +
            std::to_string(def.ui_height);
  }
  return text;
}

void DescribeValues(const HostParameter& param, ControlDescription& out) {
  const PF_ParamDef& def = param.def;
  switch (def.param_type) {
    case PF_Param_FLOAT_SLIDER:
      out.value = Number(def.u.fs_d.value);
      out.defaultValue = Number(def.u.fs_d.dephault);
      out.range = Number(def.u.fs_d.valid_min) + " .. " + Number(def.u.fs_d.valid_max) + ", " +
                  std::to_string(def.u.fs_d.precision) + " dp";
      break;
    case PF_Param_ANGLE:
      out.value = Degrees(def.u.ad.value);
      out.defaultValue = Degrees(def.u.ad.dephault);
      break;
    case PF_Param_POPUP:
      out.value = PopupItem(param, def.u.pd.value);
      out.defaultValue = PopupItem(param, def.u.pd.dephault);
      // The range counts choices from num_choices, not from the parsed item list that PopupItem
      // uses.
      out.range = std::to_string(def.u.pd.num_choices) + " items";
      break;
    case PF_Param_CHECKBOX:
      out.value = def.u.bd.value ? "on" : "off";
      out.defaultValue = def.u.bd.dephault ? "on" : "off";
      break;
    default:
      break;
  }
}
}  // namespace

std::string Hex(A_long value) {
  char text[16];
  // Prints no leading zeros: 32 becomes "0x20".
  std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
  return text;
}

ControlDescription Describe(const HostParameter& param, size_t index) {
  ControlDescription out;
  const auto kind = kKindNames.find(param.def.param_type);
  out.kind = kind != kKindNames.end() ? kind->second : "type " + std::to_string(param.def.param_type);
  // Index 0 is the input layer, shown as "(input layer)" instead of its own name.
  out.name = index == 0 ? "(input layer)" : param.def.name;
  DescribeValues(param, out);
  out.flags = FlagText(param.def);
  return out;
}

}  // namespace qvx::host

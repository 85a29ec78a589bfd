/*
 * Applies text from the command line to an effect's registered controls. An assignment
 * "NAME=VALUE" is split, and its name is matched to a parameter index, exactly first and then
 * ignoring case. SetValue parses the value according to the control's kind and writes it into the
 * PF_ParamDef, refusing unparseable or out-of-range input with UsageError. SetControl refuses
 * controls flagged PF_ParamFlag_SUPERVISE. ChangeControl and ChoosePreset write the value and then
 * call the host's UserChangedParam so the effect can react. ChoosePreset does this for the popup
 * named "Preset".
 */
#include "host/cli/ControlEditing.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

#include "host/cli/CliArguments.h"

namespace qvx::host {

namespace {
constexpr const char* kPresetControl = "Preset";
// Popup items equal to this are treated as separators: they are never chosen by name or number and
// are left out of item lists.
constexpr const char* kSeparatorItem = "(-";

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  // Only spaces and tabs are trimmed, and an all-blank string gives an empty one.
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::optional<double> ParseNumber(const std::string& text) {
  double value = 0;
  const char* end = text.data() + text.size();
  // from_chars takes no leading whitespace or '+'. Trailing text such as "1.5x" fails the stop !=
  // end check, and inf or nan are refused by isfinite.
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::string ItemList(const std::vector<std::string>& items) {
  std::string list;
  for (const std::string& item : items) {
    if (item == kSeparatorItem) continue;
    list += (list.empty() ? "\"" : ", \"") + item + "\"";
  }
  return list;
}

// Item number (from 1) of `choice`, by name (any case) or by number.
std::optional<A_long> PopupChoice(const HostParameter& param, const std::string& choice) {
  const std::vector<std::string> items = PopupItems(param.popupItems);
  for (size_t i = 0; i < items.size(); ++i) {
    // Names are tried before numbers, so an item literally named "2" wins over item number 2.
    if (items[i] != kSeparatorItem && Lower(items[i]) == Lower(choice)) return static_cast<A_long>(i + 1);
  }
  const auto number = ParseNumber(choice);
  // A number must be whole and within 1 to the item count. With items A, (-, B, "2" names the
  // separator and is refused, while "3" picks B.
  if (number && *number == std::floor(*number) && *number >= 1 && *number <= static_cast<double>(items.size()) &&
      items[static_cast<size_t>(*number) - 1] != kSeparatorItem) {
    return static_cast<A_long>(*number);
  }
  return std::nullopt;
}

double NumberFor(const std::string& name, const std::string& text) {
  const auto number = ParseNumber(text);
  if (!number) throw UsageError("control \"" + name + "\" takes a number, not '" + text + "'");
  return *number;
}

void SetSlider(PF_ParamDef& def, const std::string& text) {
  const double value = NumberFor(def.name, text);
  const PF_FloatSliderDef& slider = def.u.fs_d;
  // Both bounds are inclusive: a value equal to valid_max is accepted.
  if (value < slider.valid_min || value > slider.valid_max) {
    throw UsageError("control \"" + std::string(def.name) + "\" takes values from " +
                     std::to_string(slider.valid_min) + " to " + std::to_string(slider.valid_max));
  }
  def.u.fs_d.value = value;
}

void SetCheckbox(PF_ParamDef& def, const std::string& text) {
  const std::string word = Lower(text);
  if (word == "on" || word == "true" || word == "1" || word == "yes") def.u.bd.value = 1;
  else if (word == "off" || word == "false" || word == "0" || word == "no") def.u.bd.value = 0;
  else throw UsageError("control \"" + std::string(def.name) + "\" takes on or off, not '" + text + "'");
}

// Angles are 16.16 fixed-point degrees: a value beyond that range is refused, not wrapped.
void SetAngle(PF_ParamDef& def, const std::string& text) {
  // The degrees are multiplied by PF_FIXED_ONE and rounded before the range check, so 90 becomes
  // 90 times PF_FIXED_ONE.
  const double fixed = std::round(NumberFor(def.name, text) * PF_FIXED_ONE);
  constexpr double kLowest = std::numeric_limits<PF_Fixed>::min();
  constexpr double kHighest = std::numeric_limits<PF_Fixed>::max();
  if (fixed < kLowest || fixed > kHighest) {
    char range[96];
    std::snprintf(range, sizeof range, "from %.0f to %.5f degrees", kLowest / PF_FIXED_ONE, kHighest / PF_FIXED_ONE);
    throw UsageError("control \"" + std::string(def.name) + "\" takes angles " + range + ", not '" + text + "'");
  }
  def.u.ad.value = static_cast<PF_Fixed>(fixed);
}

void SetValue(HostParameter& param, const std::string& text) {
  PF_ParamDef& def = param.def;
  switch (def.param_type) {
    // Each case returns. Only float slider, angle, checkbox and popup controls accept a value; the
    // others fall to the error below.
    case PF_Param_FLOAT_SLIDER: return SetSlider(def, text);
    case PF_Param_ANGLE: return SetAngle(def, text);
    case PF_Param_CHECKBOX: return SetCheckbox(def, text);
    case PF_Param_POPUP: {
      const auto item = PopupChoice(param, text);
      if (!item) {
        throw UsageError("control \"" + std::string(def.name) + "\" offers " +
                         ItemList(PopupItems(param.popupItems)) + ", not '" + text + "'");
      }
      def.u.pd.value = *item;
      return;
    }
    default:
      throw UsageError("control \"" + std::string(def.name) + "\" holds no value to set");
  }
}

// Control names match in any case, as preset names do. No control goes by the empty name, which
// only controls without a name of their own (a group's end) have.
std::optional<size_t> FindControl(const ParameterStore& params, const std::string& name) {
  // Without this check, an empty name would match unnamed controls such as a group's end.
  if (name.empty()) return std::nullopt;
  // An exact match from FindByName wins. The case-insensitive scan starts at 1, so the input layer
  // is never matched.
  if (const auto exact = params.FindByName(name)) return exact;
  for (size_t i = 1; i < params.Count(); ++i) {
    if (params.At(i).def.name[0] != '\0' && Lower(params.At(i).def.name) == Lower(name)) return i;
  }
  return std::nullopt;
}

std::string ControlNames(const ParameterStore& params) {
  std::string names;
  for (size_t i = 1; i < params.Count(); ++i) {
    const PF_ParamDef& def = params.At(i).def;
    // Group starts and unnamed controls are left out of the names offered in error messages.
    if (def.name[0] == '\0' || def.param_type == PF_Param_GROUP_START) continue;
    names += (names.empty() ? "\"" : ", \"") + std::string(def.name) + "\"";
  }
  return names;
}
}  // namespace

PF_Err ChoosePreset(EffectHost& host, const std::string& presetName) {
  ParameterStore& params = host.State().parameters;
  // The preset popup is found by the same case-insensitive lookup, so a control named "preset"
  // also qualifies.
  const auto index = FindControl(params, kPresetControl);
  if (!index || params.At(*index).def.param_type != PF_Param_POPUP) {
    throw UsageError("the effect has no \"Preset\" popup");
  }
  HostParameter& preset = params.At(*index);
  const auto item = PopupChoice(preset, presetName);
  if (!item) {
    throw UsageError("unknown preset '" + presetName + "'; the effect offers " + ItemList(PopupItems(preset.popupItems)));
  }
  // The value is written before the effect is told, so the effect sees the new item when it
  // handles the change.
  preset.def.u.pd.value = *item;
  return host.UserChangedParam(static_cast<PF_ParamIndex>(*index));
}

namespace {
struct Assignment {
  size_t index;
  std::string value;
};

Assignment ParseAssignment(const ParameterStore& params, const std::string& assignment) {
  const size_t equals = assignment.find('=');
  // Only the first '=' splits, so a value may contain '='. Both sides are trimmed, so "Amount = 5"
  // works.
  if (equals == std::string::npos) throw UsageError("--set takes NAME=VALUE, not '" + assignment + "'");
  const std::string name = Trim(assignment.substr(0, equals));
  const auto index = FindControl(params, name);
  if (!index) throw UsageError("no control named \"" + name + "\"; controls are " + ControlNames(params));
  return {*index, Trim(assignment.substr(equals + 1))};
}

bool Supervised(const HostParameter& param) { return (param.def.flags & PF_ParamFlag_SUPERVISE) != 0; }
}  // namespace

void SetControl(ParameterStore& params, const std::string& assignment) {
  const Assignment parsed = ParseAssignment(params, assignment);
  HostParameter& param = params.At(parsed.index);
  // SetControl has no EffectHost to notify, so supervised controls are refused here; ChangeControl
  // is the path for them.
  if (Supervised(param)) {
    throw UsageError("control \"" + std::string(param.def.name) + "\" is applied by the effect, which must hear of it");
  }
  SetValue(param, parsed.value);
}

PF_Err ChangeControl(EffectHost& host, const std::string& assignment) {
  ParameterStore& params = host.State().parameters;
  const Assignment parsed = ParseAssignment(params, assignment);
  HostParameter& param = params.At(parsed.index);
  SetValue(param, parsed.value);
  // Unsupervised controls change silently and give PF_Err_NONE. Only supervised ones go through
  // UserChangedParam, whose error is returned.
  return Supervised(param) ? host.UserChangedParam(static_cast<PF_ParamIndex>(parsed.index)) : PF_Err_NONE;
}

}  // namespace qvx::host

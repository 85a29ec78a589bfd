// Changing controls as a user would: a preset through the effect's own "Preset" popup (the
// effect applies it on PF_Cmd_USER_CHANGED_PARAM), and any control by its name.
#pragma once
#include <string>

#include "host/ae/EffectHost.h"

namespace qvx::host {

// Chooses the item named `presetName` in the "Preset" popup and tells the effect. Throws
// UsageError for a name the popup does not offer; returns the effect's error code.
PF_Err ChoosePreset(EffectHost& host, const std::string& presetName);

// "NAME=VALUE", NAME in any case: a slider takes a number within its range, an angle degrees
// within what its 16.16 fixed-point value holds, a popup an item's name or number, a checkbox
// on/off. Throws UsageError for anything else, and for a control the effect supervises (it must
// hear of the change: ChangeControl).
void SetControl(ParameterStore& params, const std::string& assignment);

// SetControl as a user does it: a control the effect supervises (the "Preset" popup) is changed
// and the effect told, as ChoosePreset does. Returns the effect's error code.
PF_Err ChangeControl(EffectHost& host, const std::string& assignment);

}  // namespace qvx::host

/*
 * Keeps the effect's parameter records in a deque whose index 0 is the input layer. The plug-in's
 * records are added with the host's own copies of their popup and checkbox texts. Per-command
 * snapshots go out, and only values flagged as changed come back, with text pointers repointed at
 * the stored strings.
 */
#include "host/ae/ParameterStore.h"

#include <cstring>
#include <sstream>

namespace qvx::host {

ParameterStore::ParameterStore() {
  HostParameter input;
  input.def.param_type = PF_Param_LAYER;
  params_.push_back(input);
}

void ParameterStore::Add(const PF_ParamDef& def) {
  HostParameter param;
  param.def = def;
  // Forces the name to end inside its buffer, so a name with no terminator cannot run past it.
  param.def.name[sizeof(param.def.name) - 1] = '\0';
  if (def.param_type == PF_Param_POPUP && def.u.pd.namesptr) param.popupItems = def.u.pd.namesptr;
  if (def.param_type == PF_Param_CHECKBOX && def.u.bd.nameptr) param.checkboxLabel = def.u.bd.nameptr;
  params_.push_back(std::move(param));
  // Repointing is done on the stored element after the move, so the pointers live as long as the
  // deque entry.
  PointAtOwnTexts(params_.back());
}

void ParameterStore::PointAtOwnTexts(HostParameter& param) {
  if (param.def.param_type == PF_Param_POPUP) param.def.u.pd.namesptr = param.popupItems.c_str();
  if (param.def.param_type == PF_Param_CHECKBOX) param.def.u.bd.nameptr = param.checkboxLabel.c_str();
}

std::optional<size_t> ParameterStore::FindByName(std::string_view name) const {
  for (size_t index = 1; index < params_.size(); ++index) {
    if (name == params_[index].def.name) return index;
  }
  return std::nullopt;
}

std::vector<PF_ParamDef> ParameterStore::Snapshot() const {
  std::vector<PF_ParamDef> records;
  records.reserve(params_.size());
  for (const HostParameter& param : params_) records.push_back(param.def);
  return records;
}

std::vector<size_t> ParameterStore::AdoptChanged(const std::vector<PF_ParamDef>& written) {
  std::vector<size_t> changed;
  for (size_t index = 1; index < params_.size() && index < written.size(); ++index) {
    if (!(written[index].uu.change_flags & PF_ChangeFlag_CHANGED_VALUE)) continue;
    HostParameter& param = params_[index];
    const A_long id = param.def.uu.id;  // change_flags shares its place with the id
    param.def.u = written[index].u;
    param.def.uu.id = id;
    // The written union carries the plug-in's own text pointers, so they are pointed back at the
    // stored texts.
    PointAtOwnTexts(param);
    changed.push_back(index);
  }
  return changed;
}

std::vector<std::string> PopupItems(const std::string& text) {
  std::vector<std::string> items;
  std::istringstream stream(text);
  // "a||b" gives "a", "" and "b". A trailing "|" adds no empty item, and empty text gives no
  // items.
  for (std::string item; std::getline(stream, item, '|');) items.push_back(item);
  return items;
}

}  // namespace qvx::host

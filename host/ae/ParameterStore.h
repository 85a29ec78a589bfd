// The host's copy of the effect's parameters: index 0 is the input layer the host supplies,
// the rest arrive through add_param. The host owns copies of the texts the records point at,
// since the plug-in's buffers live only for the add_param call.
#pragma once
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AE_Effect.h"

namespace qvx::host {

struct HostParameter {
  PF_ParamDef def{};
  std::string popupItems;     // the "|"-separated item text of a popup
  std::string checkboxLabel;  // the label of a checkbox
};

class ParameterStore {
 public:
  ParameterStore();

  // Appends a copy of `def` (the index the host gives is the current count).
  void Add(const PF_ParamDef& def);
  size_t Count() const { return params_.size(); }
  HostParameter& At(size_t index) { return params_[index]; }
  const HostParameter& At(size_t index) const { return params_[index]; }
  std::optional<size_t> FindByName(std::string_view name) const;

  // Copies of the records for one command, so the host decides what it keeps afterwards.
  std::vector<PF_ParamDef> Snapshot() const;
  // Keeps the values of records the plug-in flagged as changed; returns their indices.
  std::vector<size_t> AdoptChanged(const std::vector<PF_ParamDef>& written);

 private:
  void PointAtOwnTexts(HostParameter& param);

  std::deque<HostParameter> params_;  // stable addresses: records point into their own texts
};

// Items of a popup's "|"-separated text, in order (item 1 first).
std::vector<std::string> PopupItems(const std::string& text);

}  // namespace qvx::host

/*
 * Turns keyword dicts from Python into the settings the library runs with, and lists the known
 * settings for the package. A dict goes through SettingKeywords, which looks up each name and
 * converts its value, and then through SetupOf, which applies the chosen groups to a fresh setup.
 * The inputs of a run or sweep take a path of their own, into a grid. An unknown setting or a
 * refused value is raised as a Python exception.
 */
#include <pybind11/stl.h>

#include <string>
#include <string_view>

#include "python/engine.h"

namespace brindlemoxie::python {
namespace {

std::string_view KindName(app::SettingKind kind) {
  switch (kind) {
    case app::SettingKind::kInteger:
      return "integer";
    case app::SettingKind::kNumber:
      return "number";
    case app::SettingKind::kText:
      return "text";
    case app::SettingKind::kMoment:
      return "moment";
    case app::SettingKind::kChoice:
      return "choice";
    case app::SettingKind::kCode:
      return "code";
    case app::SettingKind::kSwitch:
      return "switch";
    case app::SettingKind::kPath:
      return "path";
    // Falls to the return below, which also gives the function a value on every path.
    case app::SettingKind::kSettingsFile:
      break;
  }
  return "settings file";
}

// Every setting: its keyword, kind and where it is taken, for the package's functions.
py::list SettingList() {
  py::list list;
  for (const app::Setting& setting : app::Settings()) {
    py::dict row;
    row["keyword"] = app::KeywordOf(setting);
    row["kind"] = std::string(KindName(setting.kind));
    row["run"] = (setting.places & app::kPythonKeyword) != 0;
    row["read"] = (setting.places & app::kReadKeyword) != 0;
    row["portfolio"] = (setting.places & app::kPortfolioOption) != 0;
    row["help"] = app::HelpOf(setting);
    list.append(row);
  }
  return list;
}

// The order must follow app::SweepInput: ApplyGrid casts the index straight to it, so swapping two
// names would set the wrong inputs.
constexpr const char* kInputKeywords[] = {"risk_percent",    "atr_length",  "entry_length",
                                          "failsafe_length", "exit_length", "last_trade_filter"};

}  // namespace

app::SettingValues SettingKeywords(const py::dict& keywords, unsigned place) {
  app::SettingValues values;
  for (const auto& [key, value] : keywords) {
    std::string keyword = py::str(key);
    std::string name = keyword;
    for (char& c : name) {
      if (c == '_') c = '-';
    }
    // Looked up with dashes but reported as typed: "a_b" is searched for as "a-b".
    const app::Setting* setting = app::FindSetting(name, place);
    if (setting == nullptr) throw py::type_error("unknown keyword '" + keyword + "'");
    // None counts as not given. The lookup comes first, so an unknown keyword raises even when its
    // value is None.
    if (value.is_none()) continue;
    switch (setting->kind) {
      case app::SettingKind::kInteger:
        values.Set(*setting, value.cast<std::int32_t>());
        break;
      case app::SettingKind::kNumber:
        values.Set(*setting, value.cast<double>());
        break;
      default:
        // The other kinds go in as text, so a path object works through its str().
        values.Set(*setting, std::string(py::str(value)));
        break;
    }
  }
  return values;
}

app::RunSetup SetupOf(const app::SettingValues& values,
                      std::initializer_list<app::SettingGroup> groups) {
  app::RunSetup setup;
  // Groups are applied in the order given, and the first refusal raises.
  for (const app::SettingGroup group : groups) {
    if (const app::Status applied = app::ApplySettings(values, group, &setup); !applied.ok()) {
      throw py::value_error(applied.message());
    }
  }
  return setup;
}

app::ImportOptions ImportKeywords(const py::dict& given) {
  return SetupOf(SettingKeywords(given, app::kReadKeyword),
                 {app::SettingGroup::kInstrument, app::SettingGroup::kReading})
      .import;
}

app::RunSetup HostKeywords(const py::dict& keywords) {
  return SetupOf(SettingKeywords(keywords, app::kPythonKeyword),
                 {app::SettingGroup::kInstrument, app::SettingGroup::kHost});
}

app::SweepGrid ApplyGrid(const py::dict& lists) {
  app::SweepGrid grid;
  for (std::size_t i = 0; i < std::size(kInputKeywords); ++i) {
    // contains() is asked first because reading a missing key would raise a KeyError.
    if (!lists.contains(kInputKeywords[i]) || lists[kInputKeywords[i]].is_none()) continue;
    std::string error;
    if (!app::SetSweepInput(static_cast<app::SweepInput>(i),
                            lists[kInputKeywords[i]].cast<std::string>(), &grid, &error)) {
      throw py::value_error(error);
    }
  }
  return grid;
}

void BindSettings(py::module_& m) { m.def("settings", &SettingList); }

}  // namespace brindlemoxie::python

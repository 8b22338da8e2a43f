/*
 * Builds the command-line options that several subcommands share, carries what the user gave into
 * the run's settings, and turns failures into messages and exit codes. A command first adds
 * options, whose callbacks store into value structs owned by the caller, then calls ParseOptions,
 * and only then applies the values. Those structs are held by reference, so they must outlive the
 * parse. Values that were not given stay empty and leave the defaults alone. The last part serves
 * commands run as several processes: one exit code for all, and silence from all but the first.
 */
#include "app/cli/options.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/base/platform.h"
#include "app/research/process_group.h"

namespace brindlemoxie::app {
namespace {

// The order must match kSystemInputOptions: index i here, there and in GridOptionValues::lists
// means the same input. Swapping two entries would still compile and would send one option's list
// to another input.
constexpr SweepInput kSweepInputs[] = {
    SweepInput::kRiskPercent,    SweepInput::kAtrLength,  SweepInput::kEntryLength,
    SweepInput::kFailSafeLength, SweepInput::kExitLength, SweepInput::kLastTradeFilter,
};
// Guards the number of entries only, not their order.
static_assert(std::size(kSweepInputs) == std::size(kSystemInputOptions));

}  // namespace

void AddRunListOptions(CLI::App& app, GridOptionValues& values, const std::string& resumeHelp,
                       const std::string& forceHelp) {
  // The callback binds to the field inside `values`, not to this local name, so it may run after
  // the function has returned. `jobs` stays empty unless the option is given.
  std::optional<int>& jobs = values.jobs;
  app.add_option_function<int>(
         "--jobs", [&jobs](const int& value) { jobs = value; },
         "runs at once in each process (default: one per core)")
      ->type_name("N");
  CLI::Option* resumeOption = app.add_flag("--resume", values.resume, resumeHelp);
  // Giving both flags fails the parse, so ApplyGridAndSettings meets at most one of them. With
  // neither, it picks kRefuse.
  app.add_flag("--force", values.force, forceHelp)->excludes(resumeOption);
}

void AddGridInputOptions(CLI::App& app, GridOptionValues& values) {
  const std::string inputs = "System inputs, each a list or a range (default: the module's own)";
  for (std::size_t i = 0; i < std::size(kSweepInputs); ++i) {
    std::optional<std::string>& list = values.lists[i];
    // Changes only the value name in the help. Every input, the true/false one included, is stored
    // as text and read later by SetSweepInput.
    const bool flag = kSweepInputs[i] == SweepInput::kLastTradeFilter;
    app.add_option_function<std::string>(
           kSystemInputOptions[i].name, [&list](const std::string& value) { list = value; },
           kSystemInputOptions[i].help)
        ->type_name(flag ? "true,false|..." : "LIST")
        ->group(inputs);
  }
}

Status ApplyGridAndSettings(const GridOptionValues& values, const SettingValues& settings,
                            SweepGrid* grid, int* jobs, JournalUse* journal, RunSetup* setup) {
  // Stops at the first failure, so the order of the steps decides which message the user sees.
  // What earlier steps have put into `setup` and `grid` is not undone, so the caller should not go
  // on with them after a failure.
  if (Status applied = ApplySettings(settings, SettingGroup::kInstrument, setup); !applied.ok()) {
    return applied;
  }
  for (std::size_t i = 0; i < std::size(kSweepInputs); ++i) {
    std::string error;
    // An input without a list is skipped and leaves the grid as it was for that input.
    if (values.lists[i] && !SetSweepInput(kSweepInputs[i], *values.lists[i], grid, &error)) {
      return Status::BadUsage(std::move(error));
    }
  }
  if (values.jobs) {
    if (*values.jobs < 1) return Status::BadUsage("--jobs must be at least 1");
    *jobs = *values.jobs;
  }
  *journal = values.resume  ? JournalUse::kResume
             : values.force ? JournalUse::kReplace
                            : JournalUse::kRefuse;
  for (const SettingGroup group : {SettingGroup::kHost, SettingGroup::kReading}) {
    if (Status applied = ApplySettings(settings, group, setup); !applied.ok()) return applied;
  }
  return {};
}

CLI::Option* AddSettingOption(CLI::App& app, const Setting& setting, SettingValues& values) {
  const std::string name = "--" + std::string(setting.key);
  CLI::Option* option = nullptr;
  // The kind decides the type CLI11 converts to, so text that is no number is refused during the
  // parse for the two numeric kinds. The callbacks keep `setting` and `values` by reference, and
  // both must still exist when the parse runs.
  switch (setting.kind) {
    case SettingKind::kInteger:
      option = app.add_option_function<std::int32_t>(
          name, [&values, &setting](const std::int32_t& value) { values.Set(setting, value); },
          HelpOf(setting));
      break;
    case SettingKind::kNumber:
      option = app.add_option_function<double>(
          name, [&values, &setting](const double& value) { values.Set(setting, value); },
          HelpOf(setting));
      break;
    case SettingKind::kChoice:
      option = app.add_option_function<std::string>(
          name,
          [&values, &setting](const std::string& value) {
            // Lowers the case before storing, so a choice may be typed in any case: "ABC" is
            // stored as "abc". Text settings, handled by the default branch, are kept as typed.
            values.Set(setting, CLI::detail::to_lower(value));
          },
          HelpOf(setting));
      break;
    default:
      option = app.add_option_function<std::string>(
          name, [&values, &setting](const std::string& value) { values.Set(setting, value); },
          HelpOf(setting));
      break;
  }
  return option->type_name(setting.choices != nullptr ? setting.choices()
                                                      : std::string(setting.valueName));
}

void AddSettingOptions(CLI::App& app, SettingGroup group, unsigned place, SettingValues& values) {
  const char* section = group == SettingGroup::kInstrument
                            ? "Instrument and account (a --instrument file first, then these "
                              "options)"
                        : group == SettingGroup::kHost ? "Host"
                                                       : "Reading the data";
  for (const Setting& setting : Settings()) {
    // `places` is a set of bits, and a setting is offered when it shares at least one with
    // `place`. The help lists the options in the order of Settings().
    if (setting.group != group || (setting.places & place) == 0) continue;
    AddSettingOption(app, setting, values)->group(section);
  }
}

ExitCode UsageError(std::string_view command, const std::string& message) {
  std::cerr << "brindlemoxie " << command << ": " << message << "\n"
            << "Run 'brindlemoxie " << command << " --help' for the options.\n";
  return ExitCode::kBadUsage;
}

ExitCode Finish(std::string_view command, const Status& status) {
  switch (status.kind()) {
    case StatusKind::kOk:
      return ExitCode::kSuccess;
    case StatusKind::kBadUsage:
      // A status without a file is about the arguments, so the message names the command; one with
      // a file does not. The exit code is the same for both.
      if (status.file().empty()) {
        std::cerr << "brindlemoxie " << command << ": " << status.message() << "\n";
        return ExitCode::kBadUsage;
      }
      std::cerr << "brindlemoxie: " << status.message() << "\n";
      return ExitCode::kBadUsage;
    case StatusKind::kBadData:
      std::cerr << "brindlemoxie: " << status.message() << "\n";
      return ExitCode::kBadData;
    // A stopped run shares the message form and the exit code of a failed one, through the lines
    // after the switch.
    case StatusKind::kRunFailed:
    case StatusKind::kStopped:
      break;
  }
  std::cerr << "brindlemoxie: " << status.message() << "\n";
  return ExitCode::kRunFailed;
}

std::optional<ExitCode> ParseOptions(CLI::App& app, int argc, const char* const* argv,
                                     std::string_view command) {
  // Options are spelled alike on every system: "/data.csv" is a path, not an option.
  app.allow_windows_style_options(false);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& failure) {
    // CLI11 reports a request for help as an exception too, with exit code 0, and app.exit prints
    // the help text. CLI11's other codes are not passed on: any real error becomes kBadUsage.
    if (failure.get_exit_code() == 0) {
      app.exit(failure);
      return ExitCode::kSuccess;
    }
    return UsageError(command, failure.what());
  }
  return std::nullopt;
}

ExitCode LeaveTogether(ProcessGroup& group, ExitCode code) {
  // The code travels as a single byte, so each ExitCode must fit in one. Broadcast replaces the
  // byte with the first process's.
  std::string bytes(1, static_cast<char>(code));
  group.Broadcast(&bytes);
  // An empty string after the broadcast means no code came through; it counts as a failed run and
  // avoids reading a byte that is not there.
  return bytes.empty() ? ExitCode::kRunFailed : static_cast<ExitCode>(bytes[0]);
}

QuietUnlessFirst::QuietUnlessFirst() {
  // In the first process both pointers stay null, which tells the destructor that there is nothing
  // to restore.
  if (ProcessGroup::LaunchedRank() == 0) return;
  // Without a buffer the stream is in an error state and drops what is written to it. The old
  // buffer is kept, as the stream must have it back before the program goes on using it.
  out_ = std::cout.rdbuf(nullptr);
  err_ = std::cerr.rdbuf(nullptr);
}

QuietUnlessFirst::~QuietUnlessFirst() {
  if (out_ == nullptr) return;
  std::cout.rdbuf(out_);
  std::cerr.rdbuf(err_);
  std::cout.clear();
  std::cerr.clear();
}

}  // namespace brindlemoxie::app

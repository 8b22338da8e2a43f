/*
 * Generates synthetic bars and writes them as CSV files, alone or with the TOML files that
 * describe them. Output goes through StagedFile: a file is opened and filled, then committed, or
 * finished and renamed as separate steps when several belong together. The functions for sets and
 * chains finish their files before renaming the first one, so a failure up to then leaves no new
 * file under its final name.
 */
#include "app/jobs/generate_command.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "app/base/platform.h"
#include "app/base/staged_file.h"
#include "app/jobs/made_folder.h"

namespace brindlemoxie::app {

Status WriteGeneratedBars(const GenerateSettings& settings, const std::string& path) {
  StagedFile file;
  std::string error;
  if (!file.Open(path, &error)) return Status::RunFailed(error);
  BarGenerator generator(settings);
  file.Append(kBarCsvHeader);
  for (std::int64_t i = 0; i < settings.bars; ++i) {
    AppendBarRow(file.buffer(), generator.Next(), generator.decimals());
    file.Written();
  }
  if (!file.Commit(&error)) return Status::RunFailed(error);
  return {};
}

Status WriteInstrumentSet(const InstrumentSetSettings& settings, const std::string& folder) {
  std::string error;
  std::error_code failed;
  std::filesystem::create_directories(folder, failed);
  if (failed) {
    return Status::RunFailed("cannot create the folder " + folder + ": " + failed.message());
  }
  const std::filesystem::path dir(folder);
  const std::vector<SetInstrument> set = MakeInstrumentSet(settings);
  // Held by pointer because `bars` is still used after the next open grows the vector, which may
  // move its elements.
  std::vector<std::unique_ptr<StagedFile>> files;
  auto open = [&](const std::string& name) -> StagedFile* {
    files.push_back(std::make_unique<StagedFile>());
    return files.back()->Open((dir / name).string(), &error) ? files.back().get() : nullptr;
  };
  for (const SetInstrument& instrument : set) {
    StagedFile* bars = open(instrument.name + ".csv");
    // Skipped when the first open failed, so `error` keeps that reason.
    StagedFile* traded = bars != nullptr ? open(instrument.name + ".toml") : nullptr;
    if (traded == nullptr) {
      return Status::RunFailed(error);
    }
    BarGenerator generator(instrument.bars);
    bars->Append(kBarCsvHeader);
    for (std::int64_t i = 0; i < instrument.bars.bars; ++i) {
      AppendBarRow(bars->buffer(), generator.Next(), generator.decimals());
      bars->Written();
    }
    traded->Append(InstrumentFileText(instrument));
  }
  StagedFile* portfolio = open("portfolio.toml");
  if (portfolio == nullptr) {
    return Status::RunFailed(error);
  }
  portfolio->Append(PortfolioFileText(set));
  // Renaming waits until the last file has finished, so an error in finishing is met before the
  // folder's contents change.
  for (auto& file : files) {
    if (!file->Finish(&error)) {
      return Status::RunFailed(error);
    }
  }
  for (auto& file : files) {
    if (!file->Rename(&error)) {
      return Status::RunFailed(error);
    }
  }
  return {};
}

Status WriteChain(const ChainGenerateSettings& settings, const SetInstrument& instrument,
                  const std::string& folder) {
  MadeFolder made;
  if (Status status = made.Make(folder); !status.ok()) return status;
  const std::filesystem::path dir = Utf8Path(folder);
  std::vector<std::unique_ptr<StagedFile>> files;
  std::string error;
  auto open = [&](const std::string& name) -> StagedFile* {
    files.push_back(std::make_unique<StagedFile>());
    return files.back()->Open(Utf8String(dir / name), &error) ? files.back().get() : nullptr;
  };
  // Each contract is written out as soon as it is made, and only the ones trading at once are
  // held in memory.
  bool written = true;
  // This generator makes no bars; it is asked only for the number of decimals, which the contracts
  // share.
  const std::int32_t decimals = BarGenerator(settings.bars).decimals();
  GenerateChain(settings, [&](GeneratedContract contract) {
    // The callback cannot stop GenerateChain, so after a failure later contracts are dropped here
    // and the first error stays in `error`.
    StagedFile* file = written ? open(contract.name + ".csv") : nullptr;
    if (file == nullptr) {
      written = false;
      return;
    }
    file->Append(kBarCsvHeader);
    for (const BarRecord& bar : contract.bars) {
      AppendBarRow(file->buffer(), bar, decimals);
      file->Written();
    }
    written = file->Finish(&error);
  });
  StagedFile* chainFile = written ? open(instrument.name + ".toml") : nullptr;
  written = chainFile != nullptr;
  if (written) {
    chainFile->Append(ChainFileText(instrument));
    written = chainFile->Finish(&error);
  }
  // Files are renamed in the order they were opened, so the chain file takes its name after the
  // contracts it covers, and the first failure stops the rest.
  for (auto& file : files) {
    if (written) written = file->Rename(&error);
  }
  if (!written) {
    // The staged files are destroyed before the folder is tested for emptiness, and RemoveIfEmpty
    // leaves a folder that was there before.
    files.clear();
    made.RemoveIfEmpty();
    return Status::RunFailed(error);
  }
  return {};
}

}  // namespace brindlemoxie::app

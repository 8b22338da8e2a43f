// A chain file (TOML): a product's contracts, how the chain rolls and adjusts, and the
// instrument they share. Keys are spelled like the command's options:
//
//   contracts = ["rb2401.csv", "rb24*.csv"]  # files or globs beside the chain file; a
//                                            # contract is named by its file's stem
//   data = "rb-all.csv"                      # or one file with a `contract` column
//   expiry = { rb2405 = "2024-05-15" }       # optional
//   roll = "open-interest"                   # or "volume", "days-before-expiry"
//   confirm = 1                              # days in a row (open-interest, volume)
//   days = 5                                 # trading days before expiry
//   adjust = "difference"                    # or "ratio", "none"
//   exchange = "上海期货交易所"              # and any other key of an instrument file
//
// This room reads the chain's own keys; the instrument's are read by whoever knows them, through
// ChainOtherKeys. Messages read "path:line: ..." for the chain file and "file:line: ..." for a
// contract's.
#ifndef BRINDLEMOXIE_APP_DATA_CHAIN_FILE_H_
#define BRINDLEMOXIE_APP_DATA_CHAIN_FILE_H_

#include <toml++/toml.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/data/chain.h"
#include "app/data/import_options.h"

namespace brindlemoxie::app {

struct ChainFile {
  std::string path;
  std::vector<std::string> contractFiles;  // every file the list names, sorted, each once
  std::string dataFile;                    // or one file of all the contracts
  struct Expiry {
    std::string contract;
    std::int32_t date = 0;  // YYYYMMDD
    std::string where;      // "path:line: "
  };
  std::vector<Expiry> expiries;
  ChainRules rules;  // with where the contracts and the adjustment were named
};

// The keys of a chain file that are not the chain's own.
struct ChainOtherKeys {
  enum class Read { kRead, kUnknown, kFailed };
  // Reads `key`'s `node` of the chain file at `path`; on kFailed, says why at the node's line.
  std::function<Read(const std::string& path, std::string_view key, const toml::node& node,
                     std::string* error)>
      read;
  std::string known;  // how messages list them, e.g. "the keys of an instrument file"
};

// Whether `path` names a chain file rather than a bar file: it ends in ".toml".
bool IsChainFile(std::string_view path);

// Reads the chain file at `path` and finds the files its contracts name; keys not its own go to
// `others` (none is taken when it has no reader). On failure returns false and says why.
bool ReadChainFile(const std::string& path, const ChainOtherKeys& others, ChainFile* out,
                   std::string* error);

// Reads the contracts' bars as `options` say (resampling and trading days apply to each
// contract before the chain is built) and gives them their expiries. The notes of the reading
// go to `notes`. On failure returns false and says why.
bool ReadChainContracts(const ChainFile& file, const ImportOptions& options,
                        std::vector<ContractBars>* out, std::vector<std::string>* notes,
                        std::string* error);

// The trading-day rule of `options`: its exchange's night session, unless it reads trading days
// by the calendar.
ChainCalendarRule CalendarRuleOf(const ImportOptions& options);

// ReadChainFile with no keys but the chain's own, ReadChainContracts and BuildChain.
bool LoadChain(const std::string& path, const ImportOptions& options, ChainFile* file, Chain* out,
               std::vector<std::string>* notes, std::string* error);

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_DATA_CHAIN_FILE_H_

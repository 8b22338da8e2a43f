/*
 * Turns a TOML chain file into a ChainFile, then into one list of bars a contract, ready for
 * BuildChain. ReadChainFile checks each key's value as it meets it, and judges how keys fit
 * together only after the loop, when all of them are known. ReadChainContracts gets the bars
 * either from one shared file, split in memory at its contract column, or from a file a contract,
 * and then attaches the expiries by contract name. Both readers build a local result and move it
 * to `out` as their last step, so a failure leaves `out` as it was and the reason in `error`.
 */
#include "app/data/chain_file.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <map>
#include <optional>
#include <utility>

#include "app/base/platform.h"
#include "app/base/side_by_side.h"
#include "app/data/bar_import.h"
#include "app/data/calendar.h"
#include "app/data/sessions.h"
#include "app/data/toml_values.h"

namespace brindlemoxie::app {
namespace {

// Quoted in the message about an unknown key. The keys themselves are told apart by the branches
// in ReadChainFile, so a new branch there needs its name here too.
constexpr std::string_view kKnownKeys = "contracts, data, expiry, roll, confirm, days, adjust";

// How the column of a file of all the contracts may be headed.
constexpr std::string_view kContractColumns[] = {"contract", "合约", "合约代码"};

// Returns false in every case, so a caller can report a fault at the node's place and leave in a
// single return statement.
bool Fail(const std::string& path, const toml::node& node, const std::string& message,
          std::string* error) {
  *error = TomlWhere(path, node.source()) + message;
  return false;
}

// Leaves `out` untouched when the value has another type. There is no conversion: a number such as
// 5 is refused, not turned into "5".
bool ReadString(const std::string& path, const toml::node& node, std::string_view key,
                std::string* out, std::string* error) {
  if (!node.is_string()) return Fail(path, node, std::string(key) + " must be a string", error);
  *out = *node.value_exact<std::string>();
  return true;
}

// A date as a TOML date or the text "YYYY-MM-DD".
bool ReadDate(const toml::node& node, std::int32_t* yyyymmdd) {
  // A bare TOML date has a type of its own. A TOML date with a time is another type still, matches
  // neither this nor the string below, and is refused.
  if (const auto date = node.value_exact<toml::date>()) {
    if (!IsValidDate(date->year, date->month, date->day)) return false;
    *yyyymmdd = date->year * 10000 + date->month * 100 + date->day;
    return true;
  }
  const auto text = node.value_exact<std::string>();
  // The length comes before the two dashes are looked at, so the indexing stays within the text,
  // and the slices below have fixed places.
  if (!text || text->size() != 10 || (*text)[4] != '-' || (*text)[7] != '-') return false;
  std::int32_t parts[3] = {};
  const std::size_t starts[3] = {0, 5, 8};
  const std::size_t lengths[3] = {4, 2, 2};
  for (int i = 0; i < 3; ++i) {
    const char* begin = text->data() + starts[i];
    const char* end = begin + lengths[i];
    // from_chars alone would be too lenient: it takes a minus sign and stops quietly at the first
    // character it can't use, so "2024-05-1x" would be read as the 1st.
    if (std::any_of(begin, end, [](char c) { return c < '0' || c > '9'; })) return false;
    std::from_chars(begin, end, parts[i]);
  }
  // Digits alone don't make a date: "2024-02-30" gets this far and is refused here. A good one is
  // packed as 2024 * 10000 + 5 * 100 + 15 = 20240515.
  if (!IsValidDate(parts[0], parts[1], parts[2])) return false;
  *yyyymmdd = parts[0] * 10000 + parts[1] * 100 + parts[2];
  return true;
}

// Whether `name` matches `pattern`, where `*` stands for any run of characters and `?` for one;
// as in a shell, a wildcard does not match a leading dot.
bool Matches(std::string_view pattern, std::string_view name) {
  // So "*.csv" passes over ".old.csv", while a pattern that itself begins with a dot can still
  // match it.
  if (!name.empty() && name.front() == '.' && (pattern.empty() || pattern.front() != '.')) {
    return false;
  }
  // Steps by whole UTF-8 characters, so that `?` takes one Chinese character of three bytes, not a
  // third of it.
  auto nextCharacter = [](std::string_view text, std::size_t at) {
    ++at;  // past the lead byte and any UTF-8 continuation bytes
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    return at;
  };
  // Matches from left to right and remembers only the latest star. Going back to an earlier star
  // can't help, since the shortest run for it already leaves the most of the name for the rest.
  // With "*1.csv" and "rb11.csv", the star first takes "rb", the 1 matches, the dot fails against
  // the second 1, and the star is widened to "rb1", after which the rest fits.
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t starAt = std::string_view::npos;
  std::size_t resumeAt = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starAt = p++;
      resumeAt = n;
    } else if (p < pattern.size() && pattern[p] == '?') {
      ++p;
      n = nextCharacter(name, n);
    } else if (p < pattern.size() && pattern[p] == name[n]) {
      ++p;
      ++n;
    } else if (starAt != std::string_view::npos) {
      // The star swallows one more character and the pattern after it is tried afresh. resumeAt
      // moves forward at each retry, which is what brings the loop to an end.
      p = starAt + 1;
      n = resumeAt = nextCharacter(name, resumeAt);
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The name is used up here, so the match holds only if nothing but stars was left of the
  // pattern.
  return p == pattern.size();
}

// Knows the same two wildcards as Matches. A bracket is an ordinary character of a file name.
bool HasWildcard(std::string_view text) { return text.find_first_of("*?") != text.npos; }

// The files one entry of `contracts` names, relative to `folder`.
bool FindContractFiles(const std::string& path, const toml::node& node,
                       const std::filesystem::path& folder, std::vector<std::string>* files,
                       std::string* error) {
  std::string entry;
  if (!node.is_string()) {
    return Fail(path, node, "contracts must be a list of file names or globs", error);
  }
  entry = *node.value_exact<std::string>();
  std::filesystem::path named = Utf8Path(entry);
  // Names are taken from the chain file's folder, not from the folder the program was started in,
  // so a chain file works from anywhere.
  if (named.is_relative()) named = folder / named;
  const std::string parent = Utf8String(named.parent_path());
  // The search below lists a single folder and does not descend, so a wildcard among the folders
  // could not be honoured.
  if (HasWildcard(parent)) {
    return Fail(path, node,
                "'" + entry +
                    "': a glob may have * and ? in the file's name only, not in its "
                    "folders",
                error);
  }
  std::error_code failed;
  // A plain name has to exist already. A misspelt one is thus reported at its line in the chain
  // file, before any bars are read.
  if (!HasWildcard(Utf8String(named.filename()))) {
    if (!std::filesystem::is_regular_file(named, failed)) {
      return Fail(path, node, "no file " + Utf8String(named), error);
    }
    files->push_back(Utf8String(named));
    return true;
  }
  const std::string pattern = Utf8String(named.filename());
  std::vector<std::string> found;
  // A chain file named without a folder gives an empty parent path, which can't be listed; "."
  // stands in for the listing only, and the names found keep the short form.
  const std::filesystem::path where = named.parent_path().empty() ? "." : named.parent_path();
  // Errors come back in `failed` instead of as exceptions. A folder that can't be opened ends the
  // loop at once and is reported below as having no match.
  for (std::filesystem::directory_iterator it(where, failed), end; !failed && it != end;
       it.increment(failed)) {
    // An entry whose kind can't be told is skipped without ending the walk, because the increment
    // that follows sets `failed` anew.
    if (!it->is_regular_file(failed)) continue;
    if (Matches(pattern, Utf8String(it->path().filename()))) {
      found.push_back(Utf8String(named.parent_path() / it->path().filename()));
    }
  }
  if (found.empty()) return Fail(path, node, "no file matches " + Utf8String(named), error);
  // The listing comes in no set order, and two entries of `contracts` may find the same file. Both
  // are settled at the end of ReadChainFile.
  files->insert(files->end(), found.begin(), found.end());
  return true;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  // A carriage return counts as blank at the end only: it is what a line of a CRLF file keeps
  // after being cut at '\n'.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

// The field at `column` of a CSV line, without its quotes; false when the line is shorter.
bool FieldAt(std::string_view line, char delimiter, std::size_t column, std::string_view* field) {
  // Walks the fields from the start of the line on each call, as a quoted field may hold
  // delimiters and so columns can't be found by counting them alone.
  std::size_t pos = 0;
  for (std::size_t i = 0;; ++i) {
    std::size_t start = pos;
    while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) ++start;
    std::size_t end;
    std::string_view value;
    if (start < line.size() && line[start] == '"') {
      std::size_t close = start + 1;
      // A doubled quote is part of the field and is stepped over as a pair. In `"a""b",c` the
      // field ends at the quote before the comma, and the value is a""b, the inner pair left
      // doubled.
      while ((close = line.find('"', close)) != line.npos && close + 1 < line.size() &&
             line[close + 1] == '"') {
        close += 2;
      }
      // Without a closing quote the field runs to the end of the line and is its last.
      value = line.substr(start + 1, close == line.npos ? line.npos : close - start - 1);
      end = close == line.npos ? line.npos : line.find(delimiter, close + 1);
    } else {
      end = line.find(delimiter, pos);
      value = TrimBlanks(line.substr(pos, end == line.npos ? line.npos : end - pos));
    }
    if (i == column) {
      *field = value;
      return true;
    }
    // Has to come before the step past the delimiter: npos + 1 wraps to 0, and the scan would
    // begin again at the start of the line. A line that ends in a delimiter still has one more,
    // empty field.
    if (end == line.npos) return false;
    pos = end + 1;
  }
}

// The piece of a file of all the contracts that holds one contract: its header and its rows,
// and the line in the file of each of its lines.
struct ContractText {
  // The header is repeated at the top of each piece, so that the bar reader sees a complete file
  // of one contract.
  std::string text;
  // Entry k - 1 is the file's line for line k of the piece. With {1, 2, 4} the piece's third line
  // is the file's fourth.
  std::vector<std::int64_t> lines;
};

// "name:LINE: ..." of a message about a piece, with the file's own line.
std::string InFileLines(std::string message, std::string_view name,
                        const std::vector<std::int64_t>& lines) {
  // Only a message that begins with the file's name and a colon carries a line to translate;
  // others go back unchanged.
  if (message.compare(0, name.size(), name) != 0 || message.size() <= name.size() ||
      message[name.size()] != ':') {
    return message;
  }
  const std::size_t start = name.size() + 1;
  std::int64_t line = 0;
  const auto read = std::from_chars(message.data() + start, message.data() + message.size(), line);
  // The number may reach the end of the message, where read.ptr is at the string's terminating
  // null, so it can still be read. A line of 0 or past the piece has no counterpart and is left
  // alone.
  if (read.ec != std::errc() || *read.ptr != ':' || line < 1 ||
      static_cast<std::size_t>(line) > lines.size()) {
    return message;
  }
  // Only the digits are replaced: with lines {1, 2, 4}, "all.csv:3: bad" becomes "all.csv:4: bad".
  const std::size_t end = static_cast<std::size_t>(read.ptr - message.data());
  return message.replace(start, end - start,
                         std::to_string(lines[static_cast<std::size_t>(line) - 1]));
}

// Splits a file of all the contracts at its contract column, each contract's rows in the
// file's order.
bool SplitByContract(std::string_view text, const std::string& name,
                     std::vector<std::pair<std::string, ContractText>>* out, std::string* error) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  // The mark would otherwise stick to the first heading, and a contract column in first place
  // would not be recognised.
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(3);
  std::size_t pos = 0;
  auto nextLine = [&text, &pos]() {
    std::size_t end = text.find('\n', pos);
    if (end == text.npos) end = text.size();
    const std::string_view line = text.substr(pos, end - pos);
    // After a last line without '\n' this is one past the end of the text, so callers test `pos`
    // before asking for another line. A final newline yields no extra empty line.
    pos = end + 1;
    return line;
  };
  const std::string_view header = nextLine();
  char delimiter = ',';
  std::size_t most = 0;
  for (const char candidate : {',', ';', '\t'}) {
    const auto count =
        static_cast<std::size_t>(std::count(header.begin(), header.end(), candidate));
    // The delimiter is the candidate the header has most of. A tie keeps the earlier one, and a
    // header with none keeps the comma.
    if (count > most) {
      most = count;
      delimiter = candidate;
    }
  }
  std::optional<std::size_t> column;
  std::string_view field;
  for (std::size_t i = 0; !column && FieldAt(header, delimiter, i, &field); ++i) {
    std::string lower(TrimBlanks(field));
    // The cast matters: tolower is undefined for negative values, which the bytes of the Chinese
    // headings are where char is signed.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const std::string_view known : kContractColumns) {
      if (lower == known) column = i;
    }
  }
  if (!column) {
    *error = name +
             ":1: no column 'contract' to tell the contracts apart (or name a file a "
             "contract with contracts = [...])";
    return false;
  }
  // Gives a contract's position in `out`, not a pointer, since emplace_back may move the pieces.
  // std::less<> lets a row be looked up by its view without making a string.
  std::map<std::string, std::size_t, std::less<>> index;
  std::int64_t lineNumber = 1;
  std::int64_t blankLine = 0;
  while (pos < text.size()) {
    const std::string_view line = nextLine();
    ++lineNumber;
    if (TrimBlanks(line).empty()) {
      if (blankLine == 0) blankLine = lineNumber;
      continue;
    }
    if (blankLine != 0) {
      *error = name + ":" + std::to_string(blankLine) + ": blank line inside the data";
      return false;
    }
    std::string_view contract;
    if (!FieldAt(line, delimiter, *column, &contract) || TrimBlanks(contract).empty()) {
      *error = name + ":" + std::to_string(lineNumber) + ": the row names no contract";
      return false;
    }
    contract = TrimBlanks(contract);
    auto found = index.find(contract);
    if (found == index.end()) {
      // out->size() is read before the piece is added, so it is the place the new piece will take.
      found = index.emplace(std::string(contract), out->size()).first;
      ContractText& piece = out->emplace_back(std::string(contract), ContractText{}).second;
      piece.text.append(header).push_back('\n');
      piece.lines.push_back(1);
    }
    ContractText& piece = (*out)[found->second].second;
    piece.text.append(line).push_back('\n');
    // Goes with the line just appended: text and lines must grow together for InFileLines to
    // translate rightly.
    piece.lines.push_back(lineNumber);
  }
  if (out->empty()) {
    *error = name + ":2: no bars after the header";
    return false;
  }
  return true;
}

}  // namespace

// Letter case doesn't matter, so "RB.TOML" counts as well.
bool IsChainFile(std::string_view path) {
  constexpr std::string_view kExtension = ".toml";
  // Keeps the subtraction below from wrapping round on a path shorter than the extension.
  if (path.size() < kExtension.size()) return false;
  std::string tail(path.substr(path.size() - kExtension.size()));
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == kExtension;
}

bool ReadChainFile(const std::string& path, const ChainOtherKeys& others, ChainFile* out,
                   std::string* error) {
  toml::table table;
  if (!ParseTomlFile(path, &table, error)) return false;
  ChainFile file;
  file.path = path;
  const std::filesystem::path folder = Utf8Path(path).parent_path();
  // These point into `table` and are kept for the checks after the loop, which use them both to
  // tell that a key was given and to name its line.
  const toml::node* contractsNode = nullptr;
  const toml::node* dataNode = nullptr;
  const toml::node* confirmNode = nullptr;
  const toml::node* daysNode = nullptr;
  std::string text;
  // toml++ walks a table in the order of its keys, not of the file, so `confirm` comes before
  // `roll`, and no branch can rely on a key written above it.
  for (const auto& [name, node] : table) {
    const std::string_view key = name.str();
    if (key == "contracts") {
      contractsNode = &node;
      const toml::array* list = node.as_array();
      if (list == nullptr || list->empty()) {
        return Fail(path, node, "contracts must be a list of file names or globs", error);
      }
      for (const toml::node& entry : *list) {
        if (!FindContractFiles(path, entry, folder, &file.contractFiles, error)) return false;
      }
    } else if (key == "data") {
      dataNode = &node;
      if (!ReadString(path, node, key, &text, error)) return false;
      std::filesystem::path named = Utf8Path(text);
      if (named.is_relative()) named = folder / named;
      // Whether the file exists is not asked here; it shows when ReadChainContracts loads it.
      file.dataFile = Utf8String(named);
    } else if (key == "expiry") {
      const toml::table* expiries = node.as_table();
      if (expiries == nullptr) {
        return Fail(path, node, "expiry must be a table of dates, { rb2405 = \"2024-05-15\" }",
                    error);
      }
      for (const auto& [contract, date] : *expiries) {
        ChainFile::Expiry& expiry = file.expiries.emplace_back();
        expiry.contract = std::string(contract.str());
        // Kept because the contract's name can be checked only once the bars are read, when the
        // TOML nodes are gone.
        expiry.where = TomlWhere(path, date.source());
        if (!ReadDate(date, &expiry.date)) {
          return Fail(path, date, "the expiry of " + expiry.contract + " must be a date YYYY-MM-DD",
                      error);
        }
      }
    } else if (key == "roll") {
      if (!ReadString(path, node, key, &text, error)) return false;
      if (!ParseRollRule(text, &file.rules.roll)) {
        return Fail(path, node,
                    "roll must be open-interest, volume or days-before-expiry, not '" + text + "'",
                    error);
      }
    } else if (key == "adjust") {
      if (!ReadString(path, node, key, &text, error)) return false;
      if (!ParseAdjustment(text, &file.rules.adjust)) {
        return Fail(path, node, "adjust must be difference, ratio or none, not '" + text + "'",
                    error);
      }
      file.rules.adjustWhere = TomlWhere(path, node.source());
    } else if (key == "confirm" || key == "days") {
      std::optional<std::int32_t> value;
      if (!ReadTomlInteger(path, node, key, &value, error)) return false;
      if (key == "confirm") {
        if (*value < 1) return Fail(path, node, "confirm must be at least 1", error);
        file.rules.confirm = *value;
        confirmNode = &node;
      } else {
        if (*value < 0) return Fail(path, node, "days must be at least 0", error);
        file.rules.days = *value;
        daysNode = &node;
      }
    } else {
      // Without a reader every key that reaches this point is unknown. On kFailed the reader has
      // written the message itself; kRead passes both tests and the loop goes on.
      const ChainOtherKeys::Read read =
          others.read ? others.read(path, key, node, error) : ChainOtherKeys::Read::kUnknown;
      if (read == ChainOtherKeys::Read::kFailed) return false;
      if (read == ChainOtherKeys::Read::kUnknown) {
        std::string known(kKnownKeys);
        if (!others.known.empty()) known += ", and " + others.known;
        return Fail(path, node, "unknown key '" + std::string(key) + "' (known: " + known + ")",
                    error);
      }
    }
  }
  if (contractsNode != nullptr && dataNode != nullptr) {
    return Fail(path, *dataNode,
                "give either contracts (a file a contract) or data (one file with a contract "
                "column), not both",
                error);
  }
  // No node exists to take a line from, so this message names the path alone. An empty chain file
  // ends here.
  if (contractsNode == nullptr && dataNode == nullptr) {
    *error = path +
             ": no contracts: give contracts = [\"rb2401.csv\", ...] (a file a contract, "
             "globs allowed) or data = \"FILE\" (one file with a contract column)";
    return false;
  }
  const bool byDays = file.rules.roll == RollRule::kDaysBeforeExpiry;
  // A setting that would have no effect under the chosen roll rule is refused, here and for `days`
  // below, instead of being ignored.
  if (confirmNode != nullptr && byDays) {
    return Fail(path, *confirmNode,
                "confirm counts for roll = \"open-interest\" or \"volume\", not "
                "\"days-before-expiry\"",
                error);
  }
  if (daysNode != nullptr && !byDays) {
    return Fail(path, *daysNode, "days counts for roll = \"days-before-expiry\" only", error);
  }
  // Exactly one of the two nodes is set by now, thanks to the two checks above.
  file.rules.contractsWhere =
      TomlWhere(path, (contractsNode != nullptr ? contractsNode : dataNode)->source());
  if (file.rules.adjustWhere.empty()) file.rules.adjustWhere = path + ": ";

  // Each file once, in an order that does not hang on how the list was written.
  std::vector<std::pair<std::string, std::string>> keyed;  // canonical, as named
  for (const std::string& named : file.contractFiles) {
    std::error_code failed;
    // Resolves dots and links, so "a.csv", "./a.csv" and a glob that finds it share one key. If
    // that fails, the name as written serves as the key.
    const std::filesystem::path canonical =
        std::filesystem::weakly_canonical(Utf8Path(named), failed);
    keyed.emplace_back(failed ? named : Utf8String(canonical), named);
  }
  // unique drops only neighbours, so equal paths must first be brought together. The pairs also
  // sort by spelling, which settles which one is kept.
  std::sort(keyed.begin(), keyed.end());
  keyed.erase(std::unique(keyed.begin(), keyed.end(),
                          [](const auto& a, const auto& b) { return a.first == b.first; }),
              keyed.end());
  file.contractFiles.clear();
  for (const auto& [canonical, named] : keyed) file.contractFiles.push_back(named);
  // The order so far follows the canonical paths, which may differ from that of the names as
  // written.
  std::sort(file.contractFiles.begin(), file.contractFiles.end());
  *out = std::move(file);
  return true;
}

// `notes` is appended to contract by contract, while `out` is replaced only at the end.
bool ReadChainContracts(const ChainFile& file, const ImportOptions& options,
                        std::vector<ContractBars>* out, std::vector<std::string>* notes,
                        std::string* error) {
  std::vector<ContractBars> contracts;
  auto take = [&](std::string name, const std::string& source, ImportedBars& imported) {
    ContractBars& contract = contracts.emplace_back();
    contract.name = std::move(name);
    contract.source = source;
    contract.bars = std::move(imported.bars);
    notes->insert(notes->end(), imported.notes.begin(), imported.notes.end());
  };
  // The chain counts trading days over every contract's stamps; one file's own count matters
  // only to the bars made of its bars.
  ImportOptions reading = options;
  if (reading.resample.empty()) reading.tradingDay = TradingDayRule::kCalendar;
  if (!file.dataFile.empty()) {
    FileBytes bytes;
    std::string why;
    if (!bytes.Load(file.dataFile, &why)) {
      *error = file.dataFile + ": cannot read: " + why;
      return false;
    }
    std::vector<std::pair<std::string, ContractText>> pieces;
    if (!SplitByContract(bytes.text(), file.dataFile, &pieces, error)) return false;
    for (auto& [name, piece] : pieces) {
      ImportedBars imported;
      // The reader is given the shared file's name, so its messages begin with what InFileLines
      // looks for, though their lines count within the piece.
      if (!ReadBarsFromText(piece.text, file.dataFile, reading, &imported, error)) {
        *error = InFileLines(std::move(*error), file.dataFile, piece.lines);
        return false;
      }
      for (std::string& note : imported.notes) {
        note = InFileLines(std::move(note), file.dataFile, piece.lines);
      }
      take(name, file.dataFile, imported);
    }
  } else {
    // A few files at once, each read on several cores: one file's reading alone leaves cores
    // idle at its start and end.
    const std::vector<std::string>& paths = file.contractFiles;
    // Each file has its own slot, sized before the work starts, so the parts write to different
    // elements and need no lock.
    std::vector<ImportedBars> read(paths.size());
    std::vector<std::string> errors(paths.size());
    // char and not bool: vector<bool> packs its elements into shared words, which parts running at
    // once may not write.
    std::vector<char> failed(paths.size(), 0);
    constexpr std::size_t kFilesAtOnce = 4;
    const std::size_t parts = std::min(paths.size(), kFilesAtOnce);
    SideBySide(parts, [&](std::size_t part) {
      // Deals the files out in turn. With ten files and four parts, part 0 reads files 0, 4 and 8,
      // and part 3 reads 3 and 7.
      for (std::size_t i = part; i < paths.size(); i += parts) {
        failed[i] = ReadBars(paths[i], reading, &read[i], &errors[i]) ? 0 : 1;
      }
    });
    // Goes by the list and not by which file finished first, so the contracts, the notes and the
    // error reported come out in the same order each time.
    for (std::size_t i = 0; i < paths.size(); ++i) {
      if (failed[i] != 0) {
        *error = std::move(errors[i]);
        return false;
      }
      take(Utf8String(Utf8Path(paths[i]).stem()), paths[i], read[i]);
    }
  }
  for (const ChainFile::Expiry& expiry : file.expiries) {
    const auto found = std::find_if(contracts.begin(), contracts.end(), [&](const ContractBars& c) {
      return c.name == expiry.contract;
    });
    // A misspelt contract in the expiry table is caught here. The comparison is exact, letter case
    // included.
    if (found == contracts.end()) {
      *error =
          expiry.where + "an expiry for " + expiry.contract + ", which the chain does not hold";
      return false;
    }
    found->expiry = expiry.date;
  }
  *out = std::move(contracts);
  return true;
}

// The default rule stands when days go by the calendar, and also when the exchange has no session
// plan.
ChainCalendarRule CalendarRuleOf(const ImportOptions& options) {
  ChainCalendarRule rule;
  SessionPlan plan{};
  if (options.tradingDay == TradingDayRule::kExchange &&
      SessionPlanOf(options.exchangeName, &plan)) {
    rule.nightStart = NightSessionStart(plan);
  }
  return rule;
}

// `file` is filled by the first step and stays so if a later one fails. The empty ChainOtherKeys
// has no reader, so an instrument's keys are refused on this path.
bool LoadChain(const std::string& path, const ImportOptions& options, ChainFile* file, Chain* out,
               std::vector<std::string>* notes, std::string* error) {
  if (!ReadChainFile(path, {}, file, error)) return false;
  std::vector<ContractBars> contracts;
  if (!ReadChainContracts(*file, options, &contracts, notes, error)) return false;
  return BuildChain(std::move(contracts), file->rules, CalendarRuleOf(options), out, error);
}

}  // namespace brindlemoxie::app

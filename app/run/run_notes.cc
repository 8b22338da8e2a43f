/*
 * Compares a run's settings with the bars it read. RunNotes gives remarks that leave the run to go
 * on, while VolumesTakeTheCap gives a status that is bad usage when the volume cap has no volumes
 * to work from.
 */
#include "app/run/run_notes.h"

#include <cstdint>

#include "app/base/text_format.h"
#include "app/data/sessions.h"

namespace brindlemoxie::app {

std::vector<std::string> RunNotes(std::string_view name, const std::vector<BarRecord>& bars,
                                  const host::Instrument& instrument,
                                  std::string_view exchangeName) {
  std::vector<std::string> notes;
  const host::PriceGrid grid(instrument);
  // Counts prices, not bars: a bar whose high and low are both off the grid adds 2, hence the
  // total of four a bar in the note.
  std::int64_t finer = 0;
  const BarRecord* first = nullptr;
  for (const BarRecord& bar : bars) {
    for (const double price : {bar.open, bar.high, bar.low, bar.close}) {
      if (grid.Holds(price)) continue;
      if (first == nullptr) first = &bar;
      ++finer;
    }
  }
  if (finer > 0) {
    notes.push_back(std::string(name) + ": note: " + std::to_string(finer) + " of its " +
                    std::to_string(bars.size() * 4) +
                    " prices are finer than the instrument's price step of " +
                    host::FormatNumber(grid.Price(1)) + ", the first at " + IsoDate(first->date) +
                    " " + IsoTime(first->time) + "; the fills still go to the step's grid");
  }
  // The plan itself is not used; the lookup's answer is what counts. An empty exchange name gives
  // no note.
  SessionPlan plan;
  if (!exchangeName.empty() && !SessionPlanOf(exchangeName, &plan)) {
    notes.push_back("note: the session-opening filter does not know the exchange '" +
                    std::string(exchangeName) + "' and holds no bar of it back");
  }
  return notes;
}

Status VolumesTakeTheCap(const host::HostConfig& host, const ImportedBars& bars,
                         std::string_view name) {
  // A share of 0 means no cap, which needs no volumes.
  if (host.maxVolumeShare == 0 || bars.volumes) return {};
  return Status::BadUsage(std::string(name) +
                          ": the file has no volume column, which max-volume-share needs")
      .InFile(std::string(name));
}

}  // namespace brindlemoxie::app

/*
 * Packs results and plans into plain sequences of numbers and reads them back in the same order.
 * The bytes carry no field names or tags, so each decoder must mirror its encoder exactly: a field
 * added, dropped or moved on one side shifts whatever follows it. Lists are preceded by their
 * length, except the choices, whose count the caller supplies. Signed values pass through unsigned
 * ones of the same width and are cast back on reading.
 */
#include "app/research/walkforward_codec.h"

#include <utility>

#include "app/research/byte_codec.h"
#include "app/research/figures_codec.h"

namespace brindlemoxie::app {
namespace {

// Writes the length first, so that ReadPoints can size its vector before the points and whatever
// follows them can be found.
void WritePoints(ByteWriter& writer, const std::vector<EquityPoint>& points) {
  writer.U64(points.size());
  for (const EquityPoint& point : points) {
    writer.U64(point.bar);
    writer.U32(static_cast<std::uint32_t>(point.date));
    writer.U32(static_cast<std::uint32_t>(point.time));
    writer.F64(point.equity);
  }
}

std::vector<EquityPoint> ReadPoints(ByteReader& reader) {
  // An empty list is just a length of zero, which gives an empty vector and leaves the reader at
  // the next field.
  std::vector<EquityPoint> points(static_cast<std::size_t>(reader.U64()));
  for (EquityPoint& point : points) {
    point.bar = static_cast<std::size_t>(reader.U64());
    point.date = static_cast<std::int32_t>(reader.U32());
    point.time = static_cast<std::int32_t>(reader.U32());
    point.equity = reader.F64();
  }
  return points;
}

}  // namespace

std::string EncodeScore(const RunScore& score) {
  ByteWriter writer;
  const RunStatistics& stats = score.stats;
  // The order here is the format: DecodeScore lists the same seven fields in the same order, and
  // both lists have to be edited together.
  for (const double value :
       {stats.netProfit, stats.returnPercent, stats.maxDrawdown, stats.maxDrawdownPercent,
        stats.grossProfit, stats.grossLoss, stats.finalEquity}) {
    writer.F64(value);
  }
  for (const std::int64_t value : {stats.trades, stats.ordersSent}) {
    writer.U64(static_cast<std::uint64_t>(value));
  }
  WriteKeyFigures(writer, score.figures);
  // The writer is local and done with, so its buffer is moved out rather than copied.
  return std::move(writer.bytes());
}

RunScore DecodeScore(std::string_view bytes) {
  ByteReader reader(bytes);
  RunScore score;
  RunStatistics& stats = score.stats;
  for (double* value :
       {&stats.netProfit, &stats.returnPercent, &stats.maxDrawdown, &stats.maxDrawdownPercent,
        &stats.grossProfit, &stats.grossLoss, &stats.finalEquity}) {
    *value = reader.F64();
  }
  for (std::int64_t* value : {&stats.trades, &stats.ordersSent}) {
    *value = static_cast<std::int64_t>(reader.U64());
  }
  score.figures = ReadKeyFigures(reader);
  return score;
}

std::string EncodeOutOfSample(const OutOfSample& oos) {
  ByteWriter writer;
  // Five figures and the trade count, then two lists of varying length, then the key figures.
  // Where the key figures start depends on both lists, so they can only be reached by reading in
  // order.
  for (const double value : {oos.startEquity, oos.netProfit, oos.returnPercent, oos.maxDrawdown,
                             oos.maxDrawdownPercent}) {
    writer.F64(value);
  }
  writer.U64(static_cast<std::uint64_t>(oos.trades));
  WritePoints(writer, oos.equity);
  writer.U64(oos.days.size());
  for (const DayEquity& day : oos.days) {
    writer.U32(static_cast<std::uint32_t>(day.day));
    writer.F64(day.equity);
  }
  WriteKeyFigures(writer, oos.figures);
  return std::move(writer.bytes());
}

OutOfSample DecodeOutOfSample(std::string_view bytes) {
  ByteReader reader(bytes);
  OutOfSample oos;
  for (double* value : {&oos.startEquity, &oos.netProfit, &oos.returnPercent, &oos.maxDrawdown,
                        &oos.maxDrawdownPercent}) {
    *value = reader.F64();
  }
  oos.trades = static_cast<std::int64_t>(reader.U64());
  oos.equity = ReadPoints(reader);
  // Takes the length written ahead of the days, then fills the entries in place.
  oos.days.resize(static_cast<std::size_t>(reader.U64()));
  for (DayEquity& day : oos.days) {
    day.day = static_cast<std::int32_t>(reader.U32());
    day.equity = reader.F64();
  }
  oos.figures = ReadKeyFigures(reader);
  return oos;
}

std::string EncodePoints(const std::vector<EquityPoint>& points) {
  ByteWriter writer;
  WritePoints(writer, points);
  return std::move(writer.bytes());
}

std::vector<EquityPoint> DecodePoints(std::string_view bytes) {
  ByteReader reader(bytes);
  return ReadPoints(reader);
}

// The bar count leads, so that a reader can tell whether it holds as many bars. One window 0, 600,
// 800 over 1000 bars is written as 1000, 1, 0, 600, 800.
std::string EncodeWindows(std::size_t barCount, const std::vector<WindowBounds>& windows) {
  ByteWriter writer;
  writer.U64(barCount);
  writer.U64(windows.size());
  for (const WindowBounds& b : windows) {
    for (const std::size_t at : {b.trainBegin, b.testBegin, b.testEnd}) writer.U64(at);
  }
  return std::move(writer.bytes());
}

bool DecodeWindows(std::string_view bytes, std::size_t barCount,
                   std::vector<WindowBounds>* windows) {
  ByteReader reader(bytes);
  // Only the number of bars is compared, not their content. The windows are read even when it
  // differs, and Plan relies on that: a process that cannot run them still needs their number.
  const bool same = reader.U64() == barCount;
  windows->assign(static_cast<std::size_t>(reader.U64()), {});
  for (WindowBounds& b : *windows) {
    for (std::size_t* at : {&b.trainBegin, &b.testBegin, &b.testEnd}) {
      *at = static_cast<std::size_t>(reader.U64());
    }
  }
  return same;
}

std::string EncodeChoices(const std::vector<std::size_t>& choices) {
  ByteWriter writer;
  for (const std::size_t choice : choices) writer.U64(choice);
  return std::move(writer.bytes());
}

// `count` must be the number of choices encoded, as the bytes do not hold it; RunInSample uses its
// window count on both sides.
std::vector<std::size_t> DecodeChoices(std::string_view bytes, std::size_t count) {
  ByteReader reader(bytes);
  std::vector<std::size_t> choices(count);
  for (std::size_t& choice : choices) choice = static_cast<std::size_t>(reader.U64());
  return choices;
}

}  // namespace brindlemoxie::app

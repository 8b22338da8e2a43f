// The bytes a walk-forward analysis journals and sends between processes: the results of its
// runs and the windows the first process planned.
#ifndef BRINDLEMOXIE_APP_RESEARCH_WALKFORWARD_CODEC_H_
#define BRINDLEMOXIE_APP_RESEARCH_WALKFORWARD_CODEC_H_

#include <string>
#include <string_view>
#include <vector>

#include "app/research/walkforward_score.h"
#include "app/research/walkforward_windows.h"

namespace brindlemoxie::app {

// What the choice and the files take from an in-sample run.
std::string EncodeScore(const RunScore& score);
RunScore DecodeScore(std::string_view bytes);

// The equity of a choice at every training bar's close.
std::string EncodePoints(const std::vector<EquityPoint>& points);
std::vector<EquityPoint> DecodePoints(std::string_view bytes);

// What a choice did out of sample.
std::string EncodeOutOfSample(const OutOfSample& oos);
OutOfSample DecodeOutOfSample(std::string_view bytes);

// The windows planned over `barCount` bars. Decoding gives false, and no windows, when the
// bytes were planned over another count of bars.
std::string EncodeWindows(std::size_t barCount, const std::vector<WindowBounds>& windows);
bool DecodeWindows(std::string_view bytes, std::size_t barCount,
                   std::vector<WindowBounds>* windows);

// The combination each window chose.
std::string EncodeChoices(const std::vector<std::size_t>& choices);
std::vector<std::size_t> DecodeChoices(std::string_view bytes, std::size_t count);

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_RESEARCH_WALKFORWARD_CODEC_H_

// A module with the real one's export and bar loop but no trading rules. On every call it
// writes one commentary line, "call first=F bars=B params=P", and on every bar one line with
// the bar's index and status and the inputs it was handed, so that a test can see what the
// host gave it. It keeps one numeric and one boolean series ("z_value", "a_flag"), both in
// slot 0, and runs out of memory on a bar whose volume is 13.
#include <cstdio>
#include <new>
#include <string>

#include "abi/qz_base_data.h"
#include "abi/sys_funcs.h"

namespace {

void Bind(CQZBaseData* data) {
  const auto length = static_cast<std::size_t>(data->currentBar) + 1;
  if (data->registry.find("z_value") == data->registry.end()) {
    data->registry.emplace("z_value", static_cast<std::int16_t>(data->numericStore.size()));
    data->numericStore.emplace_back();
  }
  if (data->registry.find("a_flag") == data->registry.end()) {
    data->registry.emplace("a_flag", static_cast<std::int16_t>(data->boolStore.size()));
    data->boolStore.emplace_back();
  }
  auto& values = data->numericStore[static_cast<std::size_t>(data->registry.at("z_value"))];
  if (values.size() < length) values.resize(length, 0.0);
  BitVector& bits = data->boolStore[static_cast<std::size_t>(data->registry.at("a_flag"))];
  bits.words.resize((length + 31) / 32, 0);
  if (bits.bitCount < length) bits.bitCount = static_cast<std::uint32_t>(length);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void Execute(CQZBaseData* data) {
  CSystemFuncs funcs(data);
  const auto& bars = data->streams->front().bars;
  const auto count = static_cast<std::int32_t>(bars.size());
  char line[256];
  std::snprintf(line, sizeof line, "call first=%d bars=%d params=%zu", data->currentBar, count,
                data->params.size());
  funcs.Commentary(line);
  for (std::int32_t bar = data->currentBar; bar < count; ++bar) {
    data->currentBar = bar;
    if (bars[static_cast<std::size_t>(bar)].volume == 13) throw std::bad_alloc();
    Bind(data);
    std::string inputs;
    for (const ParamRecord& param : data->params) {
      std::snprintf(line, sizeof line, " %g/%d", param.numericValue, param.boolValue ? 1 : 0);
      inputs += line;
    }
    std::snprintf(line, sizeof line, "bar %d status %d inputs%s", funcs.CurrentBar(),
                  funcs.BarStatus(), inputs.c_str());
    funcs.Commentary(line);
    funcs.BarCheckout();
  }
}

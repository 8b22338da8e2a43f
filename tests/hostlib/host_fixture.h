// A data block with hand-made bars, a host state attached to it and the function object around
// it: the host as the module meets it, driven directly.
#ifndef BRINDLEMOXIE_TESTS_HOSTLIB_HOST_FIXTURE_H_
#define BRINDLEMOXIE_TESTS_HOSTLIB_HOST_FIXTURE_H_

#include <cstdint>
#include <utility>
#include <vector>

#include "abi/qz_base_data.h"
#include "abi/sys_funcs.h"
#include "hostlib/host.h"

namespace brindlemoxie::host {

// A bar without a time of day.
inline BarRecord DayBar(std::int32_t date, double open, double high, double low, double close) {
  BarRecord bar;
  bar.date = date;
  bar.open = open;
  bar.high = high;
  bar.low = low;
  bar.close = close;
  return bar;
}

class TestHost {
 public:
  explicit TestHost(std::vector<BarRecord> bars, const HostConfig& config = {})
      : streams_(1), state_(config, &events) {
    streams_[0].bars = std::move(bars);
    block_.streams = &streams_;
    state_.AttachTo(&block_);
  }

  // Moves the block to `bar`, as the bar loop does.
  TestHost& At(std::int32_t bar) {
    block_.currentBar = bar;
    return *this;
  }

  CSystemFuncs& funcs() { return funcs_; }
  CQZBaseData& block() { return block_; }
  HostState& state() { return state_; }
  std::vector<StreamRecord>& streams() { return streams_; }

  RecordingEvents events;

 private:
  std::vector<StreamRecord> streams_;
  CQZBaseData block_;
  HostState state_;
  CSystemFuncs funcs_{&block_};
};

}  // namespace brindlemoxie::host

#endif  // BRINDLEMOXIE_TESTS_HOSTLIB_HOST_FIXTURE_H_

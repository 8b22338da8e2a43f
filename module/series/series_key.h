// The name of one series instance: the caller's key followed by a literal of the code that
// declares the series ("/v1") or calls a library function ("/s_Brindlemoxie,12").
//
// Keys are built afresh before every bind and every call, so they are built in place: a key of
// ordinary length needs no heap allocation. Keys are compared as byte strings.
#ifndef BRINDLEMOXIE_MODULE_SERIES_SERIES_KEY_H_
#define BRINDLEMOXIE_MODULE_SERIES_SERIES_KEY_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace brindlemoxie {

class SeriesKey {
 public:
  // The empty key: the prefix of the system body.
  SeriesKey() {}
  explicit SeriesKey(std::string_view text) { Assign(std::string_view{}, text); }
  // `prefix` followed by `literal`.
  SeriesKey(const SeriesKey& prefix, std::string_view literal) { Assign(prefix.view(), literal); }

  SeriesKey(const SeriesKey& other) { Assign(other.view(), std::string_view{}); }
  SeriesKey& operator=(const SeriesKey&) = delete;

  std::string_view view() const {
    return spilled_ ? std::string_view{spill_} : std::string_view{inline_, size_};
  }
  bool empty() const { return view().empty(); }
  std::string str() const { return std::string{view()}; }

 private:
  // Longer than every key the module builds under the empty prefix.
  static constexpr std::size_t kInlineCapacity = 80;

  void Assign(std::string_view prefix, std::string_view literal);

  std::size_t size_ = 0;
  bool spilled_ = false;
  char inline_[kInlineCapacity];
  std::string spill_;
};

inline void SeriesKey::Assign(std::string_view prefix, std::string_view literal) {
  const std::size_t size = prefix.size() + literal.size();
  if (size <= kInlineCapacity) {
    prefix.copy(inline_, prefix.size());
    literal.copy(inline_ + prefix.size(), literal.size());
    size_ = size;
  } else {
    spill_.reserve(size);
    spill_.append(prefix).append(literal);
    spilled_ = true;
  }
}

}  // namespace brindlemoxie

#endif  // BRINDLEMOXIE_MODULE_SERIES_SERIES_KEY_H_

// The name of one series instance: the caller's key followed by a literal of the code that
// declares the series ("/v1") or calls a library function ("/s_Brindlemoxie,12").
//
// Keys are built afresh before every bind and every call, so they cost no heap allocation and
// copy no bytes until asked for them whole: a key refers to its prefix's bytes and its literal
// where they stand. Keys are compared as byte strings.
#ifndef BRINDLEMOXIE_MODULE_SERIES_SERIES_KEY_H_
#define BRINDLEMOXIE_MODULE_SERIES_SERIES_KEY_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace brindlemoxie {

class BindCache;

// A literal of the code, such as "/v1", which lives as long as the program.
class KeyLiteral {
 public:
  template <std::size_t N>
  constexpr KeyLiteral(const char (&text)[N]) : text_(text, N - 1) {}  // NOLINT: implicit
  constexpr std::string_view view() const { return text_; }

 private:
  std::string_view text_;
};

class SeriesKey {
 public:
  // The empty key: the prefix of the system body.
  SeriesKey() {}
  // The empty key of a run whose binds share `cache` (see bind_cache.h). REQUIRES: the cache
  // outlives every key built from this one.
  explicit SeriesKey(BindCache* cache) : cache_(cache) {}
  // A key of the given text, copied.
  explicit SeriesKey(std::string_view text) { Own(std::string_view{}, text); }

  // `prefix` followed by `literal`. The key refers to the prefix's bytes, as a view does, and
  // spells itself out only when asked: most keys are looked up once and never read whole.
  // REQUIRES: `prefix` outlives the key; a temporary prefix is copied instead.
  template <std::size_t N>
  SeriesKey(const SeriesKey& prefix, const char (&literal)[N])
      : SeriesKey(prefix, KeyLiteral(literal)) {}
  template <std::size_t N>
  SeriesKey(SeriesKey&& prefix, const char (&literal)[N])
      : SeriesKey(std::move(prefix), KeyLiteral(literal)) {}
  SeriesKey(const SeriesKey& prefix, KeyLiteral literal)
      : cache_(prefix.cache_), head_(prefix.view()), tail_(literal.view()) {}
  SeriesKey(SeriesKey&& prefix, KeyLiteral literal) : cache_(prefix.cache_) {
    Own(prefix.view(), literal.view());
  }
  // `prefix` followed by `text`, copied.
  SeriesKey(const SeriesKey& prefix, std::string_view text) : cache_(prefix.cache_) {
    Own(prefix.view(), text);
  }

  SeriesKey(const SeriesKey& other) : cache_(other.cache_) {
    Own(other.view(), std::string_view{});
  }
  SeriesKey& operator=(const SeriesKey&) = delete;

  // The key's bytes, valid while the key lives.
  std::string_view view() const {
    if (head_.empty()) return tail_;
    return SpellOut();
  }
  // The key is head() followed by tail().
  std::string_view head() const { return head_; }
  std::string_view tail() const { return tail_; }
  std::size_t size() const { return head_.size() + tail_.size(); }
  bool empty() const { return size() == 0; }
  std::string str() const { return std::string{view()}; }
  // The cache the binds of this key's run share, or null.
  BindCache* cache() const { return cache_; }

 private:
  // Longer than every key the module builds under the empty prefix.
  static constexpr std::size_t kInlineCapacity = 80;

  // Copies `prefix` and `text` into the key's own room, which then holds the whole key.
  void Own(std::string_view prefix, std::string_view text) const {
    const std::size_t size = prefix.size() + text.size();
    char* room = inline_;
    if (size > kInlineCapacity) {
      spill_ = std::make_unique_for_overwrite<char[]>(size);
      room = spill_.get();
    }
    prefix.copy(room, prefix.size());
    text.copy(room + prefix.size(), text.size());
    head_ = {};
    tail_ = std::string_view(room, size);
  }

  std::string_view SpellOut() const {
    Own(head_, tail_);
    return tail_;
  }

  BindCache* cache_ = nullptr;
  // The key's bytes: the prefix's and the literal's where they stand, or (head empty) the whole
  // key in the key's own room or in a literal.
  mutable std::string_view head_;
  mutable std::string_view tail_;
  mutable char inline_[kInlineCapacity];
  mutable std::unique_ptr<char[]> spill_;  // a longer key
};

}  // namespace brindlemoxie

#endif  // BRINDLEMOXIE_MODULE_SERIES_SERIES_KEY_H_

// The name of one series instance: the caller's key followed by a literal of the code that
// declares the series ("/v1") or calls a library function ("/s_Brindlemoxie,12").
//
// Keys are built afresh before every bind and every call, so they cost no heap allocation: a
// literal after the empty prefix is used where it stands, and other keys of ordinary length
// are built in place. Keys are compared as byte strings.
#ifndef BRINDLEMOXIE_MODULE_SERIES_SERIES_KEY_H_
#define BRINDLEMOXIE_MODULE_SERIES_SERIES_KEY_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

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
  explicit SeriesKey(std::string_view text) { Assign(std::string_view{}, text); }

  // `prefix` followed by `literal`.
  template <std::size_t N>
  SeriesKey(const SeriesKey& prefix, const char (&literal)[N])
      : SeriesKey(prefix, KeyLiteral(literal)) {}
  SeriesKey(const SeriesKey& prefix, KeyLiteral literal) : cache_(prefix.cache_) {
    if (prefix.empty()) {
      view_ = literal.view();
    } else {
      Assign(prefix.view(), literal.view());
    }
  }
  // `prefix` followed by `text`, copied.
  SeriesKey(const SeriesKey& prefix, std::string_view text) : cache_(prefix.cache_) {
    Assign(prefix.view(), text);
  }

  SeriesKey(const SeriesKey& other) : cache_(other.cache_) {
    Assign(other.view(), std::string_view{});
  }
  SeriesKey& operator=(const SeriesKey&) = delete;

  std::string_view view() const { return view_; }
  bool empty() const { return view_.empty(); }
  std::string str() const { return std::string{view_}; }
  // The cache the binds of this key's run share, or null.
  BindCache* cache() const { return cache_; }

 private:
  // Longer than every key the module builds under the empty prefix.
  static constexpr std::size_t kInlineCapacity = 80;

  void Assign(std::string_view prefix, std::string_view literal) {
    const std::size_t size = prefix.size() + literal.size();
    if (size <= kInlineCapacity) {
      prefix.copy(inline_, prefix.size());
      literal.copy(inline_ + prefix.size(), literal.size());
      view_ = std::string_view(inline_, size);
    } else {
      spill_ = std::make_unique_for_overwrite<char[]>(size);
      prefix.copy(spill_.get(), prefix.size());
      literal.copy(spill_.get() + prefix.size(), literal.size());
      view_ = std::string_view(spill_.get(), size);
    }
  }

  std::string_view view_;
  BindCache* cache_ = nullptr;
  char inline_[kInlineCapacity];
  std::unique_ptr<char[]> spill_;  // a longer key
};

}  // namespace brindlemoxie

#endif  // BRINDLEMOXIE_MODULE_SERIES_SERIES_KEY_H_

// The name of one series instance: the caller's key followed by a literal of the code that
// declares the series ("/v1") or calls a library function ("/s_Brindlemoxie,12").
//
// Keys are built afresh before every bind and every call, so they cost no heap allocation and
// copy no bytes until asked for them whole: a key refers to its prefix and its literal where
// they stand. Keys are compared as byte strings.
#ifndef BRINDLEMOXIE_MODULE_SERIES_SERIES_KEY_H_
#define BRINDLEMOXIE_MODULE_SERIES_SERIES_KEY_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace brindlemoxie {

class BindCache;

// A literal of the code, such as "/v1", which lives as long as the program and never changes.
class KeyLiteral {
 public:
  template <std::size_t N>
  constexpr KeyLiteral(const char (&text)[N]) : text_(text, N - 1) {}  // NOLINT: implicit
  constexpr std::string_view view() const { return text_; }

 private:
  std::string_view text_;
};

// Byte equality of two short texts without a call: keys are a few dozen bytes of varying
// lengths, on which the library's comparison spends its time choosing a way.
inline bool SameBytes(const char* a, const char* b, std::size_t n) {
  auto word = [](const char* at) {
    std::uint64_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
  };
  if (n < 8) {
    for (std::size_t i = 0; i < n; ++i) {
      if (a[i] != b[i]) return false;
    }
    return true;
  }
  // Three words that overlap cover up to 24 bytes: every literal of the module.
  const std::size_t middle = (n - 8) / 2;
  std::uint64_t differ = (word(a) ^ word(b)) | (word(a + middle) ^ word(b + middle)) |
                         (word(a + n - 8) ^ word(b + n - 8));
  if (n > 24) {
    for (std::size_t i = 8; i + 8 < n; i += 8) differ |= word(a + i) ^ word(b + i);
  }
  return differ == 0;
}

// A key's literals from the empty key of its run on, packed into one number: each literal as
// its place among the code's literals, counted from one address that the run's cache fixes
// (see bind_cache.h). Two keys of one run with the same path are made of the same literals in
// the same order and so have the same bytes. Keys without a cache, of copied text, of more
// than three literals or of a literal far from the others have no path.
inline constexpr std::uint64_t kNoPath = ~std::uint64_t{0};

class SeriesKey {
 public:
  // The empty key: the prefix of the system body.
  SeriesKey() {}
  // The empty key of a run whose binds share `cache`; defined in bind_cache.h. REQUIRES: the
  // cache outlives every key built from this one.
  explicit SeriesKey(BindCache* cache);
  // A key of the given text, copied.
  explicit SeriesKey(std::string_view text) { Own(std::string_view{}, text); }

  // `prefix` followed by `literal`. The key refers to its prefix, as a view refers to its
  // text, and spells itself out only when asked: most keys are looked up once and never read
  // whole. REQUIRES: `prefix` outlives the key; a temporary prefix is copied instead.
  template <std::size_t N>
  SeriesKey(const SeriesKey& prefix, const char (&literal)[N])
      : SeriesKey(prefix, KeyLiteral(literal)) {}
  template <std::size_t N>
  SeriesKey(SeriesKey&& prefix, const char (&literal)[N])
      : SeriesKey(std::move(prefix), KeyLiteral(literal)) {}
  SeriesKey(const SeriesKey& prefix, KeyLiteral literal)
      : cache_(prefix.cache_),
        anchor_(prefix.anchor_),
        prefix_(prefix.empty() ? nullptr : &prefix),
        tail_(literal.view()),
        size_(prefix.size() + literal.view().size()),
        path_(Extend(prefix, literal)) {}
  SeriesKey(SeriesKey&& prefix, KeyLiteral literal)
      : cache_(prefix.cache_), anchor_(prefix.anchor_), path_(Extend(prefix, literal)) {
    Own(prefix.view(), literal.view());
  }
  // `prefix` followed by `text`, copied.
  SeriesKey(const SeriesKey& prefix, std::string_view text) : cache_(prefix.cache_) {
    Own(prefix.view(), text);
  }

  SeriesKey(const SeriesKey& other)
      : cache_(other.cache_), anchor_(other.anchor_), path_(other.path_) {
    Own(other.view(), std::string_view{});
  }
  SeriesKey& operator=(const SeriesKey&) = delete;

  // The key's bytes, valid while the key lives.
  std::string_view view() const {
    if (prefix_ == nullptr) return tail_;
    return SpellOut();
  }
  // Whether `text` is the key's bytes, read where the key's parts stand.
  // Walked from the last literal back, one loop rather than a call for each prefix.
  bool Matches(std::string_view text) const {
    if (text.size() != size_) return false;
    const SeriesKey* part = this;
    std::size_t end = size_;
    for (;;) {
      const std::string_view tail = part->tail_;
      end -= tail.size();
      if (!SameBytes(text.data() + end, tail.data(), tail.size())) return false;
      part = part->prefix_;
      if (part == nullptr) return true;
    }
  }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::string str() const { return std::string{view()}; }
  // The cache the binds of this key's run share, or null.
  BindCache* cache() const { return cache_; }
  // The key's literals, or kNoPath; 0 for the empty key of a run.
  std::uint64_t path() const { return path_; }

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
    prefix_ = nullptr;
    tail_ = std::string_view(room, size);
    size_ = size;
  }

  // 21 bits a literal, within a mebibyte either side of the anchor, none of them zero, so
  // that the number of literals shows too. A key without an anchor counts from address 0,
  // which lies far from every literal.
  static std::uint64_t Extend(const SeriesKey& prefix, KeyLiteral literal) {
    constexpr std::uintptr_t kHalf = std::uintptr_t{1} << 20;
    const std::uintptr_t place = reinterpret_cast<std::uintptr_t>(literal.view().data()) -
                                 reinterpret_cast<std::uintptr_t>(prefix.anchor_) + kHalf;
    if ((prefix.path_ >> 42) != 0 || place - 1 >= 2 * kHalf - 2) return kNoPath;
    return (prefix.path_ << 21) | place;
  }

  std::string_view SpellOut() const {
    Own(prefix_->view(), tail_);
    return tail_;
  }

  BindCache* cache_ = nullptr;
  const char* anchor_ = nullptr;  // where the places of this run's literals are counted from
  // The key's bytes: the prefix's (when it has one) followed by the tail, a literal; or, without
  // a prefix, the tail alone: the whole key in the key's own room or in a literal.
  mutable const SeriesKey* prefix_ = nullptr;
  mutable std::string_view tail_;
  mutable std::size_t size_ = 0;
  std::uint64_t path_ = kNoPath;
  mutable char inline_[kInlineCapacity];
  mutable std::unique_ptr<char[]> spill_;  // a longer key
};

}  // namespace brindlemoxie

#endif  // BRINDLEMOXIE_MODULE_SERIES_SERIES_KEY_H_

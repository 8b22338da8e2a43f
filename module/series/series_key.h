// The name of one series instance: the caller's key followed by a literal of the code that
// declares the series ("/v1") or calls a library function ("/s_Brindlemoxie,12").
//
// Keys are built afresh before every bind and every call, and most are never read whole: a
// key refers to its prefix and its literal where they stand, and a key of the module's own
// tree (known_keys.h) under the empty key of a run is known by its node, through which the
// run's slot table gives its slot without a look at its bytes. Keys are compared as byte
// strings.
#ifndef BRINDLEMOXIE_MODULE_SERIES_SERIES_KEY_H_
#define BRINDLEMOXIE_MODULE_SERIES_SERIES_KEY_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "module/series/known_keys.h"

namespace brindlemoxie {

class SlotTable;

// A literal of the code, such as "/v1", which lives as long as the program and never changes;
// the module's own literals are known by their place in known_keys.h from compile time on.
class KeyLiteral {
 public:
  template <std::size_t N>
  consteval KeyLiteral(const char (&text)[N])  // NOLINT: implicit, from the literal itself
      : text_(text, N - 1), id_(known_keys::LiteralId(text_)) {}
  constexpr std::string_view view() const { return text_; }
  constexpr std::uint8_t id() const { return id_; }

 private:
  std::string_view text_;
  std::uint8_t id_;
};

class SeriesKey {
 public:
  // The empty key: the prefix of the system body.
  SeriesKey() = default;
  // The empty key of a run whose binds share `table`; defined in slot_table.h. REQUIRES: the
  // table outlives every key built from this one.
  explicit SeriesKey(SlotTable* table);
  // A key of the given text, copied.
  explicit SeriesKey(std::string_view text) { Own(text); }

  // `prefix` followed by `literal`. The key refers to its prefix, as a view refers to its
  // text. REQUIRES: `prefix` outlives the key; a temporary prefix is copied instead.
  SeriesKey(const SeriesKey& prefix, KeyLiteral literal)
      : table_(prefix.table_),
        prefix_(prefix.empty() ? nullptr : &prefix),
        tail_(literal.view()),
        size_(prefix.size_ + literal.view().size()),
        node_(known_keys::Child(prefix.node_, literal.id())) {}
  SeriesKey(SeriesKey&& prefix, KeyLiteral literal)
      : table_(prefix.table_), node_(known_keys::Child(prefix.node_, literal.id())) {
    std::string text = prefix.str();
    text.append(literal.view());
    Own(text);
  }

  SeriesKey(const SeriesKey& other) : table_(other.table_), node_(other.node_) { Own(other.str()); }
  SeriesKey& operator=(const SeriesKey&) = delete;

  // The key's bytes.
  std::string str() const {
    std::string text;
    text.reserve(size_);
    AppendTo(text);
    return text;
  }
  void AppendTo(std::string& out) const {
    if (prefix_ != nullptr) prefix_->AppendTo(out);
    out.append(tail_);
  }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // The table of the run this key was built in, or null; the key's node in the tree of
  // known_keys.h under that run's empty key, or kNoNode.
  SlotTable* table() const { return table_; }
  std::uint8_t node() const { return node_; }

 private:
  void Own(std::string_view text) {
    owned_ = std::make_unique_for_overwrite<char[]>(text.size());
    text.copy(owned_.get(), text.size());
    prefix_ = nullptr;
    tail_ = std::string_view(owned_.get(), text.size());
    size_ = text.size();
  }

  SlotTable* table_ = nullptr;
  // The key's bytes: the prefix's (when it has one) followed by the tail, a literal or the
  // key's own copy of its bytes.
  const SeriesKey* prefix_ = nullptr;
  std::string_view tail_;
  std::size_t size_ = 0;
  std::uint8_t node_ = known_keys::kNoNode;
  std::unique_ptr<char[]> owned_;
};

}  // namespace brindlemoxie

#endif  // BRINDLEMOXIE_MODULE_SERIES_SERIES_KEY_H_

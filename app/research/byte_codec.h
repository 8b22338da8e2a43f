// Numbers and texts as bytes in a fixed order, little-endian whatever the machine, for the
// messages between processes and the records of a journal.
#ifndef BRINDLEMOXIE_APP_RESEARCH_BYTE_CODEC_H_
#define BRINDLEMOXIE_APP_RESEARCH_BYTE_CODEC_H_

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

namespace brindlemoxie::app {

class ByteWriter {
 public:
  void U8(std::uint8_t value) { bytes_.push_back(static_cast<char>(value)); }
  void U32(std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) U8(static_cast<std::uint8_t>(value >> shift));
  }
  void U64(std::uint64_t value) {
    for (int shift = 0; shift < 64; shift += 8) U8(static_cast<std::uint8_t>(value >> shift));
  }
  void F64(double value) { U64(std::bit_cast<std::uint64_t>(value)); }
  void Text(std::string_view text) {
    U64(text.size());
    bytes_.append(text);
  }

  std::string& bytes() { return bytes_; }

 private:
  std::string bytes_;
};

// Reads what a ByteWriter wrote. Past the end it gives zeros and empty texts, and ok() turns
// false.
class ByteReader {
 public:
  explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}

  std::uint8_t U8() {
    if (at_ >= bytes_.size()) {
      ok_ = false;
      return 0;
    }
    return static_cast<std::uint8_t>(bytes_[at_++]);
  }
  std::uint32_t U32() {
    std::uint32_t value = 0;
    for (int shift = 0; shift < 32; shift += 8) value |= std::uint32_t{U8()} << shift;
    return value;
  }
  std::uint64_t U64() {
    std::uint64_t value = 0;
    for (int shift = 0; shift < 64; shift += 8) value |= std::uint64_t{U8()} << shift;
    return value;
  }
  double F64() { return std::bit_cast<double>(U64()); }
  std::string Text() {
    const std::uint64_t size = U64();
    if (size > bytes_.size() - at_) {
      ok_ = false;
      at_ = bytes_.size();
      return {};
    }
    std::string text(bytes_.substr(at_, static_cast<std::size_t>(size)));
    at_ += static_cast<std::size_t>(size);
    return text;
  }

  bool ok() const { return ok_; }
  bool atEnd() const { return at_ == bytes_.size(); }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_RESEARCH_BYTE_CODEC_H_

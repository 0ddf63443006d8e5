/*
 * Parses, formats, creates, orders and hashes 128-bit identifiers. Text conversion goes through a
 * 16-byte array with the high byte of each field first, which GuidToBytes and GuidFromBytes map to
 * and from the fields. Ordering and hashing read the object's memory instead, so they follow the
 * machine's byte order and not the order of the text.
 */
#include "nuvcore/utility/Guid.h"

#include <cstring>
#include <random>
#include <mutex>

namespace nuvcore::utility {
namespace {

constexpr char kHex[] = "0123456789abcdef";

int HexValue(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  // Callers test for a negative result; a negative char widens to a huge value and also ends here.
  return -1;
}

template <class Char>
std::optional<Guid> ParseImpl(std::basic_string_view<Char> text) {
  // Only the bare form of 32 digits and 4 hyphens is taken, without braces. This length also keeps
  // text[i + 1] in range: the last pair starts at 34.
  if (text.size() != 36) return std::nullopt;
  std::array<std::uint8_t, 16> bytes{};
  std::size_t b = 0;
  for (std::size_t i = 0; i < 36;) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != Char('-')) return std::nullopt;
      ++i;
      continue;
    }
    const int hi = HexValue(static_cast<char32_t>(text[i]));
    const int lo = HexValue(static_cast<char32_t>(text[i + 1]));
    if (hi < 0 || lo < 0) return std::nullopt;
    // The digits "a7" give 10 * 16 + 7 = 167, which is 0xA7.
    bytes[b++] = static_cast<std::uint8_t>(hi * 16 + lo);
    i += 2;
  }
  return GuidFromBytes(bytes);
}

std::string Format(const Guid& g) {
  const auto bytes = GuidToBytes(g);
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < 16; ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits, the form
    // ParseImpl accepts.
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kHex[bytes[i] >> 4]);
    out.push_back(kHex[bytes[i] & 0xF]);
  }
  return out;
}

}  // namespace

// Text that does not parse becomes a default Guid; call Parse to tell the two cases apart.
Guid::Guid(std::u16string_view text) : Guid(Parse(text).value_or(Guid{})) {}
Guid::Guid(std::string_view text) : Guid(Parse(text).value_or(Guid{})) {}

std::optional<Guid> Guid::Parse(std::u16string_view text) { return ParseImpl(text); }
std::optional<Guid> Guid::Parse(std::string_view text) { return ParseImpl(text); }

Guid Guid::CreateUnique() {
  static std::mutex mutex;
  static std::mt19937_64 engine{std::random_device{}()};
  std::array<std::uint8_t, 16> bytes{};
  {
    // The engine is shared by all threads and each draw changes its state, so both draws are made
    // under the lock.
    std::lock_guard lock(mutex);
    const std::uint64_t a = engine(), b = engine();
    std::memcpy(bytes.data(), &a, 8);
    std::memcpy(bytes.data() + 8, &b, 8);
  }
  // Marks the value as a random (version 4) UUID: 0xB7 in byte 6 becomes 0x47, and 0xFF in byte 8
  // becomes 0xBF.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  return GuidFromBytes(bytes);
}

UTF16String Guid::AsString() const { return ToUTF16(Format(*this)); }
UTF8String Guid::AsUTF8String() const { return ToUTF8String(Format(*this)); }
std::string Guid::AsStdString() const { return Format(*this); }

bool operator<(const Guid& a, const Guid& b) {
  // The halves compare as signed numbers, so a half with its top bit set sorts before one without.
  // Sorted containers depend on this order.
  std::int64_t a0, a1, b0, b1;
  std::memcpy(&a0, &a, 8);
  std::memcpy(&a1, reinterpret_cast<const char*>(&a) + 8, 8);
  std::memcpy(&b0, &b, 8);
  std::memcpy(&b1, reinterpret_cast<const char*>(&b) + 8, 8);
  return a0 != b0 ? a0 < b0 : a1 < b1;
}

std::array<std::uint8_t, 16> GuidToBytes(const Guid& g) {
  std::array<std::uint8_t, 16> out{};
  out[0] = static_cast<std::uint8_t>(g.Data1 >> 24);
  out[1] = static_cast<std::uint8_t>(g.Data1 >> 16);
  out[2] = static_cast<std::uint8_t>(g.Data1 >> 8);
  out[3] = static_cast<std::uint8_t>(g.Data1);
  out[4] = static_cast<std::uint8_t>(g.Data2 >> 8);
  out[5] = static_cast<std::uint8_t>(g.Data2);
  out[6] = static_cast<std::uint8_t>(g.Data3 >> 8);
  out[7] = static_cast<std::uint8_t>(g.Data3);
  std::memcpy(out.data() + 8, g.Data4.data(), 8);
  return out;
}

Guid GuidFromBytes(const std::array<std::uint8_t, 16>& b) {
  Guid g;
  // The bytes are widened to unsigned before shifting, as a byte of 0x80 or more shifted by 24
  // would not fit an int.
  g.Data1 = (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
  g.Data2 = static_cast<std::uint16_t>((b[4] << 8) | b[5]);
  g.Data3 = static_cast<std::uint16_t>((b[6] << 8) | b[7]);
  std::memcpy(g.Data4.data(), b.data() + 8, 8);
  return g;
}

}  // namespace nuvcore::utility

std::size_t std::hash<nuvcore::utility::Guid>::operator()(const nuvcore::utility::Guid& g) const noexcept {
  std::uint64_t a, b;
  std::memcpy(&a, &g, 8);
  std::memcpy(&b, reinterpret_cast<const char*>(&g) + 8, 8);
  // Multiplying one half first gives the halves different roles; a plain XOR would yield 0
  // whenever they are equal.
  return static_cast<std::size_t>(a ^ (b * 0x9E3779B97F4A7C15ull));
}

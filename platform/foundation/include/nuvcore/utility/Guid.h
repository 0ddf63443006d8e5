#pragma once
// A 16-byte identifier. Text form: 36 characters, lower-case hexadecimal digits in
// groups 8-4-4-4-12 joined by hyphens. Parsing accepts either letter case.
#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "nuvcore/utility/Strings.h"

namespace nuvcore::utility {

struct Guid {
  std::uint32_t Data1 = 0;
  std::uint16_t Data2 = 0;
  std::uint16_t Data3 = 0;
  std::array<std::uint8_t, 8> Data4{};

  constexpr Guid() = default;
  constexpr Guid(std::uint32_t d1, std::uint16_t d2, std::uint16_t d3, std::array<std::uint8_t, 8> d4)
      : Data1(d1), Data2(d2), Data3(d3), Data4(d4) {}

  // Text that is not a well-formed identifier gives the nil GUID.
  explicit Guid(std::u16string_view text);
  explicit Guid(std::string_view text);

  static std::optional<Guid> Parse(std::u16string_view text);
  static std::optional<Guid> Parse(std::string_view text);
  // A fresh random (version 4) identifier; thread-safe.
  static Guid CreateUnique();
  static constexpr Guid Nil() { return Guid{}; }

  constexpr bool IsNil() const { return *this == Guid{}; }
  UTF16String AsString() const;
  UTF8String AsUTF8String() const;
  std::string AsStdString() const;

  friend constexpr bool operator==(const Guid&, const Guid&) = default;
  // Orders by the first eight bytes, then the last eight, each read as a signed
  // 64-bit integer from the object's memory.
  friend bool operator<(const Guid& a, const Guid& b);
};
static_assert(sizeof(Guid) == 16);

// Big-endian form: Data1, Data2, Data3 most significant byte first, then Data4.
std::array<std::uint8_t, 16> GuidToBytes(const Guid& guid);
Guid GuidFromBytes(const std::array<std::uint8_t, 16>& bytes);

}  // namespace nuvcore::utility

template <>
struct std::hash<nuvcore::utility::Guid> {
  std::size_t operator()(const nuvcore::utility::Guid& g) const noexcept;
};

#pragma once
// A request to open a remote (Ubiqa) asset through a Vitrel server: a fixed 328-byte,
// trivially copyable record, so that callers may hash or copy its bytes.
//
// Layout rule: never reorder or resize fields; new fields take reserved bytes, and a
// change old readers cannot ignore bumps kVersion. A default-constructed record is
// all zero and is not filled; Make gives a filled one.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "nuvcore/utility/Guid.h"

namespace veyra {

struct UbiqaAssetRequestInfo {
  static constexpr std::uint32_t kVersion = 1;
  static constexpr std::size_t kLocationBytes = 256;

  std::uint32_t version = 0;            // kVersion when filled, 0 when default
  std::uint32_t flags = 0;              // reserved for the asset service, passed through
  nuvcore::utility::Guid assetID;       // the source identifier inside the asset's project
  nuvcore::utility::Guid collectionID;  // the caller's collection, passed through
  char location[kLocationBytes] = {};   // UTF-8 path of the asset's link project, NUL-terminated
  std::int64_t revision = 0;            // the asset revision the caller saw, passed through
  std::uint8_t reserved[24] = {};       // zero

  // A filled record for an asset; a location that does not fit (255 bytes at most)
  // gives a record whose location is empty, which the server refuses. Thread-safe.
  static UbiqaAssetRequestInfo Make(const nuvcore::utility::Guid& assetID, std::string_view locationUTF8,
                                    std::int64_t revision = 0);

  // True for a record made by Make (or filled by hand with version set). Thread-safe.
  bool IsFilled() const { return version != 0; }
  // The location as text, up to its first NUL (never past the array). Thread-safe.
  std::string_view Location() const;

  friend bool operator==(const UbiqaAssetRequestInfo&, const UbiqaAssetRequestInfo&) = default;
};
static_assert(sizeof(UbiqaAssetRequestInfo) == 328);
static_assert(std::is_trivially_copyable_v<UbiqaAssetRequestInfo>);
static_assert(std::is_standard_layout_v<UbiqaAssetRequestInfo>);

}  // namespace veyra

/*
 * Fills a fixed-size asset request and reads its location back without relying on a terminating
 * zero.
 */
#include "linkwire/UbiqaAssetRequestInfo.h"

#include <cstring>

namespace veyra {

UbiqaAssetRequestInfo UbiqaAssetRequestInfo::Make(const nuvcore::utility::Guid& assetID, std::string_view locationUTF8,
                                                  std::int64_t revision) {
  UbiqaAssetRequestInfo request;
  request.version = kVersion;
  request.assetID = assetID;
  request.revision = revision;
  // The strict comparison leaves room for a zero byte; a location that does not fit is left out
  // whole, not cut.
  if (locationUTF8.size() < kLocationBytes) std::memcpy(request.location, locationUTF8.data(), locationUTF8.size());
  return request;
}

std::string_view UbiqaAssetRequestInfo::Location() const {
  // If no zero is found, the view covers the full array and never reads past it.
  const void* end = std::memchr(location, 0, kLocationBytes);
  const std::size_t size = end ? static_cast<std::size_t>(static_cast<const char*>(end) - location) : kLocationBytes;
  return {location, size};
}

}  // namespace veyra

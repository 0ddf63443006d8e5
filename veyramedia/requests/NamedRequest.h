#pragma once
// One named request to the render server that owns a linked item: its name and its
// argument array, which always starts with the link source's parent project file and
// its identifier. Add the request's own arguments with the writers of
// RequestValueWriters.h, in order, then send it (SendNamedRequest.h).
//
//   NamedRequest request(RequestNames::kGetStillRanges, *linkSource);
//   NamedRequest segments(RequestNames::kDetermineSmartRenderSegmentsInRange, *linkSource);
//   segments.Add(WriteTime(start)).Add(WriteTime(end)).Add(WritePixelFormat(format)).Add(WriteFlag(flag));
//
// A value type; one thread builds it.
#include <string_view>

#include "nuvcore/serialization/Variant.h"
#include "veyra/Source.h"

namespace VeyraMedia {

class NamedRequest {
 public:
  // Reads GetParentProjectFile and GetID of the link source (plain getters).
  NamedRequest(std::u8string_view name, const veyra::Source& linkSource);

  // Appends one argument, as a writer made it.
  NamedRequest& Add(nuvcore::serialization::Variant argument);

  std::u8string_view Name() const { return mName; }
  // The request object for veyra::Source::SendRequest (nuvcore::serialization::BuildCall).
  nuvcore::serialization::Variant Build() const;

 private:
  std::u8string_view mName;
  nuvcore::serialization::Variant mArguments;
};

}  // namespace VeyraMedia

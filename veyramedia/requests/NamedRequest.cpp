/*
 * Collects the arguments of one request in order and joins them with its name into a call object.
 */
#include "requests/NamedRequest.h"

#include "requests/RequestValueWriters.h"

namespace VeyraMedia {

namespace ns = nuvcore::serialization;

// The name is kept as a view, so its text must outlive the request.
NamedRequest::NamedRequest(std::u8string_view name, const veyra::Source& linkSource)
    : mName(name), mArguments(ns::MakeArray()) {
  Add(WriteFile(linkSource.GetParentProjectFile()));
  Add(WriteIdentifier(linkSource.GetID()));
}

NamedRequest& NamedRequest::Add(ns::Variant argument) {
  ns::AppendToArray(mArguments, std::move(argument));
  return *this;
}

ns::Variant NamedRequest::Build() const { return ns::BuildCall(mName, mArguments); }

}  // namespace VeyraMedia

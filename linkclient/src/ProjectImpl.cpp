#include "ProjectImpl.h"

#include "Completions.h"
#include "SourceImpl.h"
#include "linkwire/Protocol.h"
#include "linkwire/Values.h"

namespace veyra {

namespace ns = nuvcore::serialization;

void ProjectImpl::GetSource(SourceCallback callback, nuvcore::utility::Guid sourceID) {
  const ns::Variant body = mRemote.Body();
  ns::AddToObject(body, u8"id", wire::GuidToVariant(sourceID));
  mRemote.Call(Operation::GetSource, wire::kOpGetSource, body,
               ObjectCompletion<Source>(std::move(callback), mRemote.GetConnection(), &SourceImpl::FromAnswer));
}

void ProjectImpl::IsSourceLinked(BoolCallback callback, nuvcore::utility::Guid itemID) {
  const ns::Variant body = mRemote.Body();
  ns::AddToObject(body, u8"id", wire::GuidToVariant(itemID));
  mRemote.Call(Operation::IsSourceLinked, wire::kOpIsSourceLinked, body,
               ValueCompletion<bool>(std::move(callback), false, [](const ns::Variant& value) { return ns::GetBool(value); }));
}

void ProjectImpl::GetItemsAsXML(XMLCallback callback, std::vector<nuvcore::utility::Guid> itemIDs) {
  const ns::Variant body = mRemote.Body();
  const ns::Variant ids = ns::MakeArray();
  for (const auto& id : itemIDs) ns::AppendToArray(ids, wire::GuidToVariant(id));
  ns::AddToObject(body, u8"ids", ids);
  mRemote.Call(Operation::GetItemsAsXML, wire::kOpGetItemsAsXML, body,
               ValueCompletion<nuvcore::utility::UTF8String>(std::move(callback), nuvcore::utility::UTF8String(),
                                                             [](const ns::Variant& value) { return ns::GetUTF8Text(value); }));
}

}  // namespace veyra

/*
 * Turns each project query into a remote call whose completion decodes the reply and hands the
 * callback a source, a flag or XML text. The remote object fills in the project's own handle, so
 * the requests here name only the items they ask about.
 */
#include "ProjectImpl.h"

#include "Completions.h"
#include "SourceImpl.h"

namespace veyra {

void ProjectImpl::GetSource(SourceCallback callback, nuvcore::utility::Guid sourceID) {
  // The connection goes along because the source built from the reply needs it.
  mRemote.Call<wire::GetSource>({.id = sourceID},
                                ObjectCompletion<wire::SourceReply>(std::move(callback), mRemote.GetConnection(), &SourceImpl::FromReply));
}

void ProjectImpl::IsSourceLinked(BoolCallback callback, nuvcore::utility::Guid itemID) {
  mRemote.Call<wire::IsSourceLinked>(
      {.id = itemID}, ValueCompletion<wire::BoolValueReply>(std::move(callback), false, [](const wire::BoolValueReply& reply) { return reply.value; }));
}

void ProjectImpl::GetItemsAsXML(XMLCallback callback, std::vector<nuvcore::utility::Guid> itemIDs) {
  mRemote.Call<wire::GetItemsAsXML>({.ids = std::move(itemIDs)},
                                    ValueCompletion<wire::TextValueReply>(std::move(callback), nuvcore::utility::UTF8String(),
                                                                          [](const wire::TextValueReply& reply) {
                                                                            // Converts the reply's text to the string type the
                                                                            // callback takes.
                                                                            return nuvcore::utility::ToUTF8String(reply.value);
                                                                          }));
}

}  // namespace veyra

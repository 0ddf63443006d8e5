#include "ProjectHandlers.h"

#include <algorithm>

#include "ItemsXml.h"
#include "SourceReply.h"
#include "linkwire/ConnectionStatus.h"
#include "linkwire/Values.h"
#include "nuvcore/serialization/Readers.h"

namespace veyra::renderserver {

namespace ns = nuvcore::serialization;

namespace {

const ProjectObject& ProjectOf(const Call& call) { return *std::get<std::shared_ptr<ProjectObject>>(call.target); }

CallReply ValueReply(ns::Variant value, const std::string& faultPath) {
  CallReply reply;
  reply.body = ns::MakeObject();
  ns::AddToObject(reply.body, u8"value", std::move(value));
  reply.faultPath = faultPath;
  return reply;
}

}  // namespace

CallReply HandleGetSource(CallContext& context, const Call& call) {
  const ProjectObject& project = ProjectOf(call);
  const auto id = wire::GuidFromVariant(ns::GetObject(call.body).at(u8"id"));
  const ProjectReadResult read = context.Store().Get(project.path);
  if (!read.model) return CallReply::Failure(read.status, read.error, read.warnings);
  const SourceModel* source = read.model->Find(id);
  if (!source) {
    CallReply reply = CallReply::Failure(kConnectionStatus_NotFound, project.path + ": no source " + id.AsStdString(), read.warnings);
    reply.faultPath = project.path;
    return reply;
  }
  CallReply reply = SourceReply(context, read.model, *source);
  reply.warnings = read.warnings;
  return reply;
}

CallReply HandleIsSourceLinked(CallContext& context, const Call& call) {
  const ProjectObject& project = ProjectOf(call);
  const auto id = wire::GuidFromVariant(ns::GetObject(call.body).at(u8"id"));
  const ProjectReadResult read = context.Store().Get(project.path);
  if (!read.model) return CallReply::Failure(read.status, read.error, read.warnings);
  bool linked = false;
  for (const auto& source : read.model->sources)
    linked = linked || std::find(source.links.begin(), source.links.end(), id) != source.links.end();
  CallReply reply = ValueReply(ns::MakeBool(linked), project.path);
  reply.warnings = read.warnings;
  return reply;
}

CallReply HandleGetItemsAsXML(CallContext& context, const Call& call) {
  const ProjectObject& project = ProjectOf(call);
  std::vector<nuvcore::utility::Guid> ids;
  for (const auto& id : ns::GetArrayInObject(call.body, u8"ids")) ids.push_back(wire::GuidFromVariant(id));
  const ProjectReadResult read = context.Store().Get(project.path);
  if (!read.model) return CallReply::Failure(read.status, read.error, read.warnings);
  CallReply reply = ValueReply(ns::MakeText(std::string_view(WriteItemsXml(*read.model, ids))), project.path);
  reply.warnings = read.warnings;
  return reply;
}

}  // namespace veyra::renderserver

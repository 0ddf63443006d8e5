/*
 * Answers lookups on a project from its current model, which a handler fetches anew from the
 * context's store on each call, so an edit on disk between two calls shows in the second. Without
 * a model the handler returns the store's status, error and warnings at once. Otherwise it
 * searches the model by the request's identifiers and sends the read's warnings along with the
 * answer.
 */
#include "ProjectHandlers.h"

#include <algorithm>

#include "ItemsXml.h"
#include "SourceAnswer.h"
#include "linkwire/ConnectionStatus.h"

namespace veyra::renderserver {

namespace {

template <class Reply>
CallReply ValueReply(const Reply& value, const std::string& faultPath, std::vector<std::string> warnings) {
  CallReply reply = CallReply::Answer(value);
  reply.faultPath = faultPath;
  reply.warnings = std::move(warnings);
  return reply;
}

}  // namespace

CallReply HandleGetSource(CallContext& context, const std::shared_ptr<ProjectObject>& project, const wire::IdentifierRequest& request) {
  // The result shares ownership of the model, so it outlives this call's use of it even when
  // another thread's read replaces the store's entry.
  const ProjectReadResult read = context.Store().Get(project->path);
  if (!read.model) return CallReply::Failure(read.status, read.error, read.warnings);
  const SourceModel* source = read.model->Find(request.id);
  if (!source) {
    CallReply reply = CallReply::Failure(kConnectionStatus_NotFound, project->path + ": no source " + request.id.AsStdString(), read.warnings);
    reply.faultPath = project->path;
    return reply;
  }
  CallReply reply = SourceAnswer(context, read.model, *source);
  reply.warnings = read.warnings;
  return reply;
}

CallReply HandleIsSourceLinked(CallContext& context, const std::shared_ptr<ProjectObject>& project, const wire::IdentifierRequest& request) {
  const ProjectReadResult read = context.Store().Get(project->path);
  if (!read.model) return CallReply::Failure(read.status, read.error, read.warnings);
  // An identifier that no source links to is answered with false, not with a failure, and so is a
  // project without sources.
  bool linked = false;
  for (const auto& source : read.model->sources)
    linked = linked || std::find(source.links.begin(), source.links.end(), request.id) != source.links.end();
  return ValueReply(wire::BoolValueReply{linked}, project->path, read.warnings);
}

CallReply HandleGetItemsAsXML(CallContext& context, const std::shared_ptr<ProjectObject>& project, const wire::GetItemsAsXMLRequest& request) {
  const ProjectReadResult read = context.Store().Get(project->path);
  if (!read.model) return CallReply::Failure(read.status, read.error, read.warnings);
  return ValueReply(wire::TextValueReply{WriteItemsXml(*read.model, request.ids)}, project->path, read.warnings);
}

}  // namespace veyra::renderserver

#include "SourceImpl.h"

#include <stdexcept>

#include "AudioRendererImpl.h"
#include "Completions.h"
#include "VideoRendererImpl.h"
#include "linkwire/Protocol.h"
#include "linkwire/Values.h"

namespace veyra {

namespace ns = nuvcore::serialization;

namespace {

std::atomic<std::int64_t> gNextRequestNumber{1};

std::string RequestName(const ns::Variant& request) {
  try {
    if (ns::Holds<ns::VariantObject>(request))
      return nuvcore::utility::ToStdString(nuvcore::utility::View(ns::GetUTF8TextInObject(request, u8"method")));
  } catch (const std::exception&) {
    // A request without a readable name is counted under the empty name.
  }
  return {};
}

}  // namespace

boost::shared_ptr<Source> SourceImpl::FromAnswer(const std::shared_ptr<Connection>& connection, const ns::Variant& body) {
  const ns::Variant* description = ns::FindInObject(body, u8"description");
  if (!description) throw std::invalid_argument("answer without a source description");
  return boost::shared_ptr<Source>(new SourceImpl(connection, HandleInAnswer(body), wire::SourceDescription::FromVariant(*description)));
}

void SourceImpl::GetVideoRenderer(VideoRendererCallback callback, const VideoRenderOptions& options) {
  const ns::Variant body = mRemote.Body();
  ns::AddToObject(body, u8"options", wire::VideoOptionsToVariant(options));
  mRemote.Call(Operation::GetVideoRenderer, wire::kOpGetVideoRenderer, body,
               ObjectCompletion<VideoRenderer>(std::move(callback), mRemote.GetConnection(),
                                               [](const std::shared_ptr<Connection>& connection, const ns::Variant& answer) {
                                                 return boost::shared_ptr<VideoRenderer>(
                                                     new VideoRendererImpl(connection, HandleInAnswer(answer)));
                                               }));
}

void SourceImpl::GetAudioRenderer(AudioRendererCallback callback, const AudioRenderOptions& options,
                                  nuvmediatypes::RatioTime start, std::uint32_t count) {
  const ns::Variant body = mRemote.Body();
  ns::AddToObject(body, u8"options", wire::AudioOptionsToVariant(options));
  ns::AddToObject(body, u8"start", wire::RationalToVariant(start));
  ns::AddToObject(body, u8"count", ns::MakeUInt(count));
  mRemote.Call(Operation::GetAudioRenderer, wire::kOpGetAudioRenderer, body,
               ObjectCompletion<AudioRenderer>(std::move(callback), mRemote.GetConnection(),
                                               [](const std::shared_ptr<Connection>& connection, const ns::Variant& answer) {
                                                 return boost::shared_ptr<AudioRenderer>(
                                                     new AudioRendererImpl(connection, HandleInAnswer(answer)));
                                               }));
}

void SourceImpl::RenderXMP(nuvmediatypes::RatioTime start, nuvmediatypes::RatioTime length, XMPCallback callback) {
  const ns::Variant body = mRemote.Body();
  ns::AddToObject(body, u8"start", wire::RationalToVariant(start));
  ns::AddToObject(body, u8"length", wire::RationalToVariant(length));
  mRemote.Call(Operation::RenderXMP, wire::kOpRenderXMP, body,
               ValueCompletion<std::string>(std::move(callback), std::string(), [](const ns::Variant& value) {
                 return nuvcore::utility::ToStdString(nuvcore::utility::View(ns::GetUTF8Text(value)));
               }));
}

void SourceImpl::SendRequest(const ns::Variant& request, ReplyCallback onReply, ErrorCallback onError) {
  const std::int64_t number = gNextRequestNumber.fetch_add(1, std::memory_order_relaxed);
  const std::string name = RequestName(request);
  const ns::Variant body = mRemote.Body();
  ns::AddToObject(body, u8"request", request);
  mRemote.Call(
      Operation::SendRequest, wire::kOpSendRequest, body,
      [onReply = std::move(onReply), onError = std::move(onError), number](Answer answer) {
        if (answer.empty) {
          if (onReply) onReply(ns::MakeObject(), number);
          return;
        }
        if (answer.status == kConnectionStatus_Success) {
          const ns::Variant* reply = ns::FindInObject(answer.body, u8"reply");
          if (reply && ns::Holds<ns::VariantObject>(*reply)) {
            if (onReply) onReply(*reply, number);
            return;
          }
          answer.status = kConnectionStatus_TransportFailed;
          answer.message = nuvcore::utility::ToUTF16("the render server's reply is not an object");
        }
        if (onError) onError(answer.status, answer.message, number);
      },
      name);
}

void SourceImpl::DoesSourceContainLink(BoolCallback callback) {
  mRemote.Call(Operation::DoesSourceContainLink, wire::kOpDoesSourceContainLink, mRemote.Body(),
               ValueCompletion<bool>(std::move(callback), false, [](const ns::Variant& value) { return ns::GetBool(value); }));
}

}  // namespace veyra

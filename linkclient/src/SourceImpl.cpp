/*
 * Turns the asynchronous operations on a source into requests through mRemote and brings each
 * answer back to the caller's callback. For a renderer, the reply's handle is wrapped in a client
 * object on the same connection; for text and yes/no answers, the value is taken out of the reply.
 * SendRequest unpacks its answer by hand, because it has two callbacks and a request number to
 * pass on.
 */
#include "SourceImpl.h"

#include "AudioRendererImpl.h"
#include "Completions.h"
#include "VideoRendererImpl.h"

namespace veyra {

namespace ns = nuvcore::serialization;

namespace {

// One counter for all sources in the process, so requests to different sources get different
// numbers too; the first gets 1.
std::atomic<std::int64_t> gNextRequestNumber{1};

}  // namespace

boost::shared_ptr<Source> SourceImpl::FromReply(const std::shared_ptr<Connection>& connection, const wire::SourceReply& reply) {
  return boost::shared_ptr<Source>(new SourceImpl(connection, reply.handle, reply.description));
}

void SourceImpl::GetVideoRenderer(VideoRendererCallback callback, const VideoRenderOptions& options) {
  mRemote.Call<wire::GetVideoRenderer>(
      {.options = options},
      ObjectCompletion<wire::CreatedReply>(std::move(callback), mRemote.GetConnection(),
                                           [](const std::shared_ptr<Connection>& connection, const wire::CreatedReply& reply) {
                                             return boost::shared_ptr<VideoRenderer>(new VideoRendererImpl(connection, reply.handle));
                                           }));
}

void SourceImpl::GetAudioRenderer(AudioRendererCallback callback, const AudioRenderOptions& options,
                                  nuvmediatypes::RatioTime start, std::uint32_t count) {
  // The server divides the count among the channels the same way.
  const std::size_t channels = options.GetAudioChannelLayout().size();
  // Rounded down: a count of 1000 over 2 channels makes 500, and so does 1001. An empty layout
  // gives 0 instead of a division by zero.
  const std::int64_t framesPerBlock = channels == 0 ? 0 : std::int64_t(count / channels);
  mRemote.Call<wire::GetAudioRenderer>(
      {.options = options, .start = start, .count = count},
      ObjectCompletion<wire::CreatedReply>(std::move(callback), mRemote.GetConnection(),
                                           [framesPerBlock](const std::shared_ptr<Connection>& connection, const wire::CreatedReply& reply) {
                                             return boost::shared_ptr<AudioRenderer>(new AudioRendererImpl(connection, reply.handle, framesPerBlock));
                                           }));
}

void SourceImpl::RenderXMP(nuvmediatypes::RatioTime start, nuvmediatypes::RatioTime length, XMPCallback callback) {
  mRemote.Call<wire::RenderXMP>({.start = start, .length = length},
                                ValueCompletion<wire::TextValueReply>(std::move(callback), std::string(),
                                                                      [](const wire::TextValueReply& reply) { return reply.value; }));
}

void SourceImpl::SendRequest(const ns::Variant& request, ReplyCallback onReply, ErrorCallback onError) {
  // Relaxed order is enough, since the number only has to be unique. The request does not carry
  // it; it is handed to whichever callback runs.
  const std::int64_t number = gNextRequestNumber.fetch_add(1, std::memory_order_relaxed);
  mRemote.Call<wire::SendRequest>(
      {.request = request}, [onReply = std::move(onReply), onError = std::move(onError), number](Answer answer) {
        // Tested before the status: an empty answer counts as success, and the caller gets a new
        // empty object.
        if (answer.empty) {
          if (onReply) onReply(ns::MakeObject(), number);
          return;
        }
        if (answer.status == kConnectionStatus_Success) {
          try {
            const wire::SendRequestReply reply = wire::SendRequestReply::FromVariant(answer.body);
            if (ns::Holds<ns::VariantObject>(reply.reply)) {
              if (onReply) onReply(reply.reply, number);
              return;
            }
          } catch (const std::exception&) {
            // Told below like a reply that is not an object.
          }
          // Reached when the status said success but the body could not be used, so the status is
          // replaced before onError sees it. An answer that failed from the start skips this and
          // keeps its own status and message.
          answer.status = kConnectionStatus_TransportFailed;
          answer.message = nuvcore::utility::ToUTF16("the render server's reply is not an object");
        }
        if (onError) onError(answer.status, answer.message, number);
      });
}

void SourceImpl::DoesSourceContainLink(BoolCallback callback) {
  mRemote.Call<wire::DoesSourceContainLink>(
      {}, ValueCompletion<wire::BoolValueReply>(std::move(callback), false, [](const wire::BoolValueReply& reply) { return reply.value; }));
}

}  // namespace veyra

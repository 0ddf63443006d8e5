#pragma once
// A linked item (sequence, composition, document, catalog) on a render server.
// The getters answer from the description the server gave when the source was found;
// they never block and are safe from any thread. The asynchronous operations call back
// exactly once, on a link-client thread, also on failure; destroying the source answers
// its calls in flight with kConnectionStatus_ObjectDestroyed. Renderers made from it
// stay usable after it is gone.
#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "linkwire/AudioRenderOptions.h"
#include "linkwire/ConnectionStatus.h"
#include "linkwire/SourceInfo.h"
#include "linkwire/VideoRenderOptions.h"
#include "nuvcore/filesupport/File.h"
#include "nuvcore/geom/Rect.h"
#include "nuvcore/serialization/Variant.h"
#include "nuvcore/utility/Guid.h"
#include "nuvcore/utility/Strings.h"
#include "nuvmediatypes/AudioTypes.h"
#include "nuvmediatypes/Time.h"
#include "nuvmediatypes/VideoTypes.h"
#include "veyra/AudioRenderer.h"
#include "veyra/VideoRenderer.h"

namespace veyra {

class Source {
 public:
  using VideoRendererCallback = boost::function<void(ConnectionStatus, boost::shared_ptr<VideoRenderer>)>;
  using AudioRendererCallback = boost::function<void(ConnectionStatus, boost::shared_ptr<AudioRenderer>)>;
  using XMPCallback = boost::function<void(ConnectionStatus, std::string)>;
  using BoolCallback = boost::function<void(ConnectionStatus, bool)>;
  // The reply object of a named request ({"value": ...}) and a number the client
  // assigns to the request.
  using ReplyCallback = boost::function<void(const nuvcore::serialization::Variant&, std::int64_t)>;
  // An error code (a ConnectionStatus), a message and the request's number.
  using ErrorCallback = boost::function<void(std::int32_t, const nuvcore::utility::UTF16String&, std::int64_t)>;

  virtual ~Source() = default;

  // Description getters (times in seconds).
  virtual nuvcore::utility::Guid GetID() const = 0;
  virtual nuvcore::utility::UTF16String GetName() const = 0;
  virtual nuvmediatypes::RatioTime GetDuration() const = 0;
  virtual nuvmediatypes::RatioTime GetStartTime() const = 0;
  virtual nuvmediatypes::RatioTime GetWorkInPoint() const = 0;
  virtual nuvmediatypes::RatioTime GetWorkOutPoint() const = 0;
  virtual nuvmediatypes::RatioTime GetTickCount() const = 0;
  virtual nuvmediatypes::FrameRate GetFrameRate() const = 0;
  virtual nuvcore::geom::RectT<std::int32_t> GetFrameSize() const = 0;
  virtual nuvmediatypes::PixelAspectRatio GetPixelAspectRatio() const = 0;
  virtual nuvmediatypes::FieldType GetFieldType() const = 0;
  virtual nuvmediatypes::FieldType GetNativeFieldType() const = 0;
  virtual std::vector<nuvmediatypes::PixelFormat> GetNativePixelFormats() const = 0;
  virtual bool IsDropFrame() const = 0;
  virtual bool HasAudio() const = 0;
  virtual nuvmediatypes::AudioChannelLayout GetAudioChannelLayout() const = 0;
  virtual nuvmediatypes::FrameRate GetAudioSampleRate() const = 0;
  virtual float GetAlphaMatteColorR() const = 0;
  virtual float GetAlphaMatteColorG() const = 0;
  virtual float GetAlphaMatteColorB() const = 0;
  // The project (or file) that contains the source.
  virtual nuvcore::filesupport::File GetParentProjectFile() const = 0;
  virtual SourceInfo GetSourceInfo() const = 0;
  // Changes whenever the server's description of the source changes.
  virtual nuvcore::utility::Guid GetContentState() const = 0;
  // False once the connection the source was found on has ended (the client shut down,
  // the server's process died): every call on it then fails at once, and only the
  // project opened again reaches a server. Never blocks. Any thread.
  virtual bool IsConnected() const { return true; }
  // True once that connection ended because the render server went away (its process
  // died, it closed the connection, its socket broke): calls on the source answer
  // kConnectionStatus_ServerLost, and opening the item again reaches a server again.
  // False while connected, and after LinkClient::Shutdown. Never blocks. Any thread.
  virtual bool IsLinkLost() const { return false; }

  // A renderer for the options. Any thread.
  virtual void GetVideoRenderer(VideoRendererCallback callback, const VideoRenderOptions& options) = 0;
  // An audio stream from a start time (seconds), count samples per block in all channels
  // together (frames per block x channels of the options' layout). Any thread.
  virtual void GetAudioRenderer(AudioRendererCallback callback, const AudioRenderOptions& options,
                                nuvmediatypes::RatioTime start, std::uint32_t count) = 0;
  // The XMP packet of the span from start for length (seconds). Any thread.
  virtual void RenderXMP(nuvmediatypes::RatioTime start, nuvmediatypes::RatioTime length, XMPCallback callback) = 0;
  // A named request ({"method": name, "params": [...]}, nuvcore::serialization::BuildCall).
  // Exactly one of the two callbacks comes, once, on a link-client thread. Any thread.
  virtual void SendRequest(const nuvcore::serialization::Variant& request, ReplyCallback onReply,
                           ErrorCallback onError) = 0;
  // Whether the source itself links items of other applications. Any thread.
  virtual void DoesSourceContainLink(BoolCallback callback) = 0;
};

}  // namespace veyra

#include "VeyraSrc.h"

#include <gst/audio/audio.h>
#include <gst/base/gstflowcombiner.h>
#include <gst/video/video.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "ClipReader.h"
#include "FrameBuffers.h"
#include "FramesAhead.h"
#include "HostError.h"
#include "VeyraDebug.h"
#include "VeyraUri.h"
#include "VideoFormats.h"
#include "nuvmediatypes/AudioTypes.h"

GST_DEBUG_CATEGORY(veyra_src_debug);
#define GST_CAT_DEFAULT veyra_src_debug

namespace {

using veyrahost::ClipReader;
using veyrahost::HostError;
using veyragst::kMaxFramesInFlight;

constexpr gint kDefaultHostKind = -1;  // the environment's (VEYRA_HOST_KIND, else 5)
constexpr guint kDefaultFramesInFlight = 4;
constexpr guint kDefaultMaxLentFrames = 0;  // no bound of the element's own
constexpr std::int64_t kSoundBlockFrames = 4096;

enum Property { kPropLocation = 1, kPropSource, kPropHostKind, kPropFramesInFlight, kPropMaxLentFrames };

// One output: its pad, where it stands, and the segment it plays. Everything but the
// pad is guarded by the element's state mutex.
struct Stream {
  GstPad* pad = nullptr;
  std::int64_t next = 0;  // the next frame or sample to push
  std::int64_t end = 0;   // the frame or sample to stop before
  GstSegment segment{};
  bool sendStart = true;    // stream-start and caps still to be sent
  bool sendSegment = true;  // the segment still to be sent
  bool discont = true;      // the next buffer is the first of its segment
  bool restart = true;      // (video) the frames ahead are to start again at `next`
  guint32 seqnum = 0;       // of the seek that set the segment; 0 before any
};

// The video stream's frames: what is offered, what was negotiated, the frames rendered
// ahead and the buffers made of them. Made by Open; after it, changed only by the
// video streaming thread (negotiation) but for `ahead`'s own thread-safe calls.
struct VideoOutput {
  std::vector<veyragst::OfferedFormat> offered;
  std::optional<veyragst::OfferedFormat> chosen;  // once negotiated
  std::unique_ptr<veyrahost::FramesAhead> ahead;
  std::unique_ptr<veyragst::FrameBuffers> buffers;
  veyragst::FrameBuffers::LentCount lent = std::make_shared<std::atomic<unsigned>>(0);
};

// The element's C++ state, built in the instance's memory by instance_init.
struct State {
  std::mutex mutex;  // guards the settings and the streams' positions
  std::string location;
  std::string source;
  gint hostKind = kDefaultHostKind;
  guint framesInFlight = kDefaultFramesInFlight;
  guint maxLentFrames = kDefaultMaxLentFrames;

  // Between READY -> PAUSED and PAUSED -> READY. The clip is read by the streaming
  // threads without the mutex: it is set before the pads are activated and reset after.
  std::unique_ptr<ClipReader> clip;
  Stream video;
  Stream audio;
  bool hasAudio = false;
  bool audioAskedFor = false;  // an audio pad was linked on a clip without one
  VideoOutput output;
  // Filled by AudioLoop on its first pass and used only there; a caps query works out its own copy
  // instead.
  std::vector<std::size_t> channelOrder;  // clip channel c goes to place channelOrder[c]
  guint32 lastSeek = 0;                   // the seqnum of the last seek handled
  // Shared by both pads' stream-start events, which tells downstream that the streams play
  // together.
  guint groupID = 0;
  // Joins the last flow results of both pads. It has no locking of its own, so the two tasks
  // update it under the mutex.
  GstFlowCombiner* combiner = nullptr;
};

}  // namespace

// GObject allocates this block as plain memory and treats its start as the parent, so parent has
// to stay first. The state is constructed in place by veyra_src_init and destroyed by Finalize.
struct _VeyraSrc {
  GstElement parent;
  State state;
};

namespace {
void UriHandlerInit(gpointer iface, gpointer);
}  // namespace

G_DEFINE_TYPE_WITH_CODE(VeyraSrc, veyra_src, GST_TYPE_ELEMENT,
                        G_IMPLEMENT_INTERFACE(GST_TYPE_URI_HANDLER, UriHandlerInit))

namespace {

// Sometimes pads: neither exists until a clip is open, and a clip without usable sound never gets
// the audio one.
GstStaticPadTemplate kVideoTemplate = GST_STATIC_PAD_TEMPLATE(
    "video", GST_PAD_SRC, GST_PAD_SOMETIMES,
    GST_STATIC_CAPS("video/x-raw, format = (string) { BGRA, ARGB }, width = (int) [ 1, MAX ], "
                    "height = (int) [ 1, MAX ], framerate = (fraction) [ 0/1, MAX ]"));
GstStaticPadTemplate kAudioTemplate = GST_STATIC_PAD_TEMPLATE(
    "audio", GST_PAD_SRC, GST_PAD_SOMETIMES,
    GST_STATIC_CAPS("audio/x-raw, format = (string) " GST_AUDIO_NE(F32) ", layout = (string) interleaved, "
                    "rate = (int) [ 1, MAX ], channels = (int) [ 1, MAX ]"));

State& StateOf(VeyraSrc* self) { return self->state; }

// ---- Time: the host counts ticks (705,600,000 a second), GStreamer nanoseconds ----

GstClockTime TicksToTime(std::int64_t ticks) {
  // A negative time is taken as 0, because converted to unsigned it would become an enormous one.
  // For example, 28,224,000 ticks give 40,000,000 ns.
  return gst_util_uint64_scale(static_cast<guint64>(std::max<std::int64_t>(ticks, 0)), GST_SECOND,
                               nuvmediatypes::kTicksPerSecond);
}

// The timestamp of frame or sample `index` at `rate`.
GstClockTime TimeOfIndex(std::int64_t index, nuvmediatypes::FrameRate rate) {
  // Scales index times rate in one step, so rounding down never adds up over a long clip. At
  // 30000/1001 frames a second a frame is 23,543,520 ticks; frame 1 is at 33,366,666 ns and frame
  // 2 at 66,733,333 ns, not twice the first.
  return gst_util_uint64_scale(static_cast<guint64>(index), static_cast<guint64>(rate.Get()) * GST_SECOND,
                               nuvmediatypes::kTicksPerSecond);
}

// The frame or sample that holds `time`: the last index whose timestamp is not after
// it, found exactly although timestamps are rounded to whole nanoseconds.
std::int64_t IndexAt(GstClockTime time, nuvmediatypes::FrameRate rate, std::int64_t count) {
  // Rounding up undoes the rounding down of TimeOfIndex. At 23,543,520 ticks a frame, 33,366,666
  // ns is 23,543,519.53 ticks; rounded up it divides to frame 1, while rounded down it would fall
  // into frame 0.
  const guint64 ticks = gst_util_uint64_scale_ceil(time, nuvmediatypes::kTicksPerSecond, GST_SECOND);
  // The division is a first guess, limited to count; the two loops then step it until it agrees
  // with TimeOfIndex itself. The result lies in 0 to count, and a time at or past the end gives
  // count, which is no frame.
  std::int64_t index = std::min<std::int64_t>(static_cast<std::int64_t>(ticks / guint64(rate.Get())), count);
  while (index > 0 && TimeOfIndex(index, rate) > time) --index;
  while (index < count && TimeOfIndex(index + 1, rate) <= time) ++index;
  return index;
}

// ---- Failures ----

std::string CodeText(Zyl::ResultCode code) {
  // The text takes 11 bytes with its terminator: "0x", eight digits and the null.
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(code));
  return text;
}

// Posts the host's failure on the bus with its result code. While opening, a missing file is told
// apart from other read failures; once streaming, it is a stream error. The message goes through
// "%s" so that a percent sign in it is not read as a format. Stopping the task is left to the
// caller.
void PostFailure(VeyraSrc* self, const HostError& error, bool opening) {
  const std::string text = "error " + CodeText(error.Code()) + ": " + error.what();
  const std::string debug = "result code " + CodeText(error.Code());
  if (opening && error.Code() == Zyl::kResult_FileNotFound)
    GST_ELEMENT_ERROR(self, RESOURCE, NOT_FOUND, ("%s", text.c_str()), ("%s", debug.c_str()));
  else if (opening)
    GST_ELEMENT_ERROR(self, RESOURCE, OPEN_READ, ("%s", text.c_str()), ("%s", debug.c_str()));
  else
    GST_ELEMENT_ERROR(self, STREAM, FAILED, ("%s", text.c_str()), ("%s", debug.c_str()));
}

// The error for an audio pad asked for on a clip that has none (PostMessage).
void PostMissingAudio(VeyraSrc* self) {
  const ClipReader& clip = *StateOf(self).clip;
  const std::string why =
      clip.SoundRefusal().empty()
          ? "The linked clip \"" + clip.Name() + "\" has no sound, so veyrasrc has no audio pad: link its video only."
          : clip.SoundRefusal() + " So veyrasrc has no audio pad: link its video only.";
  GST_ELEMENT_ERROR(self, CORE, PAD, ("%s", why.c_str()), ("the pipeline links an audio pad"));
}

// ---- Caps ----

GstAudioChannelPosition PositionOf(std::uint32_t label, std::size_t channels) {
  switch (label) {
    case nuvmediatypes::kAudioChannelLabel_Discrete:
      // A lone discrete channel is plain mono. Among several it says nothing about a speaker, and
      // the NONE makes ChannelPositions leave the whole layout unpositioned.
      return channels == 1 ? GST_AUDIO_CHANNEL_POSITION_MONO : GST_AUDIO_CHANNEL_POSITION_NONE;
    case nuvmediatypes::kAudioChannelLabel_Left: return GST_AUDIO_CHANNEL_POSITION_FRONT_LEFT;
    case nuvmediatypes::kAudioChannelLabel_Right: return GST_AUDIO_CHANNEL_POSITION_FRONT_RIGHT;
    case nuvmediatypes::kAudioChannelLabel_Center: return GST_AUDIO_CHANNEL_POSITION_FRONT_CENTER;
    case nuvmediatypes::kAudioChannelLabel_LFE: return GST_AUDIO_CHANNEL_POSITION_LFE1;
    case nuvmediatypes::kAudioChannelLabel_LeftSurround: return GST_AUDIO_CHANNEL_POSITION_REAR_LEFT;
    case nuvmediatypes::kAudioChannelLabel_RightSurround: return GST_AUDIO_CHANNEL_POSITION_REAR_RIGHT;
    default: return GST_AUDIO_CHANNEL_POSITION_NONE;
  }
}

// The positions of the clip's channels, in GStreamer's order, and where each clip channel
// goes in it. Channels that are not all distinct speakers are unpositioned, in the
// clip's order.
std::vector<GstAudioChannelPosition> ChannelPositions(const std::vector<std::uint32_t>& labels,
                                                      std::vector<std::size_t>& order) {
  std::vector<GstAudioChannelPosition> positions;
  for (const auto label : labels) positions.push_back(PositionOf(label, labels.size()));
  std::vector<GstAudioChannelPosition> sorted = positions;
  // GStreamer wants positioned channels in the order of its position enum, which sorting by value
  // gives. Sorting also puts equal positions side by side for the duplicate check.
  std::sort(sorted.begin(), sorted.end());
  const bool distinct = std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
  const bool named = std::none_of(positions.begin(), positions.end(),
                                  [](auto p) { return p == GST_AUDIO_CHANNEL_POSITION_NONE; });
  // Starts as the identity, which is what the unpositioned return below relies on.
  order.resize(labels.size());
  std::iota(order.begin(), order.end(), std::size_t(0));
  // NONE applies to all channels or to none, so one unnamed or repeated speaker drops the
  // positions of every channel.
  if (!distinct || !named) return std::vector<GstAudioChannelPosition>(labels.size(), GST_AUDIO_CHANNEL_POSITION_NONE);
  // Looks up each clip channel's place in the sorted list. A clip in the order left, centre, right
  // sorts to left, right, centre, so order becomes 0, 2, 1.
  for (std::size_t c = 0; c < labels.size(); ++c)
    order[c] = static_cast<std::size_t>(std::find(sorted.begin(), sorted.end(), positions[c]) - sorted.begin());
  return sorted;
}

GstCaps* AudioCaps(const veyrahost::SoundFormat& sound, std::vector<std::size_t>& order) {
  const std::vector<GstAudioChannelPosition> positions = ChannelPositions(sound.labels, order);
  GstAudioInfo info;
  gst_audio_info_init(&info);
  gst_audio_info_set_format(&info, GST_AUDIO_FORMAT_F32, sound.samplesPerSecond, static_cast<gint>(positions.size()),
                            positions.data());
  return gst_audio_info_to_caps(&info);
}

// ---- Streaming ----

bool IsVideo(State& state, GstPad* pad) { return pad == state.video.pad; }

// Sends the two events that must come first on a pad, in this order; the segment follows from the
// caller. The caps event takes its own reference, so the caller still releases caps.
void SendStart(VeyraSrc* self, Stream& stream, GstCaps* caps, const char* name) {
  State& state = StateOf(self);
  // The name sets the two pads' stream ids apart. The event copies the id, so it can be freed at
  // once.
  gchar* id = gst_pad_create_stream_id(stream.pad, GST_ELEMENT(self), name);
  GstEvent* start = gst_event_new_stream_start(id);
  g_free(id);
  gst_event_set_group_id(start, state.groupID);
  gst_pad_push_event(stream.pad, start);
  gst_pad_push_event(stream.pad, gst_event_new_caps(caps));
}

// The segment event for the stream, when one is due; taken under the mutex.
GstEvent* TakeSegmentLocked(Stream& stream) {
  // Clearing the flag here hands the segment out once per placement. The caller pushes the event
  // after releasing the mutex, since a push can block or come back into this element.
  if (!stream.sendSegment) return nullptr;
  stream.sendSegment = false;
  GstEvent* event = gst_event_new_segment(&stream.segment);
  if (stream.seqnum != 0) gst_event_set_seqnum(event, stream.seqnum);
  return event;
}

void SendEnd(Stream& stream) {
  GstEvent* eos = gst_event_new_eos();
  // The seek's seqnum lets an application match this end of stream to the seek that led to it.
  if (stream.seqnum != 0) gst_event_set_seqnum(eos, stream.seqnum);
  gst_pad_push_event(stream.pad, eos);
}

// After a push, as GstBaseSrc does: pause on anything but OK. Downstream ending the
// stream (EOS: a sink that has its buffers, a muxer that is done) ends this pad at once
// with EOS; a flow that ends the pipeline (every pad not linked, or an error downstream)
// is an element error followed by EOS; a pad alone not linked ends with EOS, so that a
// pipeline waiting for every stream's end is not held by it. Flushing only pauses.
void HandleFlow(VeyraSrc* self, Stream& stream, GstFlowReturn flow) {
  State& state = StateOf(self);
  GstFlowReturn combined = flow;
  {
    const std::lock_guard lock(state.mutex);
    combined = gst_flow_combiner_update_pad_flow(state.combiner, stream.pad, flow);
  }
  if (flow == GST_FLOW_OK) return;
  GST_DEBUG_OBJECT(self, "pausing %s: %s", GST_PAD_NAME(stream.pad), gst_flow_get_name(flow));
  gst_pad_pause_task(stream.pad);
  if (flow == GST_FLOW_EOS) {
    SendEnd(stream);
  } else if (combined == GST_FLOW_NOT_LINKED || combined < GST_FLOW_EOS) {
    GST_ELEMENT_FLOW_ERROR(self, combined);
    SendEnd(stream);
  } else if (flow == GST_FLOW_NOT_LINKED) {
    SendEnd(stream);
  }
}

// Whether downstream reads strides from a GstVideoMeta, as its answer to the
// allocation query for `caps` says.
bool DownstreamTakesVideoMeta(GstPad* pad, GstCaps* caps) {
  GstQuery* query = gst_query_new_allocation(caps, TRUE);
  const bool answered = gst_pad_peer_query(pad, query);
  const bool meta = answered && gst_query_find_allocation_meta(query, GST_VIDEO_META_API_TYPE, nullptr);
  gst_query_unref(query);
  return meta;
}

// Picks the first offered format downstream takes, sends it (after the stream start,
// when `start`) and makes the buffers for it; false (after an element error) when
// downstream takes none. The frames ahead start again when the format changed.
bool NegotiateVideo(VeyraSrc* self, bool start) {
  State& state = StateOf(self);
  VideoOutput& output = state.output;
  const veyrahost::PictureFormat& picture = state.clip->Picture();
  GstCaps* ours = veyragst::OfferedCaps(picture, output.offered);
  GstCaps* theirs = gst_pad_peer_query_caps(state.video.pad, ours);
  gst_caps_unref(ours);
  if (gst_caps_is_empty(theirs)) {
    gst_caps_unref(theirs);
    GST_ELEMENT_ERROR(self, CORE, NEGOTIATION,
                      ("Downstream takes no %s frames of %d x %d of \"%s\".",
                       veyragst::FormatNames(output.offered).c_str(), picture.width, picture.height,
                       state.clip->Name().c_str()),
                      (nullptr));
    return false;
  }
  theirs = gst_caps_fixate(theirs);
  GstVideoInfo info;
  const bool known = gst_video_info_from_caps(&info, theirs);
  const auto chosen = std::find_if(output.offered.begin(), output.offered.end(), [&](const auto& o) {
    return known && o.format == GST_VIDEO_INFO_FORMAT(&info);
  });
  if (chosen == output.offered.end()) {
    gst_caps_unref(theirs);
    GST_ELEMENT_ERROR(self, CORE, NEGOTIATION, ("Downstream fixed caps veyrasrc did not offer."), (nullptr));
    return false;
  }
  if (start) {
    gchar* id = gst_pad_create_stream_id(state.video.pad, GST_ELEMENT(self), "video");
    GstEvent* event = gst_event_new_stream_start(id);
    g_free(id);
    gst_event_set_group_id(event, state.groupID);
    gst_pad_push_event(state.video.pad, event);
  }
  gst_pad_push_event(state.video.pad, gst_event_new_caps(theirs));
  const bool videoMeta = DownstreamTakesVideoMeta(state.video.pad, theirs);
  gst_caps_unref(theirs);
  GST_DEBUG_OBJECT(self, "video in %s from %s%s, downstream %s GstVideoMeta",
                   gst_video_format_to_string(chosen->format), veyrahost::FramePixels::CodeText(chosen->ask).c_str(),
                   chosen->converted ? " (converted)" : "", videoMeta ? "takes" : "takes no");
  guint maxLent = 0;
  {
    const std::lock_guard lock(state.mutex);
    maxLent = state.maxLentFrames;
    if (!output.chosen || output.chosen->ask != chosen->ask) state.video.restart = true;
  }
  output.chosen = *chosen;
  output.buffers = std::make_unique<veyragst::FrameBuffers>(GST_ELEMENT(self), info, videoMeta, maxLent, output.lent);
  return true;
}

void VideoLoop(gpointer data) {
  auto* self = static_cast<VeyraSrc*>(data);
  State& state = StateOf(self);
  Stream& stream = state.video;
  VideoOutput& output = state.output;
  bool start = false;
  {
    const std::lock_guard lock(state.mutex);
    start = std::exchange(stream.sendStart, false);
  }
  // Downstream may ask for other caps at any time (a reconfigure event), as GstBaseSrc
  // answers it.
  const bool reconfigure = gst_pad_check_reconfigure(stream.pad);
  if ((start || reconfigure) && !NegotiateVideo(self, start)) {
    gst_pad_pause_task(stream.pad);
    return;
  }
  std::int64_t index = 0;
  std::int64_t end = 0;
  bool restart = false;
  bool discont = false;
  GstEvent* segment = nullptr;
  {
    const std::lock_guard lock(state.mutex);
    segment = TakeSegmentLocked(stream);
    index = stream.next;
    end = stream.end;
    restart = std::exchange(stream.restart, false);
    discont = std::exchange(stream.discont, false);
  }
  if (segment) gst_pad_push_event(stream.pad, segment);
  if (index >= end) {
    gst_pad_pause_task(stream.pad);
    SendEnd(stream);
    return;
  }
  const ClipReader& clip = *state.clip;
  if (restart) output.ahead->Restart(index, end, output.chosen->ask);
  GstBuffer* buffer = nullptr;
  try {
    veyrahost::FramesAhead::Frame frame = output.ahead->Take(index);
    if (!frame) return;  // interrupted: a seek or a stop is under way
    buffer = output.buffers->BufferFor(std::move(frame), index, clip.Name());
  } catch (const HostError& error) {
    PostFailure(self, error, false);
    gst_pad_pause_task(stream.pad);
    return;
  } catch (const std::exception& error) {
    PostFailure(self, HostError(Zyl::kResult_Failure, error.what()), false);
    gst_pad_pause_task(stream.pad);
    return;
  }
  const GstClockTime pts = TicksToTime(clip.FrameTime(index).Get());
  GST_BUFFER_PTS(buffer) = pts;
  GST_BUFFER_DTS(buffer) = pts;
  GST_BUFFER_DURATION(buffer) = TicksToTime(clip.FrameTime(index + 1).Get()) - pts;
  GST_BUFFER_OFFSET(buffer) = static_cast<guint64>(index);
  GST_BUFFER_OFFSET_END(buffer) = static_cast<guint64>(index + 1);
  if (discont) GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
  {
    const std::lock_guard lock(state.mutex);
    stream.next = index + 1;
    stream.segment.position = pts;
  }
  HandleFlow(self, stream, gst_pad_push(stream.pad, buffer));
}

void AudioLoop(gpointer data) {
  auto* self = static_cast<VeyraSrc*>(data);
  State& state = StateOf(self);
  Stream& stream = state.audio;
  ClipReader& clip = *state.clip;
  const veyrahost::SoundFormat& sound = *clip.Sound();
  bool start = false;
  std::int64_t first = 0;
  std::int64_t end = 0;
  bool discont = false;
  GstEvent* segment = nullptr;
  {
    const std::lock_guard lock(state.mutex);
    start = std::exchange(stream.sendStart, false);
    first = stream.next;
    end = stream.end;
    discont = std::exchange(stream.discont, false);
  }
  if (start) {
    GstCaps* caps = AudioCaps(sound, state.channelOrder);
    SendStart(self, stream, caps, "audio");
    gst_caps_unref(caps);
  }
  {
    const std::lock_guard lock(state.mutex);
    segment = TakeSegmentLocked(stream);
  }
  if (segment) gst_pad_push_event(stream.pad, segment);
  if (first >= end) {
    gst_pad_pause_task(stream.pad);
    SendEnd(stream);
    return;
  }
  const auto frames = static_cast<std::uint32_t>(std::min(kSoundBlockFrames, end - first));
  const std::size_t channels = sound.labels.size();
  std::vector<float> clipOrder(std::size_t(frames) * channels);
  try {
    clip.ReadSound(first, frames, clipOrder.data());
  } catch (const HostError& error) {
    PostFailure(self, error, false);
    gst_pad_pause_task(stream.pad);
    return;
  }
  GstBuffer* buffer = gst_buffer_new_allocate(nullptr, clipOrder.size() * sizeof(float), nullptr);
  GstMapInfo map;
  gst_buffer_map(buffer, &map, GST_MAP_WRITE);
  auto* out = reinterpret_cast<float*>(map.data);
  for (std::size_t i = 0; i < frames; ++i)
    for (std::size_t c = 0; c < channels; ++c) out[i * channels + state.channelOrder[c]] = clipOrder[i * channels + c];
  gst_buffer_unmap(buffer, &map);
  const GstClockTime pts = TimeOfIndex(first, sound.rate);
  GST_BUFFER_PTS(buffer) = pts;
  GST_BUFFER_DTS(buffer) = pts;
  GST_BUFFER_DURATION(buffer) = TimeOfIndex(first + frames, sound.rate) - pts;
  GST_BUFFER_OFFSET(buffer) = static_cast<guint64>(first);
  GST_BUFFER_OFFSET_END(buffer) = static_cast<guint64>(first + frames);
  if (discont) GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
  {
    const std::lock_guard lock(state.mutex);
    stream.next = first + frames;
    stream.segment.position = pts;
  }
  HandleFlow(self, stream, gst_pad_push(stream.pad, buffer));
}

// ---- Seeking and queries ----

GstClockTime ClipDuration(const ClipReader& clip) { return TimeOfIndex(clip.Picture().frames, clip.Picture().rate); }

// A stream's count of frames or samples, and its rate.
std::int64_t CountOf(State& state, bool video) {
  // The audio branch needs a clip with sound; callers reach it only through the audio stream or
  // its pad.
  return video ? state.clip->Picture().frames : state.clip->Sound()->samples;
}
nuvmediatypes::FrameRate RateOf(State& state, bool video) {
  return video ? state.clip->Picture().rate : state.clip->Sound()->rate;
}

// A position in `format` on the stream of `pad`, as a time; none for other formats.
std::optional<GstClockTime> AsTime(State& state, GstPad* pad, GstFormat format, gint64 value) {
  // Negative values have no place on the clip, and would turn into huge unsigned times.
  if (value < 0) return std::nullopt;
  if (format == GST_FORMAT_TIME) return static_cast<GstClockTime>(value);
  // The default format counts the pad's own units: frames on the video pad, samples on the audio
  // pad.
  if (format == GST_FORMAT_DEFAULT) return TimeOfIndex(value, RateOf(state, IsVideo(state, pad)));
  return std::nullopt;
}

void PlaceStreamLocked(State& state, Stream& stream, bool video, GstClockTime start, GstClockTime stop,
                       guint32 seqnum) {
  const std::int64_t count = CountOf(state, video);
  const nuvmediatypes::FrameRate rate = RateOf(state, video);
  stream.next = IndexAt(start, rate, count);
  stream.end = stop == GST_CLOCK_TIME_NONE ? count : std::min(count, IndexAt(stop - 1, rate, count) + 1);
  gst_segment_init(&stream.segment, GST_FORMAT_TIME);
  stream.segment.start = std::min(start, ClipDuration(*state.clip));
  stream.segment.time = stream.segment.start;
  stream.segment.position = stream.segment.start;
  stream.segment.stop = stop;
  stream.segment.duration = ClipDuration(*state.clip);
  stream.sendSegment = true;
  stream.discont = true;
  stream.restart = true;
  stream.seqnum = seqnum;
}

template <class Each>
void ForEachStream(State& state, Each&& each) {
  // The video stream comes first in every walk, so stream locks are always taken in the same
  // order. The audio stream is skipped without sound, as its pad is null then.
  each(state.video, true);
  if (state.hasAudio) each(state.audio, false);
}

gboolean StartTask(GstPad* pad, VeyraSrc* self) {
  State& state = StateOf(self);
  // Creates the pad's task or resumes a paused one, which is how streams that had ended play again
  // after a seek.
  return gst_pad_start_task(pad, IsVideo(state, pad) ? VideoLoop : AudioLoop, self, nullptr);
}

gboolean HandleSeek(VeyraSrc* self, GstPad* pad, GstEvent* event) {
  State& state = StateOf(self);
  if (!state.clip) return FALSE;
  gdouble rate = 1.0;
  GstFormat format = GST_FORMAT_UNDEFINED;
  GstSeekFlags flags = GST_SEEK_FLAG_NONE;
  GstSeekType startType = GST_SEEK_TYPE_NONE;
  GstSeekType stopType = GST_SEEK_TYPE_NONE;
  gint64 startValue = 0;
  gint64 stopValue = -1;
  gst_event_parse_seek(event, &rate, &format, &flags, &startType, &startValue, &stopType, &stopValue);
  const guint32 seqnum = gst_event_get_seqnum(event);
  if (rate != 1.0) {
    GST_WARNING_OBJECT(self, "refusing a seek at rate %f: the clip plays forward at its own rate", rate);
    return FALSE;
  }
  if (!pad) pad = state.video.pad;
  {
    const std::lock_guard lock(state.mutex);
    if (seqnum == state.lastSeek) return TRUE;  // the same seek, sent upstream by another sink
  }
  const std::optional<GstClockTime> start =
      startType == GST_SEEK_TYPE_NONE ? std::optional<GstClockTime>(0) : AsTime(state, pad, format, startValue);
  std::optional<GstClockTime> stop = GST_CLOCK_TIME_NONE;
  if (stopType == GST_SEEK_TYPE_SET && stopValue >= 0) stop = AsTime(state, pad, format, stopValue);
  if (!start || !stop || (startType != GST_SEEK_TYPE_NONE && startType != GST_SEEK_TYPE_SET)) {
    GST_WARNING_OBJECT(self, "refusing a seek that is not to a time, frame or sample from the start");
    return FALSE;
  }
  // Every seek flushes: a stream task waiting in a push is let go only so, and one
  // waiting for a frame ahead by an interrupt.
  state.output.ahead->Interrupt();
  ForEachStream(state, [seqnum](Stream& stream, bool) {
    GstEvent* flush = gst_event_new_flush_start();
    gst_event_set_seqnum(flush, seqnum);
    gst_pad_push_event(stream.pad, flush);
  });
  ForEachStream(state, [](Stream& stream, bool) { gst_pad_pause_task(stream.pad); });
  // The streaming threads are stopped: take their stream locks for the change.
  ForEachStream(state, [](Stream& stream, bool) { GST_PAD_STREAM_LOCK(stream.pad); });
  {
    const std::lock_guard lock(state.mutex);
    state.lastSeek = seqnum;
    ForEachStream(state, [&](Stream& stream, bool video) {
      PlaceStreamLocked(state, stream, video, *start, *stop, seqnum);
    });
    gst_flow_combiner_reset(state.combiner);
  }
  ForEachStream(state, [seqnum](Stream& stream, bool) {
    GstEvent* flush = gst_event_new_flush_stop(TRUE);
    gst_event_set_seqnum(flush, seqnum);
    gst_pad_push_event(stream.pad, flush);
  });
  ForEachStream(state, [self](Stream& stream, bool) {
    StartTask(stream.pad, self);
    GST_PAD_STREAM_UNLOCK(stream.pad);
  });
  return TRUE;
}

gboolean PadEvent(GstPad* pad, GstObject* parent, GstEvent* event) {
  auto* self = VEYRA_SRC(parent);
  if (GST_EVENT_TYPE(event) != GST_EVENT_SEEK) return gst_pad_event_default(pad, parent, event);
  const gboolean handled = HandleSeek(self, pad, event);
  // An event function owns its event. The default handler above consumes it, while HandleSeek only
  // reads it.
  gst_event_unref(event);
  return handled;
}

gboolean PadQuery(GstPad* pad, GstObject* parent, GstQuery* query) {
  auto* self = VEYRA_SRC(parent);
  State& state = StateOf(self);
  if (!state.clip) return gst_pad_query_default(pad, parent, query);
  const bool video = IsVideo(state, pad);
  switch (GST_QUERY_TYPE(query)) {
    case GST_QUERY_DURATION: {
      GstFormat format = GST_FORMAT_UNDEFINED;
      gst_query_parse_duration(query, &format, nullptr);
      if (format == GST_FORMAT_TIME) {
        gst_query_set_duration(query, format, static_cast<gint64>(ClipDuration(*state.clip)));
        return TRUE;
      }
      if (format == GST_FORMAT_DEFAULT) {
        gst_query_set_duration(query, format, CountOf(state, video));
        return TRUE;
      }
      return FALSE;
    }
    case GST_QUERY_POSITION: {
      GstFormat format = GST_FORMAT_UNDEFINED;
      gst_query_parse_position(query, &format, nullptr);
      const std::lock_guard lock(state.mutex);
      const Stream& stream = video ? state.video : state.audio;
      if (format == GST_FORMAT_TIME) {
        gst_query_set_position(query, format, static_cast<gint64>(stream.segment.position));
        return TRUE;
      }
      if (format == GST_FORMAT_DEFAULT) {
        gst_query_set_position(query, format, stream.next);
        return TRUE;
      }
      return FALSE;
    }
    case GST_QUERY_SEEKING: {
      GstFormat format = GST_FORMAT_UNDEFINED;
      gst_query_parse_seeking(query, &format, nullptr, nullptr, nullptr);
      if (format != GST_FORMAT_TIME && format != GST_FORMAT_DEFAULT) return FALSE;
      const gint64 end = format == GST_FORMAT_TIME ? static_cast<gint64>(ClipDuration(*state.clip))
                                                   : CountOf(state, video);
      gst_query_set_seeking(query, format, TRUE, 0, end);
      return TRUE;
    }
    case GST_QUERY_CAPS: {
      GstCaps* filter = nullptr;
      gst_query_parse_caps(query, &filter);
      // Everything the pad can give, also once negotiated, so that downstream may ask
      // for another format (a reconfigure).
      std::vector<std::size_t> order;
      GstCaps* caps = video ? veyragst::OfferedCaps(state.clip->Picture(), state.output.offered)
                            : AudioCaps(*state.clip->Sound(), order);
      if (filter) {
        GstCaps* both = gst_caps_intersect_full(filter, caps, GST_CAPS_INTERSECT_FIRST);
        gst_caps_unref(caps);
        caps = both;
      }
      gst_query_set_caps_result(query, caps);
      gst_caps_unref(caps);
      return TRUE;
    }
    default:
      return gst_pad_query_default(pad, parent, query);
  }
}

// Activation only allows streaming: the tasks start once every pad has been added and
// linked by the pad-added handlers (Open), since adding a pad in READY -> PAUSED already
// activates it. The video task may wait for a frame ahead: it is interrupted first.
gboolean PadActivateMode(GstPad* pad, GstObject* parent, GstPadMode mode, gboolean active) {
  if (mode != GST_PAD_MODE_PUSH) return FALSE;
  if (active) return TRUE;
  State& state = StateOf(VEYRA_SRC(parent));
  if (IsVideo(state, pad) && state.output.ahead) state.output.ahead->Interrupt();
  return gst_pad_stop_task(pad);
}

// ---- Opening and closing ----

GstPad* MakePad(GstStaticPadTemplate* padTemplate) {
  // The template names hold no placeholder, so the pads are simply called "video" and "audio".
  GstPad* pad = gst_pad_new_from_static_template(padTemplate, padTemplate->name_template);
  gst_pad_set_event_function(pad, PadEvent);
  gst_pad_set_query_function(pad, PadQuery);
  gst_pad_set_activatemode_function(pad, PadActivateMode);
  gst_pad_use_fixed_caps(pad);
  return pad;
}

void Close(VeyraSrc* self) {
  State& state = StateOf(self);
  ForEachStream(state, [self](Stream& stream, bool) {
    if (!stream.pad) return;
    gst_pad_set_active(stream.pad, FALSE);
    gst_element_remove_pad(GST_ELEMENT(self), stream.pad);
    stream.pad = nullptr;
  });
  // The streaming threads are gone: the frames ahead stop (their renders cancelled),
  // then the clip goes. Buffers still downstream keep their frames.
  VideoOutput output;
  std::unique_ptr<ClipReader> clip;
  {
    const std::lock_guard lock(state.mutex);
    if (state.combiner) gst_flow_combiner_free(state.combiner);
    state.combiner = nullptr;
    output = std::move(state.output);
    state.output = VideoOutput{};
    clip = std::move(state.clip);
    state.hasAudio = false;
  }
  output = VideoOutput{};
}

bool Open(VeyraSrc* self) {
  State& state = StateOf(self);
  std::string location;
  std::optional<std::string> source;
  std::optional<std::int32_t> hostKind;
  guint framesInFlight = kDefaultFramesInFlight;
  {
    const std::lock_guard lock(state.mutex);
    location = state.location;
    if (!state.source.empty()) source = state.source;
    if (state.hostKind >= 0) hostKind = state.hostKind;
    framesInFlight = state.framesInFlight;
  }
  if (location.empty()) {
    GST_ELEMENT_ERROR(self, RESOURCE, NOT_FOUND, ("No project file: set the location property."), (nullptr));
    return false;
  }
  std::unique_ptr<ClipReader> clip;
  try {
    clip = std::make_unique<ClipReader>(location, source, hostKind);
  } catch (const HostError& error) {
    PostFailure(self, error, true);
    return false;
  }
  for (const std::string& warning : clip->Warnings())
    GST_ELEMENT_WARNING(self, RESOURCE, READ, ("%s", warning.c_str()), ("the render server read %s", location.c_str()));
  if (!clip->SoundRefusal().empty())
    GST_ELEMENT_WARNING(self, STREAM, NOT_IMPLEMENTED, ("%s", clip->SoundRefusal().c_str()), (nullptr));
  const bool hasAudio = clip->Sound().has_value();
  {
    const std::lock_guard lock(state.mutex);
    state.output = VideoOutput{};
    state.output.offered = veyragst::OfferedFormats(clip->Picture().nativeFormats);
    state.output.ahead = std::make_unique<veyrahost::FramesAhead>(*clip, framesInFlight);
    state.clip = std::move(clip);
    state.hasAudio = hasAudio;
    state.audioAskedFor = false;
    state.groupID = gst_util_group_id_next();
    state.lastSeek = 0;
    state.combiner = gst_flow_combiner_new();
    state.video = Stream{};
    state.audio = Stream{};
    state.video.pad = MakePad(&kVideoTemplate);
    if (hasAudio) state.audio.pad = MakePad(&kAudioTemplate);
    ForEachStream(state, [&](Stream& stream, bool video) {
      PlaceStreamLocked(state, stream, video, 0, GST_CLOCK_TIME_NONE, 0);
      gst_flow_combiner_add_pad(state.combiner, stream.pad);
    });
  }
  ForEachStream(state, [self](Stream& stream, bool) { gst_element_add_pad(GST_ELEMENT(self), stream.pad); });
  gst_element_no_more_pads(GST_ELEMENT(self));
  bool audioAskedFor = false;
  {
    const std::lock_guard lock(state.mutex);
    audioAskedFor = state.audioAskedFor;
  }
  if (audioAskedFor) {
    PostMissingAudio(self);
    Close(self);
    return false;
  }
  ForEachStream(state, [self](Stream& stream, bool) {
    gst_pad_set_active(stream.pad, TRUE);
    StartTask(stream.pad, self);
  });
  return true;
}

GstStateChangeReturn ChangeState(GstElement* element, GstStateChange transition) {
  auto* self = VEYRA_SRC(element);
  // The order around the parent call matters: pads must exist before it activates them, and may go
  // only after it has deactivated them.
  if (transition == GST_STATE_CHANGE_READY_TO_PAUSED && !Open(self)) return GST_STATE_CHANGE_FAILURE;
  const GstStateChangeReturn result = GST_ELEMENT_CLASS(veyra_src_parent_class)->change_state(element, transition);
  if (transition == GST_STATE_CHANGE_PAUSED_TO_READY) Close(self);
  return result;
}

// gst-launch-1.0 links a pad that is not there yet once it is added; a pad that never
// comes is only its warning ("Delayed linking failed"), and the pipeline then fails
// with "not-linked" or waits for ever for the sink of that pad. An audio pad asked for
// on a clip without one is said to be so: the warning comes while Open adds the pads,
// which then fails the state change with that error.
gboolean PostMessage(GstElement* element, GstMessage* message) {
  if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_WARNING) {
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_warning(message, &error, &debug);
    const bool missingAudio = error && error->domain == GST_PARSE_ERROR &&
                              error->code == GST_PARSE_ERROR_DELAYED_LINK && debug &&
                              std::string_view(debug).find(" audio ") != std::string_view::npos;
    g_clear_error(&error);
    g_free(debug);
    State& state = StateOf(VEYRA_SRC(element));
    const std::lock_guard lock(state.mutex);
    if (missingAudio && state.clip && !state.hasAudio) state.audioAskedFor = true;
  }
  return GST_ELEMENT_CLASS(veyra_src_parent_class)->post_message(element, message);
}

// An EOS sent to the element (gst-launch-1.0 -e on ctrl-C, an application ending a
// recording) ends every stream after the buffer it is pushing, as GstBaseSrc does: each
// task sends EOS on its next turn, and one waiting for a frame ahead is let go at once.
gboolean EndStreams(VeyraSrc* self, guint32 seqnum) {
  State& state = StateOf(self);
  const std::lock_guard lock(state.mutex);  // Close takes the frames ahead away under it
  if (!state.clip) return FALSE;
  ForEachStream(state, [seqnum](Stream& stream, bool) {
    stream.end = std::min(stream.end, stream.next);
    stream.seqnum = seqnum;
  });
  state.output.ahead->Interrupt();
  return TRUE;
}

gboolean SendEvent(GstElement* element, GstEvent* event) {
  auto* self = VEYRA_SRC(element);
  gboolean handled = FALSE;
  switch (GST_EVENT_TYPE(event)) {
    case GST_EVENT_SEEK: handled = HandleSeek(self, nullptr, event); break;
    case GST_EVENT_EOS: handled = EndStreams(self, gst_event_get_seqnum(event)); break;
    default: return GST_ELEMENT_CLASS(veyra_src_parent_class)->send_event(element, event);
  }
  gst_event_unref(event);
  return handled;
}

// ---- Properties ----

void SetProperty(GObject* object, guint id, const GValue* value, GParamSpec* spec) {
  State& state = StateOf(VEYRA_SRC(object));
  const std::lock_guard lock(state.mutex);
  switch (id) {
    case kPropLocation: state.location = g_value_get_string(value) ? g_value_get_string(value) : ""; break;
    case kPropSource: state.source = g_value_get_string(value) ? g_value_get_string(value) : ""; break;
    case kPropHostKind: state.hostKind = g_value_get_int(value); break;
    case kPropFramesInFlight: state.framesInFlight = g_value_get_uint(value); break;
    case kPropMaxLentFrames: state.maxLentFrames = g_value_get_uint(value); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec); break;
  }
}

void GetProperty(GObject* object, guint id, GValue* value, GParamSpec* spec) {
  State& state = StateOf(VEYRA_SRC(object));
  const std::lock_guard lock(state.mutex);
  switch (id) {
    case kPropLocation: g_value_set_string(value, state.location.c_str()); break;
    case kPropSource: g_value_set_string(value, state.source.c_str()); break;
    case kPropHostKind: g_value_set_int(value, state.hostKind); break;
    case kPropFramesInFlight: g_value_set_uint(value, state.framesInFlight); break;
    case kPropMaxLentFrames: g_value_set_uint(value, state.maxLentFrames); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec); break;
  }
}

// ---- The veyra:// URI handler ----

GstURIType UriType(GType) { return GST_URI_SRC; }

const gchar* const* UriProtocols(GType) {
  static const gchar* const protocols[] = {"veyra", nullptr};
  return protocols;
}

gchar* GetUri(GstURIHandler* handler) {
  State& state = StateOf(VEYRA_SRC(handler));
  veyragst::ClipUri uri;
  {
    const std::lock_guard lock(state.mutex);
    if (state.location.empty()) return nullptr;
    uri.location = state.location;
    if (!state.source.empty()) uri.source = state.source;
    if (state.hostKind != kDefaultHostKind) uri.hostKind = state.hostKind;
    if (state.framesInFlight != kDefaultFramesInFlight) uri.framesInFlight = state.framesInFlight;
  }
  return g_strdup(veyragst::ClipUriText(uri).c_str());
}

// Sets every property the URI can name; those it leaves out go back to their defaults.
gboolean SetUri(GstURIHandler* handler, const gchar* text, GError** error) {
  auto* self = VEYRA_SRC(handler);
  if (GST_STATE(self) > GST_STATE_READY) {
    g_set_error(error, GST_URI_ERROR, GST_URI_ERROR_BAD_STATE,
                "The URI of veyrasrc can be changed in the NULL and READY states only.");
    return FALSE;
  }
  const std::optional<veyragst::ClipUri> uri = veyragst::ReadClipUri(text, error);
  if (!uri) return FALSE;
  State& state = StateOf(self);
  {
    const std::lock_guard lock(state.mutex);
    state.location = uri->location;
    state.source = uri->source.value_or("");
    state.hostKind = uri->hostKind.value_or(kDefaultHostKind);
    state.framesInFlight = uri->framesInFlight.value_or(kDefaultFramesInFlight);
  }
  for (const char* name : {"location", "source", "host-kind", "frames-in-flight"}) g_object_notify(G_OBJECT(self), name);
  return TRUE;
}

void UriHandlerInit(gpointer iface, gpointer) {
  auto* handler = static_cast<GstURIHandlerInterface*>(iface);
  handler->get_type = UriType;
  handler->get_protocols = UriProtocols;
  handler->get_uri = GetUri;
  handler->set_uri = SetUri;
}

void Finalize(GObject* object) {
  // GObject frees the memory without running C++ destructors, so the state is destroyed by hand,
  // before the parent's finalize and while the instance is still whole.
  StateOf(VEYRA_SRC(object)).~State();
  G_OBJECT_CLASS(veyra_src_parent_class)->finalize(object);
}

}  // namespace

static void veyra_src_class_init(VeyraSrcClass* klass) {
  GObjectClass* objectClass = G_OBJECT_CLASS(klass);
  GstElementClass* elementClass = GST_ELEMENT_CLASS(klass);
  objectClass->set_property = SetProperty;
  objectClass->get_property = GetProperty;
  objectClass->finalize = Finalize;
  const auto flags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_READY);
  g_object_class_install_property(
      objectClass, kPropLocation,
      g_param_spec_string("location", "Location", "The link project file (.vtp, .vtpx, .splx, .rzd, .qmcat or Final "
                                                  "Cut Pro XML .xml)",
                          nullptr, flags));
  g_object_class_install_property(
      objectClass, kPropSource,
      g_param_spec_string("source", "Source",
                          "The item of the project to play, by identifier or by name (the first item when empty)",
                          nullptr, flags));
  g_object_class_install_property(
      objectClass, kPropHostKind,
      g_param_spec_int("host-kind", "Host kind",
                       "The host kind to play the clip in (1, 5, 8, 11, ...); -1 takes VEYRA_HOST_KIND, else 5. "
                       "The host kind is the process's: the last element opened sets it",
                       -1, G_MAXINT, kDefaultHostKind, flags));
  g_object_class_install_property(
      objectClass, kPropFramesInFlight,
      g_param_spec_uint("frames-in-flight", "Frames in flight",
                        "Frames rendered at once, each on a thread of the element's own that holds its frame "
                        "until pushed: the one pushed next and those ahead of it (1 renders one at a time)",
                        1, kMaxFramesInFlight, kDefaultFramesInFlight, flags));
  g_object_class_install_property(
      objectClass, kPropMaxLentFrames,
      g_param_spec_uint("max-lent-frames", "Most frames lent",
                        "Buffers of this element that wrap the render server's shared memory while downstream "
                        "holds them; past it frames are copied (0: no bound of the element's own; the process "
                        "lends at most 8192 frames and a quarter of its memory)",
                        0, G_MAXUINT, kDefaultMaxLentFrames, flags));
  gst_element_class_add_static_pad_template(elementClass, &kVideoTemplate);
  gst_element_class_add_static_pad_template(elementClass, &kAudioTemplate);
  gst_element_class_set_static_metadata(elementClass, "Veyra linked clip source", "Source/Video/Audio",
                                        "Plays a linked clip of another application's project, rendered by its "
                                        "render server through libVeyraMedia.so",
                                        "VeyraMedia");
  elementClass->change_state = ChangeState;
  elementClass->send_event = SendEvent;
  elementClass->post_message = PostMessage;
  GST_DEBUG_CATEGORY_INIT(veyra_src_debug, "veyrasrc", 0, "Veyra linked clip source");
}

// Called on zero-filled memory for each new element; placement new gives the strings, the mutex
// and the defaults their proper start.
static void veyra_src_init(VeyraSrc* self) {
  new (&self->state) State();
  // Tells bins that this is a source even while it has no pads.
  GST_OBJECT_FLAG_SET(self, GST_ELEMENT_FLAG_SOURCE);
}

gboolean veyra_src_register(GstPlugin* plugin) {
  // A rank, so that playbin, uridecodebin and gst-discoverer-1.0 pick the element for
  // veyra:// URIs (they take no source of rank none); nothing else offers that scheme.
  return gst_element_register(plugin, "veyrasrc", GST_RANK_PRIMARY, VEYRA_TYPE_SRC);
}

#include "VeyraSrc.h"

#include <gst/audio/audio.h>
#include <gst/base/gstflowcombiner.h>
#include <gst/video/video.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "ClipReader.h"
#include "FramePixels.h"
#include "HostError.h"
#include "nuvmediatypes/AudioTypes.h"

GST_DEBUG_CATEGORY_STATIC(veyra_src_debug);
#define GST_CAT_DEFAULT veyra_src_debug

namespace {

using veyrahost::ClipReader;
using veyrahost::HostError;

constexpr gint kDefaultHostKind = -1;  // the environment's (VEYRA_HOST_KIND, else 5)
constexpr guint kDefaultFramesInFlight = 4;
constexpr guint kMaxFramesInFlight = 64;
constexpr std::int64_t kSoundBlockFrames = 4096;

enum Property { kPropLocation = 1, kPropSource, kPropHostKind, kPropFramesInFlight };

// One output: its pad, where it stands, and the segment it plays. Everything but the
// pad is guarded by the element's state mutex.
struct Stream {
  GstPad* pad = nullptr;
  std::int64_t next = 0;  // the next frame or sample to push
  std::int64_t end = 0;   // the frame or sample to stop before
  GstSegment segment{};
  bool sendStart = true;    // stream-start and caps still to be sent
  bool sendSegment = true;  // the segment still to be sent
  guint32 seqnum = 0;       // of the seek that set the segment; 0 before any
};

// The element's C++ state, built in the instance's memory by instance_init.
struct State {
  std::mutex mutex;  // guards the settings and the streams' positions
  std::string location;
  std::string source;
  gint hostKind = kDefaultHostKind;
  guint framesInFlight = kDefaultFramesInFlight;

  // Between READY -> PAUSED and PAUSED -> READY. The clip is read by the streaming
  // threads without the mutex: it is set before the pads are activated and reset after.
  std::unique_ptr<ClipReader> clip;
  Stream video;
  Stream audio;
  bool hasAudio = false;
  nuvmediatypes::PixelFormat pixelFormat = nuvmediatypes::kPixelFormat_BGRA_8u;
  std::vector<std::size_t> channelOrder;  // clip channel c goes to place channelOrder[c]
  guint32 lastSeek = 0;                   // the seqnum of the last seek handled
  guint groupID = 0;
  GstFlowCombiner* combiner = nullptr;
};

}  // namespace

struct _VeyraSrc {
  GstElement parent;
  State state;
};

G_DEFINE_TYPE(VeyraSrc, veyra_src, GST_TYPE_ELEMENT)

namespace {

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
  return gst_util_uint64_scale(static_cast<guint64>(std::max<std::int64_t>(ticks, 0)), GST_SECOND,
                               nuvmediatypes::kTicksPerSecond);
}

// The timestamp of frame or sample `index` at `rate`.
GstClockTime TimeOfIndex(std::int64_t index, nuvmediatypes::FrameRate rate) {
  return gst_util_uint64_scale(static_cast<guint64>(index), static_cast<guint64>(rate.Get()) * GST_SECOND,
                               nuvmediatypes::kTicksPerSecond);
}

// The frame or sample that holds `time`: the last index whose timestamp is not after
// it, found exactly although timestamps are rounded to whole nanoseconds.
std::int64_t IndexAt(GstClockTime time, nuvmediatypes::FrameRate rate, std::int64_t count) {
  const guint64 ticks = gst_util_uint64_scale_ceil(time, nuvmediatypes::kTicksPerSecond, GST_SECOND);
  std::int64_t index = std::min<std::int64_t>(static_cast<std::int64_t>(ticks / guint64(rate.Get())), count);
  while (index > 0 && TimeOfIndex(index, rate) > time) --index;
  while (index < count && TimeOfIndex(index + 1, rate) <= time) ++index;
  return index;
}

// ---- Failures ----

std::string CodeText(Zyl::ResultCode code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(code));
  return text;
}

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

// ---- Caps ----

// The caps of the clip's frames in `format`, or in BGRA or ARGB when null.
GstCaps* VideoCaps(const veyrahost::PictureFormat& picture, const char* format) {
  const nuvmediatypes::RatioTime perSecond = picture.rate.PerSecond();
  GstCaps* caps = gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, picture.width, "height", G_TYPE_INT,
                                      picture.height, "framerate", GST_TYPE_FRACTION,
                                      static_cast<gint>(perSecond.numerator()),
                                      static_cast<gint>(perSecond.denominator()), "pixel-aspect-ratio",
                                      GST_TYPE_FRACTION, picture.aspectNumerator, picture.aspectDenominator, nullptr);
  if (format) {
    gst_caps_set_simple(caps, "format", G_TYPE_STRING, format, nullptr);
    return caps;
  }
  GValue formats = G_VALUE_INIT;
  gst_value_list_init(&formats, 2);
  for (const char* name : {"BGRA", "ARGB"}) {
    GValue value = G_VALUE_INIT;
    g_value_init(&value, G_TYPE_STRING);
    g_value_set_string(&value, name);
    gst_value_list_append_and_take_value(&formats, &value);
  }
  gst_caps_set_value(caps, "format", &formats);
  g_value_unset(&formats);
  return caps;
}

GstAudioChannelPosition PositionOf(std::uint32_t label, std::size_t channels) {
  switch (label) {
    case nuvmediatypes::kAudioChannelLabel_Discrete:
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
  std::sort(sorted.begin(), sorted.end());
  const bool distinct = std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
  const bool named = std::none_of(positions.begin(), positions.end(),
                                  [](auto p) { return p == GST_AUDIO_CHANNEL_POSITION_NONE; });
  order.resize(labels.size());
  std::iota(order.begin(), order.end(), std::size_t(0));
  if (!distinct || !named) return std::vector<GstAudioChannelPosition>(labels.size(), GST_AUDIO_CHANNEL_POSITION_NONE);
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

void SendStart(VeyraSrc* self, Stream& stream, GstCaps* caps, const char* name) {
  State& state = StateOf(self);
  gchar* id = gst_pad_create_stream_id(stream.pad, GST_ELEMENT(self), name);
  GstEvent* start = gst_event_new_stream_start(id);
  g_free(id);
  gst_event_set_group_id(start, state.groupID);
  gst_pad_push_event(stream.pad, start);
  gst_pad_push_event(stream.pad, gst_event_new_caps(caps));
}

// The segment event for the stream, when one is due; taken under the mutex.
GstEvent* TakeSegmentLocked(Stream& stream) {
  if (!stream.sendSegment) return nullptr;
  stream.sendSegment = false;
  GstEvent* event = gst_event_new_segment(&stream.segment);
  if (stream.seqnum != 0) gst_event_set_seqnum(event, stream.seqnum);
  return event;
}

void SendEnd(Stream& stream) {
  GstEvent* eos = gst_event_new_eos();
  if (stream.seqnum != 0) gst_event_set_seqnum(eos, stream.seqnum);
  gst_pad_push_event(stream.pad, eos);
}

// After a push: pause on anything but OK; a flow that ends the pipeline (every pad not
// linked, or an error downstream) is an element error followed by EOS.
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
  if (combined == GST_FLOW_NOT_LINKED || combined < GST_FLOW_EOS) {
    GST_ELEMENT_FLOW_ERROR(self, combined);
    SendEnd(stream);
  } else if (flow == GST_FLOW_NOT_LINKED) {
    // This pad alone is not linked: it ends here, so that a pipeline waiting for every
    // stream's end is not held by it.
    SendEnd(stream);
  }
}

// Picks the first format downstream takes and sends it with the stream start; false
// (after an element error) when downstream takes neither.
bool NegotiateVideo(VeyraSrc* self) {
  State& state = StateOf(self);
  GstCaps* ours = VideoCaps(state.clip->Picture(), nullptr);
  GstCaps* theirs = gst_pad_peer_query_caps(state.video.pad, ours);
  gst_caps_unref(ours);
  if (gst_caps_is_empty(theirs)) {
    gst_caps_unref(theirs);
    const auto& picture = state.clip->Picture();
    GST_ELEMENT_ERROR(self, CORE, NEGOTIATION,
                      ("Downstream takes neither BGRA nor ARGB frames of %d x %d of \"%s\".", picture.width,
                       picture.height, state.clip->Name().c_str()),
                      (nullptr));
    return false;
  }
  theirs = gst_caps_fixate(theirs);
  const gchar* format = gst_structure_get_string(gst_caps_get_structure(theirs, 0), "format");
  state.pixelFormat = format && std::string_view(format) == "ARGB" ? nuvmediatypes::kPixelFormat_ARGB_8u
                                                                   : nuvmediatypes::kPixelFormat_BGRA_8u;
  GstCaps* fixed = VideoCaps(state.clip->Picture(), format ? format : "BGRA");
  gst_caps_unref(theirs);
  SendStart(self, state.video, fixed, "video");
  gst_caps_unref(fixed);
  return true;
}

void VideoLoop(gpointer data) {
  auto* self = static_cast<VeyraSrc*>(data);
  State& state = StateOf(self);
  Stream& stream = state.video;
  bool start = false;
  std::int64_t index = 0;
  std::int64_t end = 0;
  guint inFlight = 1;
  GstEvent* segment = nullptr;
  {
    const std::lock_guard lock(state.mutex);
    start = std::exchange(stream.sendStart, false);
    index = stream.next;
    end = stream.end;
    inFlight = state.framesInFlight;
  }
  if (start && !NegotiateVideo(self)) {
    gst_pad_pause_task(stream.pad);
    return;
  }
  {
    const std::lock_guard lock(state.mutex);
    segment = TakeSegmentLocked(stream);
  }
  if (segment) gst_pad_push_event(stream.pad, segment);
  if (index >= end) {
    gst_pad_pause_task(stream.pad);
    SendEnd(stream);
    return;
  }
  const ClipReader& clip = *state.clip;
  const auto& picture = clip.Picture();
  const std::size_t stride = std::size_t(picture.width) * 4;
  GstBuffer* buffer = gst_buffer_new_allocate(nullptr, stride * std::size_t(picture.height), nullptr);
  try {
    clip.StartFrames(index, std::min<std::int64_t>(inFlight, end - index), state.pixelFormat);
    const Zyl::InterfaceRef<Quor::IVideoFrame> frame = clip.Frame(index, state.pixelFormat);
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_WRITE);
    try {
      veyrahost::FramePixels::ToEightBit(*frame, state.pixelFormat == nuvmediatypes::kPixelFormat_ARGB_8u
                                                     ? veyrahost::EightBitOrder::kARGB
                                                     : veyrahost::EightBitOrder::kBGRA,
                                         map.data, stride);
    } catch (...) {
      gst_buffer_unmap(buffer, &map);
      throw;
    }
    gst_buffer_unmap(buffer, &map);
  } catch (const HostError& error) {
    gst_buffer_unref(buffer);
    PostFailure(self, error, false);
    gst_pad_pause_task(stream.pad);
    return;
  }
  const GstClockTime pts = TicksToTime(clip.FrameTime(index).Get());
  GST_BUFFER_PTS(buffer) = pts;
  GST_BUFFER_DTS(buffer) = pts;
  GST_BUFFER_DURATION(buffer) = TicksToTime(clip.FrameTime(index + 1).Get()) - pts;
  GST_BUFFER_OFFSET(buffer) = static_cast<guint64>(index);
  GST_BUFFER_OFFSET_END(buffer) = static_cast<guint64>(index + 1);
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
  GstEvent* segment = nullptr;
  {
    const std::lock_guard lock(state.mutex);
    start = std::exchange(stream.sendStart, false);
    first = stream.next;
    end = stream.end;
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
  return video ? state.clip->Picture().frames : state.clip->Sound()->samples;
}
nuvmediatypes::FrameRate RateOf(State& state, bool video) {
  return video ? state.clip->Picture().rate : state.clip->Sound()->rate;
}

// A position in `format` on the stream of `pad`, as a time; none for other formats.
std::optional<GstClockTime> AsTime(State& state, GstPad* pad, GstFormat format, gint64 value) {
  if (value < 0) return std::nullopt;
  if (format == GST_FORMAT_TIME) return static_cast<GstClockTime>(value);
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
  stream.seqnum = seqnum;
}

template <class Each>
void ForEachStream(State& state, Each&& each) {
  each(state.video, true);
  if (state.hasAudio) each(state.audio, false);
}

gboolean StartTask(GstPad* pad, VeyraSrc* self) {
  State& state = StateOf(self);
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
  // Every seek flushes: a stream task waiting in a push is let go only so.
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
      GstCaps* caps = gst_pad_get_current_caps(pad);
      if (!caps) {
        std::vector<std::size_t> order;
        caps = video ? VideoCaps(state.clip->Picture(), nullptr) : AudioCaps(*state.clip->Sound(), order);
      }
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
// activates it.
gboolean PadActivateMode(GstPad* pad, GstObject*, GstPadMode mode, gboolean active) {
  if (mode != GST_PAD_MODE_PUSH) return FALSE;
  return active ? TRUE : gst_pad_stop_task(pad);
}

// ---- Opening and closing ----

GstPad* MakePad(GstStaticPadTemplate* padTemplate) {
  GstPad* pad = gst_pad_new_from_static_template(padTemplate, padTemplate->name_template);
  gst_pad_set_event_function(pad, PadEvent);
  gst_pad_set_query_function(pad, PadQuery);
  gst_pad_set_activatemode_function(pad, PadActivateMode);
  gst_pad_use_fixed_caps(pad);
  return pad;
}

bool Open(VeyraSrc* self) {
  State& state = StateOf(self);
  std::string location;
  std::optional<std::string> source;
  std::optional<std::int32_t> hostKind;
  {
    const std::lock_guard lock(state.mutex);
    location = state.location;
    if (!state.source.empty()) source = state.source;
    if (state.hostKind >= 0) hostKind = state.hostKind;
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
  if (!clip->SoundRefusal().empty())
    GST_ELEMENT_WARNING(self, STREAM, NOT_IMPLEMENTED, ("%s", clip->SoundRefusal().c_str()), (nullptr));
  const bool hasAudio = clip->Sound().has_value();
  {
    const std::lock_guard lock(state.mutex);
    state.clip = std::move(clip);
    state.hasAudio = hasAudio;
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
  ForEachStream(state, [self](Stream& stream, bool) {
    gst_pad_set_active(stream.pad, TRUE);
    StartTask(stream.pad, self);
  });
  return true;
}

void Close(VeyraSrc* self) {
  State& state = StateOf(self);
  ForEachStream(state, [self](Stream& stream, bool) {
    if (!stream.pad) return;
    gst_pad_set_active(stream.pad, FALSE);
    gst_element_remove_pad(GST_ELEMENT(self), stream.pad);
    stream.pad = nullptr;
  });
  const std::lock_guard lock(state.mutex);
  if (state.combiner) gst_flow_combiner_free(state.combiner);
  state.combiner = nullptr;
  state.clip.reset();
  state.hasAudio = false;
}

GstStateChangeReturn ChangeState(GstElement* element, GstStateChange transition) {
  auto* self = VEYRA_SRC(element);
  if (transition == GST_STATE_CHANGE_READY_TO_PAUSED && !Open(self)) return GST_STATE_CHANGE_FAILURE;
  const GstStateChangeReturn result = GST_ELEMENT_CLASS(veyra_src_parent_class)->change_state(element, transition);
  if (transition == GST_STATE_CHANGE_PAUSED_TO_READY) Close(self);
  return result;
}

gboolean SendEvent(GstElement* element, GstEvent* event) {
  auto* self = VEYRA_SRC(element);
  if (GST_EVENT_TYPE(event) != GST_EVENT_SEEK) return GST_ELEMENT_CLASS(veyra_src_parent_class)->send_event(element, event);
  const gboolean handled = HandleSeek(self, nullptr, event);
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
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec); break;
  }
}

void Finalize(GObject* object) {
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
                        "Frames whose renders are started ahead of the one pushed (the asynchronous frame path); 1 "
                        "renders one frame at a time",
                        1, kMaxFramesInFlight, kDefaultFramesInFlight, flags));
  gst_element_class_add_static_pad_template(elementClass, &kVideoTemplate);
  gst_element_class_add_static_pad_template(elementClass, &kAudioTemplate);
  gst_element_class_set_static_metadata(elementClass, "Veyra linked clip source", "Source/Video/Audio",
                                        "Plays a linked clip of another application's project, rendered by its "
                                        "render server through libVeyraMedia.so",
                                        "VeyraMedia");
  elementClass->change_state = ChangeState;
  elementClass->send_event = SendEvent;
  GST_DEBUG_CATEGORY_INIT(veyra_src_debug, "veyrasrc", 0, "Veyra linked clip source");
}

static void veyra_src_init(VeyraSrc* self) {
  new (&self->state) State();
  GST_OBJECT_FLAG_SET(self, GST_ELEMENT_FLAG_SOURCE);
}

gboolean veyra_src_register(GstPlugin* plugin) {
  return gst_element_register(plugin, "veyrasrc", GST_RANK_NONE, VEYRA_TYPE_SRC);
}

#include "VeyraProducer.h"

#include <framework/mlt.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "HostError.h"
#include "ProfileTime.h"
#include "SharedClip.h"

namespace veyramlt {
namespace {

using veyrahost::HostError;

// Frames whose renders are started ahead of the one asked for while MLT plays forward.
constexpr std::int64_t kFramesAhead = 4;

// What a frame carries from get_frame to get_image and get_audio: the clip, the view of
// its formats the frame was made with, and the profile's rate then.
struct FrameClip {
  std::shared_ptr<SharedClip> clip;
  SharedClip::View view;
  ProfileRate profile;
};

// Hands `object` to the frame or service properties, which delete it when they go.
template <typename T>
void AttachData(mlt_properties properties, const char* name, std::unique_ptr<T> object) {
  mlt_properties_set_data(
      properties, name, object.release(), 0, [](void* data) { std::unique_ptr<T> owned(static_cast<T*>(data)); },
      nullptr);
}

std::optional<std::string> PropertyText(mlt_properties properties, const char* name) {
  const char* value = mlt_properties_get(properties, name);
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

ProfileRate RateOfProfile(mlt_producer producer) {
  const mlt_profile profile = mlt_service_profile(MLT_PRODUCER_SERVICE(producer));
  if (!profile) return {};
  return {profile->frame_rate_num, profile->frame_rate_den};
}

// The pixel count above which MLT takes a picture to be high definition (BT.709),
// as its own producers decide for a source that does not say.
constexpr std::int64_t kHighDefinitionPixels = 750000;

// How MLT names a clip's fields: progressive unless upper or lower field first (a clip
// of unknown field order is not deinterlaced).
struct Fields {
  bool progressive = true;
  bool topFieldFirst = false;
};

Fields FieldsOf(const veyrahost::PictureFormat& picture) {
  return {picture.fieldType != nuvmediatypes::kFieldType_UpperFirst &&
              picture.fieldType != nuvmediatypes::kFieldType_LowerFirst,
          picture.fieldType == nuvmediatypes::kFieldType_UpperFirst};
}

double AspectOf(const veyrahost::PictureFormat& picture) {
  return double(picture.aspectNumerator) / double(picture.aspectDenominator);
}

// One producer: the MLT producer itself (whose child is this object) and the clip it
// plays. MLT calls the static functions below with the producer or its frames.
class Producer {
 public:
  static mlt_producer Create(mlt_profile profile, const char* resource);

 private:
  // get_frame: a frame stamped with its absolute position and the clip's view.
  static int GetFrame(mlt_producer producer, mlt_frame_ptr frame, int index);
  static int GetImage(mlt_frame frame, uint8_t** buffer, mlt_image_format* format, int* width, int* height,
                      int writable);
  static int GetAudio(mlt_frame frame, void** buffer, mlt_audio_format* format, int* frequency, int* channels,
                      int* samples);
  static void Close(mlt_producer producer);
  static void OnPropertyChanged(mlt_properties owner, void* self, mlt_event_data data);
  static Producer& Of(mlt_producer producer) { return *static_cast<Producer*>(producer->child); }

  mlt_properties Properties() { return MLT_PRODUCER_PROPERTIES(&mBase); }
  // Opens the clip that `resource` and `source` name; false (and the reason logged) when
  // it cannot be opened. Never called with mMutex held.
  bool Open(const std::string& resource, const std::optional<std::string>& source);
  // Opens the clip again when `resource` or `source` no longer name the one it plays.
  void Reopen();
  // The clip and the view a new frame is made with; applies a new generation first.
  std::optional<FrameClip> FrameClipNow();
  // Sets the properties MLT's producers set, from the view, and the length in frames of
  // the profile; `out` follows when it stood at the old end or lies past the new one.
  void ApplyView(const SharedClip::View& view);
  // Logs the failure as "error 0xCODE: sentence" and counts it in "failures".
  void Fail(const HostError& error);
  int RenderImage(mlt_frame frame, const FrameClip& clip, uint8_t** buffer, int* width, int* height, int writable);
  void StartAhead(const FrameClip& clip, std::int64_t frame, std::int32_t width, std::int32_t height);

  mlt_producer_s mBase{};
  // MLT's image converter (the one its loader attaches to producers), attached to every
  // frame made here: the deinterlacer gets the frames beside the one it shows without
  // the producer's filters and asks them for YUV, which they must then give. Null when
  // MLT has none.
  mlt_filter mConverter = nullptr;
  std::mutex mMutex;  // guards the members below
  std::string mResource;
  std::optional<std::string> mSource;
  std::shared_ptr<SharedClip> mClip;  // null while the item asked for cannot be opened
  std::optional<HostError> mOpenError;
  std::uint64_t mGeneration = 0;  // of the view the properties were set from
  std::int64_t mLastFrame = -1;   // the clip frame asked for last (the furthest, playing)
  std::int64_t mNextAhead = 0;    // the clip frame after the last one started ahead
  std::mutex mFailureMutex;       // orders the failure count's increments and writes
  std::int64_t mFailures = 0;
};

mlt_producer Producer::Create(mlt_profile profile, const char* resource) {
  if (!resource || !*resource) {
    mlt_log_error(nullptr, "[producer veyra] No project file: give it as veyra:PATH or as the resource.\n");
    return nullptr;
  }
  auto self = std::make_unique<Producer>();
  mlt_producer producer = &self->mBase;
  if (mlt_producer_init(producer, self.get()) != 0) return nullptr;
  mlt_properties properties = self->Properties();
  // The factory sets these once the producer is made; a failure to open is logged before.
  mlt_properties_set(properties, "mlt_type", "producer");
  mlt_properties_set(properties, "mlt_service", "veyra");
  mlt_properties_set_data(properties, "_profile", profile, 0, nullptr, nullptr);
  mlt_properties_set(properties, "resource", resource);
  if (!self->Open(resource, std::nullopt)) {
    producer->close = nullptr;
    mlt_producer_close(producer);
    return nullptr;
  }
  mlt_properties_set(properties, "source", self->mClip->Current().reader->Clip().SourceID().c_str());
  self->mSource = PropertyText(properties, "source");
  mlt_properties_set_int(properties, "seekable", 1);
  mlt_properties_set_int64(properties, "failures", 0);
  mlt_properties_set(properties, "last_error", "");
  self->mConverter = mlt_factory_filter(profile, "avcolor_space", nullptr);
  if (!self->mConverter) self->mConverter = mlt_factory_filter(profile, "imageconvert", nullptr);
  producer->get_frame = GetFrame;
  producer->close = reinterpret_cast<mlt_destructor>(Close);
  mlt_events_listen(properties, self.get(), "property-changed", OnPropertyChanged);
  self.release();  // Close deletes it
  return producer;
}

void Producer::Close(mlt_producer producer) {
  std::unique_ptr<Producer> self(&Of(producer));
  mlt_filter_close(self->mConverter);
  producer->close = nullptr;
  mlt_producer_close(producer);
}

bool Producer::Open(const std::string& resource, const std::optional<std::string>& source) {
  std::shared_ptr<SharedClip> clip;
  std::optional<HostError> error;
  try {
    clip = SharedClip::Open(resource, source);
  } catch (const HostError& failure) {
    error = failure;
  }
  {
    const std::lock_guard lock(mMutex);
    mResource = resource;
    mSource = source;
    mClip = clip;
    mOpenError = error;
    mGeneration = 0;
    mLastFrame = -1;
  }
  if (error) {
    Fail(*error);
    return false;
  }
  ApplyView(clip->Current());
  return true;
}

void Producer::OnPropertyChanged(mlt_properties, void* self, mlt_event_data data) {
  const char* name = mlt_event_data_to_string(data);
  if (!name || (std::strcmp(name, "source") != 0 && std::strcmp(name, "resource") != 0)) return;
  static_cast<Producer*>(self)->Reopen();
}

void Producer::Reopen() {
  const std::optional<std::string> resource = PropertyText(Properties(), "resource");
  const std::optional<std::string> source = PropertyText(Properties(), "source");
  {
    const std::lock_guard lock(mMutex);
    if (resource.value_or("") == mResource && source == mSource) return;
  }
  if (!resource) {
    Fail(HostError(Zyl::kResult_FileNotFound, "No project file: the resource property is empty."));
    return;
  }
  Open(*resource, source);
}

void Producer::ApplyView(const SharedClip::View& view) {
  const veyrahost::ClipReader& reader = *view.reader;
  const veyrahost::PictureFormat& picture = reader.Picture();
  const ProfileRate rate = ProfileTime::RateOf(picture.rate);
  const Fields fields = FieldsOf(picture);
  const std::int64_t pixels = std::int64_t(picture.width) * picture.height;
  mlt_properties p = Properties();
  mlt_properties_set_int(p, "width", picture.width);
  mlt_properties_set_int(p, "height", picture.height);
  mlt_properties_set_double(p, "aspect_ratio", AspectOf(picture));
  mlt_properties_set_int(p, "progressive", fields.progressive);
  mlt_properties_set_int(p, "top_field_first", fields.topFieldFirst);
  mlt_properties_set(p, "meta.attr.title.markup", reader.Name().c_str());
  mlt_properties_set_int(p, "meta.media.width", picture.width);
  mlt_properties_set_int(p, "meta.media.height", picture.height);
  mlt_properties_set_int(p, "meta.media.frame_rate_num", static_cast<int>(rate.num));
  mlt_properties_set_int(p, "meta.media.frame_rate_den", static_cast<int>(rate.den));
  mlt_properties_set_int(p, "meta.media.sample_aspect_num", picture.aspectNumerator);
  mlt_properties_set_int(p, "meta.media.sample_aspect_den", picture.aspectDenominator);
  mlt_properties_set_int(p, "meta.media.progressive", fields.progressive);
  mlt_properties_set_int(p, "meta.media.top_field_first", fields.topFieldFirst);
  mlt_properties_set_int(p, "meta.media.colorspace", pixels > kHighDefinitionPixels ? 709 : 601);
  mlt_properties_set(p, "meta.media.0.stream.type", "video");
  mlt_properties_set_double(p, "meta.media.0.stream.frame_rate", double(rate.num) / double(rate.den));
  mlt_properties_set(p, "meta.media.0.codec.name", "veyra");
  mlt_properties_set(p, "meta.media.0.codec.long_name", "linked clip rendered by its application");
  mlt_properties_set(p, "meta.media.0.codec.pix_fmt", "rgba");
  mlt_properties_set_int(p, "meta.media.0.codec.width", picture.width);
  mlt_properties_set_int(p, "meta.media.0.codec.height", picture.height);
  mlt_properties_set_int(p, "video_index", 0);
  if (const auto& sound = reader.Sound()) {
    mlt_properties_set_int(p, "meta.media.nb_streams", 2);
    mlt_properties_set(p, "meta.media.1.stream.type", "audio");
    mlt_properties_set(p, "meta.media.1.codec.name", "pcm_f32le");
    mlt_properties_set(p, "meta.media.1.codec.sample_fmt", "flt");
    mlt_properties_set_int(p, "meta.media.1.codec.sample_rate", sound->samplesPerSecond);
    mlt_properties_set_int(p, "meta.media.1.codec.channels", static_cast<int>(sound->labels.size()));
    mlt_properties_set_int(p, "audio_index", 1);
  } else {
    mlt_properties_set_int(p, "meta.media.nb_streams", 1);
    mlt_properties_set(p, "meta.media.1.stream.type", nullptr);
    mlt_properties_set(p, "meta.media.1.codec.name", nullptr);
    mlt_properties_set(p, "meta.media.1.codec.sample_fmt", nullptr);
    mlt_properties_set(p, "meta.media.1.codec.sample_rate", nullptr);
    mlt_properties_set(p, "meta.media.1.codec.channels", nullptr);
    mlt_properties_set_int(p, "audio_index", -1);
  }
  if (!reader.SoundRefusal().empty())
    mlt_log_warning(MLT_PRODUCER_SERVICE(&mBase), "%s\n", reader.SoundRefusal().c_str());

  const std::int64_t length = ProfileTime::Length(RateOfProfile(&mBase), picture.rate, picture.frames);
  const mlt_position oldLength = mlt_properties_get_position(p, "length");
  const mlt_position out = mlt_properties_get_position(p, "out");
  mlt_properties_set_position(p, "length", static_cast<mlt_position>(length));
  if (out == oldLength - 1 || out >= length)
    mlt_properties_set_position(p, "out", static_cast<mlt_position>(length - 1));
  const std::lock_guard lock(mMutex);
  mGeneration = view.generation;
}

std::optional<FrameClip> Producer::FrameClipNow() {
  std::shared_ptr<SharedClip> clip;
  {
    const std::lock_guard lock(mMutex);
    clip = mClip;
  }
  if (!clip) return std::nullopt;
  clip->CheckFile();
  SharedClip::View view = clip->Current();
  bool changed = false;
  {
    const std::lock_guard lock(mMutex);
    changed = mClip == clip && view.generation != mGeneration;
    if (changed) mLastFrame = -1;
  }
  if (changed) {
    ApplyView(view);
    // Frames MLT keeps for this producer show the clip as it was.
    mlt_service_cache_purge(MLT_PRODUCER_SERVICE(&mBase));
  }
  return FrameClip{std::move(clip), std::move(view), RateOfProfile(&mBase)};
}

void Producer::Fail(const HostError& error) {
  const std::string line = error.Line();
  mlt_log_error(MLT_PRODUCER_SERVICE(&mBase), "%s\n", line.c_str());
  const std::lock_guard lock(mFailureMutex);
  mlt_properties_set_int64(Properties(), "failures", ++mFailures);
  mlt_properties_set(Properties(), "last_error", line.c_str());
}

int Producer::GetFrame(mlt_producer producer, mlt_frame_ptr frame, int) {
  Producer& self = Of(producer);
  *frame = mlt_frame_init(MLT_PRODUCER_SERVICE(producer));
  if (!*frame) return 1;
  // Sets the frame's converter only where none is set yet, as the loader's does later.
  if (self.mConverter) mlt_filter_process(self.mConverter, *frame);
  mlt_properties properties = MLT_FRAME_PROPERTIES(*frame);
  // The absolute position (the in point included), as MLT's file producers stamp it.
  mlt_frame_set_position(*frame, mlt_producer_position(producer));
  mlt_properties_set_position(properties, "original_position", mlt_producer_frame(producer));

  if (std::optional<FrameClip> clip = self.FrameClipNow()) {
    const veyrahost::PictureFormat& picture = clip->view.reader->Picture();
    const Fields fields = FieldsOf(picture);
    // Told before the picture is asked for: MLT's deinterlacer converts a frame that is
    // not progressive to YUV, and a progressive clip must reach the consumer unaltered.
    mlt_properties_set_int(properties, "progressive", fields.progressive);
    mlt_properties_set_int(properties, "top_field_first", fields.topFieldFirst);
    mlt_properties_set_double(properties, "aspect_ratio", AspectOf(picture));
    mlt_properties_set_int(properties, "width", picture.width);
    mlt_properties_set_int(properties, "height", picture.height);
    mlt_properties_set_int(properties, "format", mlt_image_rgba);
    const bool sound = clip->view.reader->Sound().has_value();
    AttachData(properties, "veyra.clip", std::make_unique<FrameClip>(std::move(*clip)));
    if (sound) {
      mlt_frame_push_audio(*frame, producer);
      mlt_frame_push_audio(*frame, reinterpret_cast<void*>(GetAudio));
    }
  }
  mlt_frame_push_service(*frame, producer);
  mlt_frame_push_get_image(*frame, GetImage);
  mlt_producer_prepare_next(producer);
  return 0;
}

int Producer::GetImage(mlt_frame frame, uint8_t** buffer, mlt_image_format* format, int* width, int* height,
                       int writable) {
  auto producer = static_cast<mlt_producer>(mlt_frame_pop_service(frame));
  Producer& self = Of(producer);
  const auto* clip =
      static_cast<const FrameClip*>(mlt_properties_get_data(MLT_FRAME_PROPERTIES(frame), "veyra.clip", nullptr));
  if (!clip) {
    std::optional<HostError> error;
    {
      const std::lock_guard lock(self.mMutex);
      error = self.mOpenError;
    }
    self.Fail(error.value_or(HostError(Zyl::kResult_Failure, "The producer has no clip.")));
    return 1;
  }
  const int result = self.RenderImage(frame, *clip, buffer, width, height, writable);
  if (result == 0) *format = mlt_image_rgba;
  return result;
}

int Producer::RenderImage(mlt_frame frame, const FrameClip& clip, uint8_t** buffer, int* width, int* height,
                          int writable) {
  mlt_properties properties = MLT_FRAME_PROPERTIES(frame);
  const veyrahost::PictureFormat& picture = clip.view.reader->Picture();
  const std::int64_t position = mlt_frame_original_position(frame);
  const std::int64_t index =
      std::clamp<std::int64_t>(ProfileTime::ClipFrameAt(clip.profile, picture.rate, position), 0, picture.frames - 1);
  // The size the consumer wants (a scaler asks for it as rescale_width/height): the
  // plug-in renders it, rather than MLT scaling the clip's size afterwards.
  std::int32_t askedWidth = mlt_properties_get_int(properties, "rescale_width");
  std::int32_t askedHeight = mlt_properties_get_int(properties, "rescale_height");
  if (askedWidth <= 0 || askedHeight <= 0) {
    askedWidth = *width;
    askedHeight = *height;
  }
  if (askedWidth <= 0 || askedHeight <= 0 || (askedWidth == picture.width && askedHeight == picture.height))
    askedWidth = askedHeight = 0;

  std::shared_ptr<const PoolPicture> image;
  try {
    image = clip.clip->Picture(clip.view, index, askedWidth, askedHeight);
  } catch (const HostError& error) {
    Fail(error);
    mlt_properties_set(properties, "veyra.error", error.Line().c_str());
    return 1;
  }
  StartAhead(clip, index, askedWidth, askedHeight);

  const int size = static_cast<int>(image->Size());
  if (writable) {
    auto* copy = static_cast<uint8_t*>(mlt_pool_alloc(size));
    if (!copy) {
      Fail(HostError(Zyl::kResult_Failure, "There was no memory for a picture of " + std::to_string(image->Width()) +
                                               " x " + std::to_string(image->Height()) + "."));
      return 1;
    }
    std::memcpy(copy, image->Pixels(), image->Size());
    mlt_frame_set_image(frame, copy, size, mlt_pool_release);
    *buffer = copy;
  } else {
    // The frame shows the kept picture itself and holds it while it lives.
    AttachData(properties, "veyra.picture", std::make_unique<std::shared_ptr<const PoolPicture>>(image));
    mlt_frame_set_image(frame, image->Pixels(), size, nullptr);
    *buffer = image->Pixels();
  }
  *width = image->Width();
  *height = image->Height();
  return 0;
}

void Producer::StartAhead(const FrameClip& clip, std::int64_t frame, std::int32_t width, std::int32_t height) {
  std::int64_t first = 0, count = 0;
  {
    const std::lock_guard lock(mMutex);
    const bool forward = mLastFrame >= 0 && frame > mLastFrame && frame <= mLastFrame + kFramesAhead;
    const bool behind = mLastFrame >= 0 && frame <= mLastFrame && frame > mLastFrame - kFramesAhead;
    if (forward) {
      // MLT plays on (its render threads may ask a little out of order): keep the next
      // frames started.
      first = std::max(mNextAhead, frame + 1);
      count = std::max<std::int64_t>(0, frame + 1 + kFramesAhead - first);
      mNextAhead = first + count;
      mLastFrame = frame;
    } else if (!behind) {
      // A seek or a single frame (a thumbnail): nothing is started until play goes on.
      mLastFrame = frame;
      mNextAhead = frame + 1;
    }
  }
  if (count > 0) clip.clip->StartPictures(clip.view, first, count, width, height);
}

int Producer::GetAudio(mlt_frame frame, void** buffer, mlt_audio_format* format, int* frequency, int* channels,
                       int* samples) {
  auto producer = static_cast<mlt_producer>(mlt_frame_pop_audio(frame));
  Producer& self = Of(producer);
  const auto* clip =
      static_cast<const FrameClip*>(mlt_properties_get_data(MLT_FRAME_PROPERTIES(frame), "veyra.clip", nullptr));
  if (!clip || !clip->view.reader->Sound()) return 1;
  const veyrahost::SoundFormat& sound = *clip->view.reader->Sound();
  const SampleSpan span = ProfileTime::SamplesOf(clip->profile, sound.rate, mlt_frame_original_position(frame));
  const auto channelCount = static_cast<int>(sound.labels.size());
  const std::size_t bytes =
      std::size_t(std::max<std::int64_t>(span.count, 0)) * std::size_t(channelCount) * sizeof(float);
  auto* pcm = static_cast<float*>(mlt_pool_alloc(static_cast<int>(std::max<std::size_t>(bytes, sizeof(float)))));
  if (!pcm) return 1;
  std::memset(pcm, 0, bytes);
  // Silence before the clip's first sample and after its last; the clip's sound between.
  const std::int64_t first = std::clamp<std::int64_t>(span.first, 0, sound.samples);
  const std::int64_t end = std::clamp<std::int64_t>(span.first + span.count, 0, sound.samples);
  if (end > first) {
    try {
      clip->view.reader->ReadSound(first, static_cast<std::uint32_t>(end - first),
                                   pcm + std::size_t(first - span.first) * std::size_t(channelCount));
    } catch (const HostError& error) {
      std::memset(pcm, 0, bytes);
      self.Fail(error);
      mlt_properties_set(MLT_FRAME_PROPERTIES(frame), "veyra.error", error.Line().c_str());
    }
  }
  mlt_frame_set_audio(frame, pcm, mlt_audio_f32le, static_cast<int>(bytes), mlt_pool_release);
  *buffer = pcm;
  *format = mlt_audio_f32le;
  *frequency = sound.samplesPerSecond;
  *channels = channelCount;
  *samples = static_cast<int>(span.count);
  return 0;
}

}  // namespace

mlt_producer CreateVeyraProducer(mlt_profile profile, const char* resource) {
  return Producer::Create(profile, resource);
}

}  // namespace veyramlt

/*
 * Learns a source's formats by handing it render records to adjust and reading back the pixel
 * format it leaves in them. ProbeTimelineFormats builds the candidate list once, has OfferedAt put
 * it to the source at each sampled frame, and merges neighbouring samples with equal answers.
 * Those lists are compared in order, which works because the questions are put in the same order
 * at each sample.
 */
#include "TimelineFormats.h"

#include <algorithm>
#include <cstdio>

#include "LinkedClip.h"
#include "Quor/ISource.h"
#include "Zyl/InterfaceRef.h"

namespace veyrahost {
namespace {

using nuvmediatypes::PixelFormat;

// A code no format has, so that the source falls back to its own choice.
constexpr PixelFormat kUnoffered{nuvmediatypes::MakeFourCC('?', '?', '?', '?'), 0};

// Only the pixel format is read back; the small 16 by 9 rectangle merely gives the source a
// complete request to adjust.
PixelFormat Chosen(Hulm::IVideoSource& video, nuvmediatypes::TickTime time, PixelFormat wanted,
                   nuvmediatypes::RenderQuality quality) {
  Hulm::RenderParameters record;
  record.pixelFormat = wanted;
  record.right = 16;
  record.bottom = 9;
  record.pixelAspectRatio = nuvmediatypes::kPixelAspectRatio_Any;
  record.fieldType = nuvmediatypes::kFieldType_Any;
  record.renderQuality = quality;
  video.AdjustRenderParameters(time, &record);
  return record.pixelFormat;
}

void AddOnce(std::vector<PixelFormat>& formats, PixelFormat format) {
  if (format == nuvmediatypes::kPixelFormat_Invalid) return;
  if (std::find(formats.begin(), formats.end(), format) == formats.end()) formats.push_back(format);
}

std::vector<PixelFormat> OfferedAt(Hulm::IVideoSource& video, nuvmediatypes::TickTime time,
                                   const std::vector<PixelFormat>& candidates) {
  std::vector<PixelFormat> offered;
  for (const PixelFormat candidate : candidates) {
    const PixelFormat chosen = Chosen(video, time, candidate, nuvmediatypes::kRenderQuality_High);
    // Only the four-character code has to match. The source may change the properties, and the
    // format is recorded with the properties it chose.
    if (chosen.fourcc == candidate.fourcc) AddOnce(offered, chosen);
  }
  // These answers are kept whatever their code, so a fallback format that is not among the
  // candidates still shows up.
  AddOnce(offered, Chosen(video, time, kUnoffered, nuvmediatypes::kRenderQuality_High));
  AddOnce(offered, Chosen(video, time, kUnoffered, nuvmediatypes::kRenderQuality_Draft));
  return offered;
}

}  // namespace

std::vector<FormatRange> ProbeTimelineFormats(Hulm::IVideoSource& video) {
  std::vector<PixelFormat> candidates;
  video.GetNativePixelFormats(candidates);
  for (const PixelFormat painted : {nuvmediatypes::kPixelFormat_BGRA_8u, nuvmediatypes::kPixelFormat_ARGB_8u,
                                    nuvmediatypes::kPixelFormat_BGRA_32f})
    AddOnce(candidates, painted);
  const Zyl::InterfaceRef<Quor::ISource> source = Zyl::InterfaceRef<Hulm::IVideoSource>(&video).Query<Quor::ISource>();
  const std::int64_t duration = source ? source->GetDuration().Get() : 0;
  const std::int64_t frames = LinkedClip::FrameCountOf(video);
  std::vector<FormatRange> ranges;
  if (frames <= 0) return ranges;
  // Rounded up so that the limit holds: 4500 frames give a step of 3 and 1500 samples, where
  // rounding down would give 2 and 2250.
  const std::int64_t step = std::max<std::int64_t>(1, (frames + kMaxSamples - 1) / kMaxSamples);
  for (std::int64_t frame = 0; frame < frames; frame += step) {
    const nuvmediatypes::TickTime time = nuvmediatypes::FrameToTime(frame, video.GetFrameRate());
    std::vector<PixelFormat> offered = OfferedAt(video, time, candidates);
    if (!ranges.empty() && ranges.back().formats == offered) continue;
    // A range starts out ending at the clip's duration and is cut back here once a later sample
    // differs. With a step above 1 the boundary is therefore the sample that showed the change,
    // not necessarily the exact frame.
    if (!ranges.empty()) ranges.back().endTicks = time.Get();
    ranges.push_back({time.Get(), duration, std::move(offered)});
  }
  return ranges;
}

std::string PixelFormatText(const PixelFormat& format) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = static_cast<char>((format.fourcc >> shift) & 0xFF);
    // One unprintable byte discards the characters gathered so far and shows the whole code in
    // hexadecimal. Bytes from 0x80 up are caught whether char is signed or not.
    if (c < 0x20 || c > 0x7E) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "0x%08X", format.fourcc);
      text = hex;
      break;
    }
    text += c;
  }
  if (format.properties != nuvmediatypes::kPixelFormatProperties_Default) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "/0x%X", format.properties);
    text += hex;
  }
  return text;
}

}  // namespace veyrahost

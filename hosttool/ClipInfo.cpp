/*
 * Collects what the media info of a linked clip tells a host into one ClipProperties and writes
 * that as aligned text or as one line of JSON. ReadClipProperties queries the interfaces and calls
 * ReadVideo and ReadAudio on the same source object; the two writers use only the filled structure
 * and never go back to the clip. Video and the media file, metadata and Veyra interfaces are
 * required and raise HostError when absent, while sound and XMP may be missing.
 */
#include "ClipInfo.h"

#include <boost/rational.hpp>
#include <cstdio>
#include <iomanip>
#include <sstream>
#include <nlohmann/json.hpp>

#include "HostError.h"
#include "Hulm/IMediaFile.h"
#include "Hulm/IMediaMetaData.h"
#include "Hulm/IVideoSource.h"
#include "LinkedClip.h"
#include "Quor/MediaTypes.h"
#include "VeyraMedia/IVeyraMediaInfo.h"
#include "Tov/ApplicationType.h"
#include "Velm/IAudioSource.h"
#include "Velm/ICheckedAudioSource.h"
#include "ClipSound.h"
#include "nuvcore/utility/Strings.h"

namespace veyrahost {
namespace {

// Turns a missing interface into a HostError that names it, so callers use the result without a
// null test.
template <class Interface>
Zyl::InterfaceRef<Interface> Require(const Zyl::InterfaceRef<Hulm::IMediaInfo>& info, const char* name) {
  auto part = info.Query<Interface>();
  if (!part) throw HostError(Zyl::kResult_NoInterface, std::string("The media info offers no ") + name + ".");
  return part;
}

std::string Text(std::u16string_view text) { return nuvcore::utility::ToStdString(text); }

// Keeps the rate exact: 25/1 prints as "25", 30000/1001 as "30000/1001" and not as a rounded
// decimal.
std::string RateText(const nuvmediatypes::FrameRate& rate) {
  const nuvmediatypes::RatioTime perSecond = rate.PerSecond();
  if (perSecond.denominator() == 1) return std::to_string(perSecond.numerator());
  return std::to_string(perSecond.numerator()) + "/" + std::to_string(perSecond.denominator());
}

// Packed 0x00BBGGRR as "#RRGGBB".
std::string ColourText(std::uint32_t packed) {
  // Room for "#", six digits and the terminating zero. Red is the lowest byte, so 0x00336699
  // becomes "#996633".
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", packed & 0xFF, (packed >> 8) & 0xFF, (packed >> 16) & 0xFF);
  return text;
}

// An unlisted value is no error; WriteClipText prints the number beside the word, so "other" loses
// nothing.
const char* FieldTypeName(std::int32_t type) {
  switch (type) {
    case nuvmediatypes::kFieldType_Progressive:
      return "progressive";
    case nuvmediatypes::kFieldType_UpperFirst:
      return "upper field first";
    case nuvmediatypes::kFieldType_LowerFirst:
      return "lower field first";
    case nuvmediatypes::kFieldType_Unknown:
      return "unknown";
    case nuvmediatypes::kFieldType_Any:
      return "any";
    default:
      return "other";
  }
}

// Throws when the source has no video, unlike ReadAudio, for which a silent clip is normal.
void ReadVideo(const Zyl::InterfaceRef<Quor::ISource>& source, ClipProperties& clip) {
  const auto video = source.Query<Hulm::IVideoSource>();
  if (!video) throw HostError(Zyl::kResult_NoInterface, "The linked clip offers no video.");
  clip.duration = source->GetDuration().ToSeconds();
  const nuvmediatypes::FrameRate rate = video->GetFrameRate();
  clip.frameRateText = RateText(rate);
  clip.frameRate = boost::rational_cast<double>(rate.PerSecond());
  clip.frameCount = LinkedClip::FrameCountOf(*video);
  const nuvmediatypes::FrameRect rect = video->GetFrameRect();
  // The rectangle holds edges, so the size is the difference; its left and top need not be 0.
  clip.itemWidth = rect.right - rect.left;
  clip.itemHeight = rect.bottom - rect.top;
  // The frames at the clip's own size, as a host asks for them and `frames` writes them.
  Hulm::RenderParameters record;
  record.pixelFormat = nuvmediatypes::kPixelFormat_BGRA_8u;
  record.right = clip.itemWidth;
  record.bottom = clip.itemHeight;
  record.pixelAspectRatio = nuvmediatypes::kPixelAspectRatio_Any;
  record.fieldType = nuvmediatypes::kFieldType_Any;
  // The source may change the record it is given, so the frame size is read back from it
  // afterwards. If the call fails, the record is not used and the item's own size stands. The
  // item's size is kept apart so that WriteClipText can show both when they differ.
  const bool adjusted = !Zyl::Failed(video->AdjustRenderParameters(nuvmediatypes::kTime_Zero, &record));
  clip.width = adjusted ? record.right : clip.itemWidth;
  clip.height = adjusted ? record.bottom : clip.itemHeight;
  clip.alphaMatteColor = ColourText(video->GetAlphaMatteColor());
  clip.timelinePixelFormats = ProbeTimelineFormats(*video);
}

void ReadAudio(const Zyl::InterfaceRef<Quor::ISource>& source, ClipProperties& clip) {
  const auto audio = source.Query<Velm::IAudioSource>();
  // Leaves the audio fields as ClipProperties starts them.
  if (!audio) return;
  for (const auto& channel : audio->GetChannelLayout()) clip.channelLayout.push_back(channel.label);
  // An audio source with an empty channel layout counts as no audio, and its sample rate is then
  // not stored.
  clip.hasAudio = !clip.channelLayout.empty();
  const nuvmediatypes::FrameRate rate = audio->GetSampleRate();
  if (clip.hasAudio) clip.sampleRate = boost::rational_cast<double>(rate.PerSecond());
  const auto checked = source.Query<Velm::ICheckedAudioSource>();
  // A source without the checked interface is taken as usable; one that has it decides for itself.
  // Without channels the answer is no in either case.
  clip.audioUsable = clip.hasAudio && (!checked || checked->IsAudioUsable());
}

std::string Seconds(double seconds) {
  std::ostringstream out;
  // Ten significant digits without padding zeros: 12.5 prints as "12.5 s".
  out << std::setprecision(10) << seconds << " s";
  return out.str();
}

double TicksToSeconds(std::int64_t ticks) { return nuvmediatypes::TickTime(ticks).ToSeconds(); }

// Each range carries its limits twice: in seconds for reading and in ticks, as whole numbers, for
// a consumer that needs them exact.
nlohmann::ordered_json FormatRangesJSON(const std::vector<FormatRange>& ranges) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const FormatRange& range : ranges) {
    nlohmann::ordered_json formats = nlohmann::ordered_json::array();
    // The fourcc text is made with default properties because the format's real properties follow
    // as a number of their own.
    for (const auto& format : range.formats)
      formats.push_back({{"fourcc", PixelFormatText({format.fourcc, nuvmediatypes::kPixelFormatProperties_Default})},
                         {"properties", format.properties}});
    list.push_back({{"start", TicksToSeconds(range.startTicks)}, {"end", TicksToSeconds(range.endTicks)},
                    {"startTicks", range.startTicks}, {"endTicks", range.endTicks}, {"formats", formats}});
  }
  return list;
}

}  // namespace

ClipProperties ReadClipProperties(Hulm::IMediaInfo& media) {
  const Zyl::InterfaceRef<Hulm::IMediaInfo> info(&media);
  // The required interfaces are fetched before a property is read, so a media info that lacks one
  // fails at once.
  const auto file = Require<Hulm::IMediaFile>(info, "media file interface");
  const auto meta = Require<Hulm::IMediaMetaData>(info, "metadata interface");
  const auto own = Require<VeyraMedia::IVeyraMediaInfo>(info, "Veyra media info interface");
  // ReadAudio queries this same object for its audio interfaces; no separate audio source is
  // requested.
  const auto source = info->GetSource(Quor::kMediaType_Video);
  if (!source) throw HostError(Zyl::kResult_NoInterface, "The linked clip has no source object.");

  ClipProperties clip;
  // Stored with the clip because whether its sound is usable is reported for this kind of host.
  clip.hostKind = Tov::GetApplicationType();
  const veyra::SourceInfo sourceInfo = own->GetSourceInfo();
  clip.name = Text(sourceInfo.sourceName);
  clip.sourceID = sourceInfo.sourceID.AsStdString();
  clip.displayName = Text(info->GetDisplayName());
  clip.filePath = Text(info->GetFilePath());
  ReadVideo(source, clip);
  const nuvmediatypes::PixelAspectRatio aspect = meta->GetPixelAspectRatio();
  clip.pixelAspectNumerator = aspect.numerator;
  clip.pixelAspectDenominator = aspect.denominator;
  clip.fieldType = meta->GetFieldType();
  clip.start = meta->GetStartTime().ToSeconds();
  clip.workIn = own->GetWorkInPoint().ToSeconds();
  clip.workOut = own->GetWorkOutPoint().ToSeconds();
  clip.dropFrame = meta->IsDropFrame();
  ReadAudio(source, clip);
  clip.contentIdentifier = file->GetContentIdentifier().AsStdString();
  clip.documentIdentifier = file->GetDocumentID().AsStdString();
  Quor::BinaryData packet;
  // A failed read of the XMP packet is not an error; the size just keeps its starting value.
  if (Zyl::Succeeded(meta->ReadXMP(0, 0, 0, packet))) clip.xmpSize = packet.GetSize();
  return clip;
}

void WriteClipText(const ClipProperties& clip, std::ostream& out) {
  // The width applies to the next item only, so it pads the label and not the value. The longest
  // label, "document identifier", has 19 characters and leaves one space; a label of 20 or more
  // would run into its value.
  const auto line = [&out](const char* label, const std::string& value) {
    out << "  " << std::left << std::setw(20) << label << value << "\n";
  };
  std::string layout;
  for (const auto label : clip.channelLayout) layout += (layout.empty() ? "" : " ") + std::to_string(label);
  out << clip.displayName << "\n";
  line("name", clip.name);
  line("source identifier", clip.sourceID);
  line("file path", clip.filePath);
  line("duration", Seconds(clip.duration));
  std::ostringstream rate;
  // Shows the exact rate and a rounded one, such as "30000/1001 (29.970 frames/s)".
  rate << clip.frameRateText << " (" << std::fixed << std::setprecision(3) << clip.frameRate << " frames/s)";
  line("frame rate", rate.str());
  line("frames", std::to_string(clip.frameCount));
  // The item's own size is added only when the adjusted frame differs from it. One extra row is
  // explained as the interlaced case: an item 1079 rows high with a frame of 1080.
  std::string size = std::to_string(clip.width) + " x " + std::to_string(clip.height);
  if (clip.width != clip.itemWidth || clip.height != clip.itemHeight)
    size += " (the item's is " + std::to_string(clip.itemWidth) + " x " + std::to_string(clip.itemHeight) +
            (clip.height == clip.itemHeight + 1 ? "; an interlaced frame has an even number of rows)" : ")");
  line("frame size", size);
  line("pixel aspect ratio", std::to_string(clip.pixelAspectNumerator) + "/" + std::to_string(clip.pixelAspectDenominator));
  line("field type", std::to_string(clip.fieldType) + " (" + FieldTypeName(clip.fieldType) + ")");
  line("start", Seconds(clip.start));
  line("work in", Seconds(clip.workIn));
  line("work out", Seconds(clip.workOut));
  line("drop frame", clip.dropFrame ? "yes" : "no");
  line("alpha matte colour", clip.alphaMatteColor);
  for (const FormatRange& range : clip.timelinePixelFormats) {
    std::string formats;
    for (const auto& format : range.formats) formats += (formats.empty() ? "" : " ") + PixelFormatText(format);
    // Comparing addresses finds the first range, which alone gets the label; the later ones line
    // up under it. This works only while the loop takes each range by reference, since a copy
    // would never have the address of the first element.
    line(&range == &clip.timelinePixelFormats.front() ? "pixel formats" : "",
         Seconds(TicksToSeconds(range.startTicks)) + " - " + Seconds(TicksToSeconds(range.endTicks)) + ": " + formats);
  }
  line("audio", clip.hasAudio ? "yes" : "no");
  if (clip.hasAudio) {
    std::ostringstream sampleRate;
    sampleRate << std::setprecision(10) << clip.sampleRate << " Hz";
    line("sample rate", sampleRate.str());
    line("channels", std::to_string(clip.channelLayout.size()) + " (labels " + layout + ")");
    // The reason for unheard sound is worded by UnusableSoundText from the host kind and the
    // number of channels.
    line("heard", clip.audioUsable
                      ? "yes, in host kind " + std::to_string(clip.hostKind)
                      : "no: " + UnusableSoundText(clip.hostKind, clip.channelLayout.size()));
  }
  line("content identifier", clip.contentIdentifier);
  line("document identifier", clip.documentIdentifier);
  line("XMP size", std::to_string(clip.xmpSize) + " bytes");
}

void WriteClipJSON(const ClipProperties& clip, std::ostream& out) {
  // The ordered type keeps the keys as listed here, where plain nlohmann::json would sort them. A
  // braced list becomes an object only if each element is a pair starting with a string, so the
  // two numbers of pixelAspectRatio become an array.
  const nlohmann::ordered_json json = {
      {"name", clip.name},
      {"displayName", clip.displayName},
      {"sourceID", clip.sourceID},
      {"filePath", clip.filePath},
      {"duration", clip.duration},
      {"frameRate", clip.frameRate},
      {"frameRateText", clip.frameRateText},
      {"frameCount", clip.frameCount},
      {"width", clip.width},
      {"height", clip.height},
      {"itemWidth", clip.itemWidth},
      {"itemHeight", clip.itemHeight},
      {"pixelAspectRatio", {clip.pixelAspectNumerator, clip.pixelAspectDenominator}},
      {"fieldType", clip.fieldType},
      {"start", clip.start},
      {"workIn", clip.workIn},
      {"workOut", clip.workOut},
      {"dropFrame", clip.dropFrame},
      {"alphaMatteColor", clip.alphaMatteColor},
      {"timelinePixelFormats", FormatRangesJSON(clip.timelinePixelFormats)},
      {"hasAudio", clip.hasAudio},
      {"sampleRate", clip.sampleRate},
      {"channels", clip.channelLayout.size()},
      {"channelLayout", clip.channelLayout},
      {"hostKind", clip.hostKind},
      {"audioUsable", clip.audioUsable},
      {"contentIdentifier", clip.contentIdentifier},
      {"documentIdentifier", clip.documentIdentifier},
      {"xmpSize", clip.xmpSize},
  };
  // An indent of -1 puts everything on one line. The replace handler writes U+FFFD for invalid
  // UTF-8, in a name or path for example, where the default handler would throw.
  out << json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
}

}  // namespace veyrahost

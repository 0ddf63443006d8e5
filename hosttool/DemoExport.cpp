#include "DemoExport.h"

#include <fstream>
#include <stdexcept>
#include <string>

#include "HostError.h"
#include "samplemedia/SampleMedia.h"

namespace veyrahost {

namespace {

using nuvmediatypes::RatioTime;
using veyra::samplemedia::SampleSound;
using veyra::samplemedia::SampleVideo;

std::string Rate(int timebase, bool ntsc) {
  return "<rate><timebase>" + std::to_string(timebase) + "</timebase><ntsc>" + (ntsc ? "TRUE" : "FALSE") + "</ntsc></rate>";
}

std::string Item(const std::string& name, int start, int end, int in, int out, const std::string& rate, const std::string& file) {
  return "        <clipitem id=\"" + name + "\"><name>" + name + "</name>" + rate + "<start>" + std::to_string(start) + "</start><end>" +
         std::to_string(end) + "</end><in>" + std::to_string(in) + "</in><out>" + std::to_string(out) + "</out>" +
         "<file id=\"" + name + "-file\"><pathurl>file://localhost/Volumes/Editing/Media/" + file + "</pathurl></file></clipitem>\n";
}

// A 320 x 180 sequence at 29.97 of two seconds: an MPEG-4 interview (29.97, B-frames)
// cut to FFV1 b-roll (25 fps), an insert (MPEG-4, 23.976) on the track above, and a
// 44.1 kHz voice under all of it.
std::string ExportXml() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE xmeml>\n<xmeml version=\"5\">\n  <sequence id=\"demo\">\n"
         "    <uuid>5d3e0c1a-7b2f-4e9d-8a6c-1f0e2d3c4b5a</uuid>\n    <name>Demo Export</name>\n    <duration>60</duration>\n    " +
         Rate(30, true) + "\n    <media>\n      <video>\n"
         "        <format><samplecharacteristics><width>320</width><height>180</height></samplecharacteristics></format>\n"
         "      <track>\n" + Item("Interview", 0, 40, 12, 52, Rate(30, true), "interview.mov") +
         Item("B-roll", 40, 60, 10, 27, Rate(25, false), "b-roll.mkv") + "      </track>\n      <track>\n" +
         Item("Insert", 15, 25, 0, 8, Rate(24, true), "insert.avi") + "      </track>\n      </video>\n      <audio>\n"
         "        <numOutputChannels>2</numOutputChannels>\n"
         "        <format><samplecharacteristics><samplerate>48000</samplerate></samplecharacteristics></format>\n"
         "      <track>\n" + Item("Voice", 0, 60, 0, 60, Rate(30, true), "voice.wav") + "      </track>\n      </audio>\n"
         "    </media>\n  </sequence>\n</xmeml>\n";
}

SampleVideo Video(SampleVideo::Codec codec, RatioTime rate, std::int32_t frames) {
  SampleVideo video;
  video.codec = codec;
  video.width = 320;
  video.height = 180;
  video.rate = rate;
  video.frames = frames;
  video.numbered = true;
  return video;
}

}  // namespace

std::filesystem::path WriteDemoExport(const std::filesystem::path& folder) {
  try {
    std::filesystem::create_directories(folder);
    veyra::samplemedia::WriteSampleMedia((folder / "interview.mov").string(), Video(SampleVideo::Codec::Mpeg4, RatioTime(30000, 1001), 60),
                                         std::nullopt);
    veyra::samplemedia::WriteSampleMedia((folder / "b-roll.mkv").string(), Video(SampleVideo::Codec::Ffv1Yuv420, RatioTime(25), 30),
                                         std::nullopt);
    veyra::samplemedia::WriteSampleMedia((folder / "insert.avi").string(), Video(SampleVideo::Codec::Mpeg4, RatioTime(24000, 1001), 12),
                                         std::nullopt);
    SampleSound voice;
    voice.rate = 44100;
    voice.frequencies = {440.0};
    voice.amplitude = 0.25;
    voice.seconds = RatioTime(3);
    veyra::samplemedia::WriteSampleMedia((folder / "voice.wav").string(), std::nullopt, voice);
  } catch (const std::exception& error) {
    throw HostError(Zyl::kResult_Failure, std::string("The demo's media could not be written: ") + error.what());
  }
  const std::filesystem::path xml = folder / "export.xml";
  std::ofstream out(xml, std::ios::binary);
  out << ExportXml();
  if (!out.flush()) throw HostError(Zyl::kResult_Failure, "The demo's export could not be written to " + xml.string() + ".");
  return xml;
}

}  // namespace veyrahost

/*
 * Builds a small editing project on disk: three numbered videos and a tone made by a child
 * program, then the XML that cuts them together. WriteDemoExport drives it, running the child once
 * per media file and writing the XML last, so a failure on the way throws before there is a new
 * export. The XML text and the media calls are tied only by matching constants: file names, frame
 * rates and lengths have to be changed in both places.
 */
#include "DemoExport.h"

#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "ChildProgram.h"
#include "HostError.h"

namespace veyrahost {

namespace {

// With ntsc set the timebase is the nominal rate and the true one is 1000/1001 of it: 30 with TRUE
// means 30000/1001, about 29.97, the same rate the media is written at.
std::string Rate(int timebase, bool ntsc) {
  return "<rate><timebase>" + std::to_string(timebase) + "</timebase><ntsc>" + (ntsc ? "TRUE" : "FALSE") + "</ntsc></rate>";
}

// start and end count sequence frames, in and out count frames at the clip's own rate. The strings
// go into the XML unescaped, so they must hold no markup characters, and name has to be unique
// because both ids are made from it.
std::string Item(const std::string& name, int start, int end, int in, int out, const std::string& rate, const std::string& file) {
  return "        <clipitem id=\"" + name + "\"><name>" + name + "</name>" + rate + "<start>" + std::to_string(start) + "</start><end>" +
         std::to_string(end) + "</end><in>" + std::to_string(in) + "</in><out>" + std::to_string(out) + "</out>" +
         "<file id=\"" + name + "-file\"><pathurl>file://localhost/Volumes/Editing/Media/" + file + "</pathurl></file></clipitem>\n";
}

// A 320 x 180 sequence at 29.97 of two seconds: an MPEG-4 interview (29.97, B-frames)
// cut to FFV1 b-roll (25 fps), an insert (MPEG-4, 23.976) on the track above, and a
// 44.1 kHz voice under all of it.
std::string ExportXml() {
  // Each in to out span covers the same time as its start to end. B-roll fills 20 sequence frames,
  // about 0.67 s, which at 25 fps is 16.7 frames, hence 10 to 27; Insert fills 10, about 0.33 s,
  // which is 8 frames at 23.976.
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

// The pictures of a media file: 320 x 180 and numbered, so that the sheet shows which
// media frame each sequence frame plays.
std::vector<std::string> Video(const std::string& file, const std::string& codec, const std::string& rate, int frames) {
  return {"video", file, "--codec", codec, "--size", "320x180", "--rate", rate, "--frames", std::to_string(frames), "--numbered"};
}

// Writes one media file with veyra-sample-media, the sample-media program installed beside
// this one (the host side links no media library).
void WriteMedia(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
  const ChildResult result = RunChildProgram(program, arguments);
  if (result.exitedZero) return;
  std::string said = result.output;
  // The child's own name and trailing line breaks are dropped so that its words can follow this
  // message's opening. Position 0 in the search limits the match to the start of the output.
  if (said.rfind("veyra-sample-media: ", 0) == 0) said.erase(0, std::string("veyra-sample-media: ").size());
  while (!said.empty() && said.back() == '\n') said.pop_back();
  // A child that failed without printing anything is described by how it ended instead.
  throw HostError(Zyl::kResult_Failure, "The demo's media could not be written: " +
                                            (said.empty() ? program.string() + " ended with " + result.ending : said));
}

}  // namespace

std::filesystem::path WriteDemoExport(const std::filesystem::path& folder) {
  const std::filesystem::path program = ProgramBesideThisOne("veyra-sample-media");
  if (std::error_code error; !std::filesystem::exists(program, error))
    throw HostError(Zyl::kResult_FileNotFound, "The demo's media could not be written: there is no " + program.string() + ".");
  // The error code is what counts here: the call's return value is also false when the folder
  // already exists, which is fine.
  std::error_code made;
  std::filesystem::create_directories(folder, made);
  if (made) throw HostError(Zyl::kResult_Failure, "The demo's media could not be written: " + folder.string() + ": " + made.message() + ".");
  // Each file is longer than the part the edit uses: Interview plays up to frame 52 of 60, B-roll
  // to 27 of 30, Insert to 8 of 12, and Voice about 2 s of 3.
  WriteMedia(program, Video((folder / "interview.mov").string(), "mpeg4", "30000/1001", 60));
  WriteMedia(program, Video((folder / "b-roll.mkv").string(), "ffv1-yuv420", "25", 30));
  WriteMedia(program, Video((folder / "insert.avi").string(), "mpeg4", "24000/1001", 12));
  WriteMedia(program, {"sound", (folder / "voice.wav").string(), "--rate", "44100", "--tones", "440", "--amplitude", "0.25", "--seconds", "3"});
  const std::filesystem::path xml = folder / "export.xml";
  std::ofstream out(xml, std::ios::binary);
  out << ExportXml();
  // Flushing pushes out the buffered text, so a file that did not open and a write that failed
  // both show up in this one test.
  if (!out.flush()) throw HostError(Zyl::kResult_Failure, "The demo's export could not be written to " + xml.string() + ".");
  return xml;
}

}  // namespace veyrahost

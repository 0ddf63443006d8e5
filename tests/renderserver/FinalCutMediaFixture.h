#pragma once
// A Final Cut Pro XML export with its media beside it, written by the test: sample media
// (samplemedia/SampleMedia.h) and a sequence of clip items that name it, opened through
// the link like any Splica project.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LinkTestSupport.h"
#include "samplemedia/SampleMedia.h"

namespace fcpmedia {

using nuvmediatypes::RatioTime;

inline constexpr const char* kSequenceUuid = "9a8b7c6d-1e2f-4a3b-8c4d-5e6f7a8b9c0d";

// A clip item of a track.
struct Item {
  std::string name;
  std::int64_t start, end, in, out;
  std::string rate;      // "<rate>...</rate>" of the item, or empty for the sequence's
  std::string file;      // the <file> element: with a pathurl, or a back-reference <file id="..."/>
  bool enabled = true;
  std::string extra = {};  // more elements of the item (a <filter>, a <sourcetrack>)
};

inline std::string Rate(int timebase, bool ntsc) {
  return "<rate><timebase>" + std::to_string(timebase) + "</timebase><ntsc>" + (ntsc ? "TRUE" : "FALSE") + "</ntsc></rate>";
}

inline std::string FileElement(const std::string& id, const std::string& pathurl) {
  return "<file id=\"" + id + "\"><pathurl>" + pathurl + "</pathurl></file>";
}

inline std::string ItemXml(const Item& item) {
  return "<clipitem id=\"" + item.name + "\"><name>" + item.name + "</name>" + (item.enabled ? "" : "<enabled>FALSE</enabled>") +
         item.rate + "<start>" + std::to_string(item.start) + "</start><end>" + std::to_string(item.end) + "</end><in>" +
         std::to_string(item.in) + "</in><out>" + std::to_string(item.out) + "</out>" + item.file + item.extra + "</clipitem>";
}

inline std::string TrackXml(const std::vector<Item>& items) {
  std::string text = "<track>";
  for (const Item& item : items) text += ItemXml(item);
  return text + "</track>";
}

// A 29.97 frames/s sequence of `duration` frames, 64 x 36, 48 kHz stereo.
inline std::string SequenceXml(std::int64_t duration, const std::vector<std::vector<Item>>& video,
                               const std::vector<std::vector<Item>>& audio) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE xmeml>\n<xmeml version=\"4\"><project><name>Export</name><children>"
                     "<sequence id=\"sequence-1\"><uuid>" + std::string(kSequenceUuid) + "</uuid><name>Real Edit</name><duration>" +
                     std::to_string(duration) + "</duration>" + Rate(30, true) +
                     "<media><video><format><samplecharacteristics><width>64</width><height>36</height></samplecharacteristics></format>";
  for (const auto& track : video) text += TrackXml(track);
  text += "</video><audio><numOutputChannels>2</numOutputChannels><format><samplecharacteristics><samplerate>48000</samplerate>"
          "</samplecharacteristics></format>";
  for (const auto& track : audio) text += TrackXml(track);
  return text + "</audio></media></sequence></children></project></xmeml>\n";
}

// A file URL as exports write it: file://localhost and the path percent-encoded.
inline std::string FileUrl(const std::string& path) {
  std::string url = "file://localhost";
  for (const unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_') {
      url += char(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      url += escaped;
    }
  }
  return url;
}

// An export opened as a host opens one: through the Splica server's file server link.
struct OpenedExport {
  boost::shared_ptr<veyra::FileServer> fileServer;
  boost::shared_ptr<veyra::Source> source;
};

inline OpenedExport OpenExport(const std::string& path) {
  OpenedExport opened;
  linktest::Probe<veyra::ConnectionStatus, boost::shared_ptr<veyra::FileServer>> linked;
  veyra::SplicaServer::CreateFileServerLink(linktest::CreateServer<veyra::SplicaServer>(), linked.Callback());
  opened.fileServer = std::get<1>(linked.Wait());
  if (!opened.fileServer) return opened;
  linktest::Probe<veyra::ConnectionStatus, boost::shared_ptr<veyra::Source>, nuvcore::utility::UTF16String, std::int32_t,
                  nuvcore::utility::UTF16String>
      probe;
  opened.fileServer->OpenFile(probe.Callback(), linktest::FileOf(path));
  auto [status, source, name, count, application] = probe.Wait();
  EXPECT_EQ(status, 0);
  opened.source = source;
  return opened;
}

}  // namespace fcpmedia

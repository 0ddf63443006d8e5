#pragma once
// Link project files as a new user writes them from docs/link-project-format.md alone:
// one per application, with the members a user reaches for first.
namespace integrationtest {

// Two sequences: 100.1 s at 29.97 frames/s with 5.1 sound (six distinct tones), and a
// silent 4 s title sequence at 25 frames/s whose native formats start with ARGB.
constexpr const char* kSplicaProject = R"~({
  "application": "Splica",
  "version": 1,
  "sources": [
    {
      "id": "11111111-2222-4333-8444-555555555555",
      "name": "Main Edit",
      "duration": "1001/10",
      "frameRate": "30000/1001",
      "frame": {"width": 1280, "height": 720},
      "fieldType": 1,
      "dropFrame": true,
      "start": 3600,
      "audio": {"sampleRate": 48000, "channels": [100, 101, 102, 103, 104, 105],
                "tones": [440, 660, 880, 110, 550, 770], "amplitude": 0.5}
    },
    {
      "id": "AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE",
      "name": "Titles (silent)",
      "duration": 4,
      "frameRate": 25,
      "frame": {"width": 320, "height": 240},
      "pixelFormats": ["ARGB", "BGRA"]
    }
  ]
})~";

// A composition rendered natively in 32-bit float, with mono sound at 44.1 kHz.
constexpr const char* kVitrelProject = R"~({
  "application": "Vitrel",
  "sources": [
    {"id": "c0c0c0c0-0000-4000-8000-000000000001", "name": "Comp 1", "duration": 2.5,
     "frameRate": "24000/1001", "frame": {"width": 640, "height": 360},
     "pixelAspectRatio": "10/11", "pixelFormats": ["BGRF", "BGRA"],
     "audio": {"sampleRate": 44100, "channels": [0], "tones": [1000], "amplitude": 0.1}}
  ]
})~";

constexpr const char* kRastelDocument = R"~({
  "application": "Rastel",
  "sources": [
    {"id": "d0d0d0d0-0000-4000-8000-000000000002", "name": "Poster", "duration": 1,
     "frameRate": 1, "frame": {"width": 800, "height": 600}}
  ]
})~";

constexpr const char* kGlimraCatalog = R"~({
  "application": "Glimra",
  "sources": [
    {"id": "e0e0e0e0-0000-4000-8000-000000000003", "name": "Beach", "duration": {"ticks": 705600000},
     "frame": {"width": 400, "height": 300}},
    {"id": "e0e0e0e0-0000-4000-8000-000000000004", "name": "Mountain", "duration": 3, "frameRate": 10,
     "frame": {"width": 300, "height": 400}}
  ]
})~";

// 300 frames of NTSC 29.97 starting at drop-frame timecode 01:00:00;00, lower field
// first, six output channels.
constexpr const char* kFinalCutXml = R"~(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE xmeml>
<xmeml version="4">
  <sequence id="seq-1">
    <uuid>f0f0f0f0-0000-4000-8000-000000000005</uuid>
    <name>Rough Cut</name>
    <duration>300</duration>
    <rate><timebase>30</timebase><ntsc>TRUE</ntsc></rate>
    <timecode>
      <rate><timebase>30</timebase><ntsc>TRUE</ntsc></rate>
      <frame>108000</frame>
      <displayformat>DF</displayformat>
    </timecode>
    <media>
      <video>
        <format><samplecharacteristics><width>720</width><height>480</height>
          <fielddominance>lower</fielddominance></samplecharacteristics></format>
      </video>
      <audio>
        <numOutputChannels>6</numOutputChannels>
        <format><samplecharacteristics><samplerate>48000</samplerate></samplecharacteristics></format>
      </audio>
    </media>
  </sequence>
</xmeml>
)~";

}  // namespace integrationtest

#pragma once
// What the veyrasrc tests share: GStreamer set up with a registry of the tests' own
// (GstEnvironment.cpp), link project files of one small clip, the frame code of a
// pixel, pipelines from gst-launch descriptions with waits that end, and the
// GStreamer tools (gst-launch-1.0, gst-discoverer-1.0, gst-play-1.0) run as
// subprocesses under `timeout`.
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "HostRun.h"

namespace gsttest {

constexpr GstClockTime kWait = 20 * GST_SECOND;
constexpr const char* kID = "6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10";

// The members of one source after "id" and "name" ("Clip"): `duration` seconds at
// `frameRate` (as JSON), 64 x `height`, and the further members given (",
// \"audio\": ...").
inline std::string ProjectWith(const std::string& frameRate, const std::string& duration, const std::string& more,
                               const std::string& faults = "{}", int height = 36) {
  return std::string("{\"application\": \"Splica\", \"sources\": [{\"id\": \"") + kID +
         "\", \"name\": \"Clip\", \"duration\": " + duration + ", \"frameRate\": " + frameRate +
         ", \"frame\": {\"x\": 0, \"y\": 0, \"width\": 64, \"height\": " + std::to_string(height) + "}" + more +
         "}], \"faults\": " + faults + "}\n";
}

// A Splica project with one 64 x 36 source of `duration` seconds at `frameRate`, stereo
// tones at 48 kHz, and the faults given.
inline std::string Project(const std::string& frameRate, const std::string& duration, const std::string& faults = "{}") {
  return ProjectWith(frameRate, duration,
                     ", \"audio\": {\"sampleRate\": 48000, \"channels\": [100, 101], \"tones\": [440, 660]}", faults);
}

// The same without sound.
inline std::string SilentProject(const std::string& frameRate, const std::string& duration) {
  return ProjectWith(frameRate, duration, "");
}

// The frame index that a BGRA pixel codes.
inline std::int64_t CodedIndex(const std::uint8_t* bgra) {
  return std::int64_t(bgra[0]) | std::int64_t(bgra[1]) << 8 | std::int64_t(bgra[2]) << 16;
}

// The frame index that pixel (0,0) of a sample's buffer codes, in its caps' format
// (BGRA or ARGB); -1 when it cannot be read.
inline std::int64_t CodedIndexOf(GstSample* sample) {
  const GstStructure* caps = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
  const std::string format = gst_structure_get_string(caps, "format");
  GstMapInfo map;
  if (!gst_buffer_map(gst_sample_get_buffer(sample), &map, GST_MAP_READ)) return -1;
  std::int64_t index = -1;
  if (format == "BGRA") index = CodedIndex(map.data);
  if (format == "ARGB") {
    const std::uint8_t bgra[4] = {map.data[3], map.data[2], map.data[1], map.data[0]};
    index = CodedIndex(bgra);
  }
  gst_buffer_unmap(gst_sample_get_buffer(sample), &map);
  return index;
}

// A pipeline from a gst-launch description with appsinks named "video" and "audio".
class Pipeline {
 public:
  explicit Pipeline(const std::string& description) {
    GError* error = nullptr;
    mPipeline = gst_parse_launch(description.c_str(), &error);
    if (error) {
      ADD_FAILURE() << description << ": " << error->message;
      g_error_free(error);
    }
  }
  ~Pipeline() {
    if (!mPipeline) return;
    gst_element_set_state(mPipeline, GST_STATE_NULL);
    gst_object_unref(mPipeline);
  }
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  GstElement* Get() const { return mPipeline; }
  GstAppSink* Sink(const char* name) const {
    GstElement* sink = gst_bin_get_by_name(GST_BIN(mPipeline), name);
    if (!sink) return nullptr;
    gst_object_unref(sink);  // the pipeline keeps it
    return GST_APP_SINK(sink);
  }
  // Goes to `state` and waits for it; false when the change fails.
  bool SetState(GstState state) {
    if (gst_element_set_state(mPipeline, state) == GST_STATE_CHANGE_FAILURE) return false;
    return gst_element_get_state(mPipeline, nullptr, nullptr, kWait) == GST_STATE_CHANGE_SUCCESS;
  }
  // The first error or EOS on the bus within the wait; null when neither came.
  GstMessage* WaitForEnd() const {
    GstBus* bus = gst_element_get_bus(mPipeline);
    GstMessage* message =
        gst_bus_timed_pop_filtered(bus, kWait, static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
    gst_object_unref(bus);
    return message;
  }
  // The text of the first error posted so far, or of one coming within the wait.
  std::string ErrorText() const {
    GstBus* bus = gst_element_get_bus(mPipeline);
    GstMessage* message = gst_bus_timed_pop_filtered(bus, kWait, GST_MESSAGE_ERROR);
    gst_object_unref(bus);
    if (!message) return "no error within 20 s";
    std::string text = MessageText(message);
    gst_message_unref(message);
    return text;
  }
  static std::string MessageText(GstMessage* message) {
    GError* error = nullptr;
    gchar* debug = nullptr;
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) gst_message_parse_error(message, &error, &debug);
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_WARNING) gst_message_parse_warning(message, &error, &debug);
    std::string text = error ? error->message : GST_MESSAGE_TYPE_NAME(message);
    if (debug) text += std::string(" (") + GST_MESSAGE_SRC_NAME(message) + ": " + debug + ")";
    if (error) g_error_free(error);
    g_free(debug);
    return text;
  }

 private:
  GstElement* mPipeline = nullptr;
};

// One sample pulled within the wait; null at EOS or when none came.
inline GstSample* Pull(GstAppSink* sink) { return gst_app_sink_try_pull_sample(sink, kWait); }

// A GStreamer tool ("gst-launch-1.0 -q ...") run under `timeout` with `env` before it,
// in this process's environment (the tests' registry and plug-in folders); under the
// sanitizers with their runtime preloaded.
inline hostrun::RunResult RunGstTool(const std::string& command, const std::string& env = "",
                                     int limitSeconds = 60) {
  std::string preload;
#ifdef VEYRA_ASAN_RUNTIME
  // The tools are not built with the sanitizers: the instrumented element needs their
  // runtime loaded first (with the C++ runtime, whose exceptions it intercepts), and the
  // programs' own leaks are GStreamer's, not ours.
  preload = std::string("LD_PRELOAD='") + VEYRA_ASAN_RUNTIME + " libstdc++.so.6' ASAN_OPTIONS=detect_leaks=0 ";
#endif
  return hostrun::RunShell("env " + preload + env + " timeout " + std::to_string(limitSeconds) + " " + command);
}

// Whether a GStreamer tool is installed (gstreamer1.0-tools, -plugins-base-apps).
inline bool HaveTool(const std::string& tool) {
  return std::system(("command -v " + tool + " > /dev/null 2>&1").c_str()) == 0;
}

class GstTest : public ::testing::Test {
 protected:
  // Writes a project file into the test's folder; answers its path (unquoted).
  std::string Write(const std::string& name, const std::string& text) {
    folder.Write(name, text);
    return (folder / name).string();
  }
  hostrun::TestFolder folder;
};

}  // namespace gsttest

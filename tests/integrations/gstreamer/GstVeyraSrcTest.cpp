// veyrasrc, the GStreamer element, as a GStreamer user runs it: frames through appsink
// carry their frame-index code and timestamps at a tick-exact and an NTSC rate, seeks
// in time and in frames deliver the frame asked for, sound matches the documented tones
// sample for sample across a seek, a failing server ends the pipeline with an error that
// names the result code, bad input is a clear error or a clean EOS, and the documented
// gst-launch-1.0 pipelines run.
#include <gst/app/gstappsink.h>
#include <gst/audio/audio.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "GstTestSupport.h"
#include "renderserver/ToneGenerator.h"

namespace {

using gsttest::CodedIndex;
using gsttest::kID;
using gsttest::kWait;
using gsttest::Pipeline;
using gsttest::Project;
using gsttest::Pull;
using gsttest::SilentProject;
using GstVeyraSrcTest = gsttest::GstTest;

// ---- Frames ----

struct RateCase {
  // The name becomes part of the test's name, where GoogleTest takes only letters, digits and
  // underscores.
  const char* name;
  const char* frameRate;  // as the project writes it
  gint numerator;         // as the caps state it
  gint denominator;
  // A part of a frame at the end counts as a whole one: 2 s at 30000/1001 is 59.94 frames, so 60
  // are expected.
  std::int64_t frames;    // in 2 s
};

// The fixture joins the test folder of GstTest with a rate parameter, so TEST_P here can both
// write project files and call GetParam().
class FrameRateTest : public GstVeyraSrcTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(FrameRateTest, EveryBufferCarriesItsFrameIndexTimestampAndDuration) {
  const RateCase& c = GetParam();
  // The rate goes in as a JSON string, with its own quotes, because 30000/1001 is no JSON number.
  // The project has sound as well, but only the video pad is linked below.
  const std::string project = Write("clip.splx", Project(std::string("\"") + c.frameRate + "\"", "2"));
  Pipeline pipeline("veyrasrc location=\"" + project + "\" name=s s.video ! appsink name=video sync=false");
  ASSERT_TRUE(pipeline.SetState(GST_STATE_PLAYING));
  GstAppSink* sink = pipeline.Sink("video");
  std::int64_t index = 0;
  for (GstSample* sample = Pull(sink); sample; sample = Pull(sink), ++index) {
    SCOPED_TRACE("frame " + std::to_string(index));
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    // The caps are read from the first sample only; the timestamps of all the later ones are then
    // checked against the same fraction.
    if (index == 0) {
      const GstStructure* caps = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
      gint n = 0;
      gint d = 0;
      ASSERT_TRUE(gst_structure_get_fraction(caps, "framerate", &n, &d));
      EXPECT_EQ(n, c.numerator);
      EXPECT_EQ(d, c.denominator);
      EXPECT_STREQ(gst_structure_get_string(caps, "format"), "BGRA");
    }
    // Each time is worked out from the index and rounded down, never summed from durations, so no
    // rounding error builds up. At 30000/1001, frame 1 starts at 33366666 ns, frame 2 at 66733333
    // and frame 3 at exactly 100100000.
    const GstClockTime pts = gst_util_uint64_scale(index, GST_SECOND * c.denominator, c.numerator);
    const GstClockTime next = gst_util_uint64_scale(index + 1, GST_SECOND * c.denominator, c.numerator);
    EXPECT_EQ(GST_BUFFER_PTS(buffer), pts);
    // The duration is the gap to the next start, so it varies by a nanosecond (33366666, then
    // 33366667) and buffers meet without gap or overlap.
    EXPECT_EQ(GST_BUFFER_DURATION(buffer), next - pts);
    EXPECT_EQ(GST_BUFFER_OFFSET(buffer), guint64(index));
    GstMapInfo map;
    ASSERT_TRUE(gst_buffer_map(buffer, &map, GST_MAP_READ));
    // 64 x 36 pixels of 4 bytes make 9216 bytes, so rows carry no padding and pixel (0,0) is at
    // the start of the map.
    EXPECT_EQ(map.size, 64u * 36u * 4u);
    EXPECT_EQ(CodedIndex(map.data), index);
    gst_buffer_unmap(buffer, &map);
    gst_sample_unref(sample);
  }
  EXPECT_EQ(index, c.frames);
  // Pull also gives null when its wait runs out, so the loop's end alone does not show that the
  // stream ended.
  EXPECT_TRUE(gst_app_sink_is_eos(sink)) << "the run ends with EOS";
}

// At 25 a frame lasts exactly 40 ms; at 30000/1001 most frames start between two nanoseconds,
// which puts the rounding to the test.
const RateCase kRates[] = {
    {"TickExact25", "25", 25, 1, 50},
    {"Ntsc2997", "30000/1001", 30000, 1001, 60},
};
INSTANTIATE_TEST_SUITE_P(Rates, FrameRateTest, ::testing::ValuesIn(kRates),
                         [](const auto& info) { return std::string(info.param.name); });

// The frame a paused pipeline shows after a seek.
std::int64_t FrameAfterSeek(Pipeline& pipeline, GstFormat format, gint64 position) {
  // The flush drops the frame shown before and lets a paused pipeline take a new one; the accurate
  // flag asks for the exact position. `position` is in the unit of `format`: nanoseconds for time,
  // a frame number for the default format.
  EXPECT_TRUE(gst_element_seek_simple(pipeline.Get(), format,
                                      static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                      position));
  // The flushed sink has to preroll again, so this wait must come before the pull for the frame to
  // be the one sought.
  EXPECT_EQ(gst_element_get_state(pipeline.Get(), nullptr, nullptr, kWait), GST_STATE_CHANGE_SUCCESS);
  // While paused, the sink holds its frame as the preroll, so it is taken with the preroll call
  // and not with Pull. The result is -1 when none comes.
  GstSample* sample = gst_app_sink_try_pull_preroll(pipeline.Sink("video"), kWait);
  if (!sample) return -1;
  GstMapInfo map;
  gst_buffer_map(gst_sample_get_buffer(sample), &map, GST_MAP_READ);
  const std::int64_t index = CodedIndex(map.data);
  gst_buffer_unmap(gst_sample_get_buffer(sample), &map);
  gst_sample_unref(sample);
  return index;
}

TEST_F(GstVeyraSrcTest, SeeksInTimeAndInFramesDeliverTheFrameThatHoldsThePosition) {
  const std::string project = Write("clip.splx", Project("\"30000/1001\"", "10"));
  Pipeline pipeline("veyrasrc location=\"" + project + "\" name=s s.video ! appsink name=video sync=false");
  ASSERT_TRUE(pipeline.SetState(GST_STATE_PAUSED));
  // The start of frame n in nanoseconds, rounded down. Frame 17 starts at 567233333, so the
  // nanosecond before it, 567233332, must still give frame 16.
  const auto frameStart = [](std::int64_t n) { return gst_util_uint64_scale(n, GST_SECOND * 1001, 30000); };
  // The seeks run in order on one pipeline, so "forward" and "backward" are relative to the row
  // before, and the last row sets the position checked at the end.
  const struct {
    const char* name;
    GstFormat format;
    gint64 position;
    std::int64_t frame;
  } seeks[] = {
      {"forward to a frame's first nanosecond", GST_FORMAT_TIME, gint64(frameStart(150)), 150},
      {"backward to a nanosecond before a frame", GST_FORMAT_TIME, gint64(frameStart(17) - 1), 16},
      {"forward into the middle of a frame", GST_FORMAT_TIME, gint64(frameStart(250) + 1000), 250},
      {"to the last frame", GST_FORMAT_TIME, gint64(frameStart(299)), 299},
      {"backward to the start", GST_FORMAT_TIME, 0, 0},
      {"by frame number", GST_FORMAT_DEFAULT, 123, 123},
      {"by frame number, backward", GST_FORMAT_DEFAULT, 7, 7},
  };
  for (const auto& seek : seeks) {
    SCOPED_TRACE(seek.name);
    EXPECT_EQ(FrameAfterSeek(pipeline, seek.format, seek.position), seek.frame);
  }
  gint64 duration = 0;
  ASSERT_TRUE(gst_element_query_duration(pipeline.Get(), GST_FORMAT_TIME, &duration));
  // 10 s at 30000/1001 is 299.7 frames, which makes 300, so the duration is that of 300 whole
  // frames: 10.01 s and not 10.
  EXPECT_EQ(duration, gint64(frameStart(300)));
  gint64 position = 0;
  ASSERT_TRUE(gst_element_query_position(pipeline.Get(), GST_FORMAT_TIME, &position));
  EXPECT_EQ(position, gint64(frameStart(7))) << "the frame the last seek delivered";
}

TEST_F(GstVeyraSrcTest, FramesKeepTheirIndexWithManyInFlightAndOneAtATime) {
  const std::string project = Write("clip.splx", Project("24", "1"));
  // With 1 no two frames overlap; with 16 many are under way at once and must still leave in
  // order, so the index is compared frame by frame.
  for (const int inFlight : {1, 16}) {
    SCOPED_TRACE(std::to_string(inFlight) + " in flight");
    Pipeline pipeline("veyrasrc location=\"" + project + "\" frames-in-flight=" + std::to_string(inFlight) +
                      " name=s s.video ! appsink name=video sync=false");
    ASSERT_TRUE(pipeline.SetState(GST_STATE_PLAYING));
    std::int64_t index = 0;
    for (GstSample* sample = Pull(pipeline.Sink("video")); sample; sample = Pull(pipeline.Sink("video")), ++index) {
      GstMapInfo map;
      gst_buffer_map(gst_sample_get_buffer(sample), &map, GST_MAP_READ);
      EXPECT_EQ(CodedIndex(map.data), index);
      gst_buffer_unmap(gst_sample_get_buffer(sample), &map);
      gst_sample_unref(sample);
    }
    EXPECT_EQ(index, 24);
  }
}

// ---- Sound ----

// Checks every sample of the buffers pulled until `frames` sample frames were seen.
void ExpectTonesFrom(GstAppSink* sink, std::int64_t first, std::int64_t frames) {
  // `next` is the number of the sample frame expected next, counted from the start of the clip.
  // Buffers are checked whole, so the check may run somewhat past `frames`. The function returns
  // void because the ASSERT macros need it.
  std::int64_t next = first;
  while (next < first + frames) {
    GstSample* sample = Pull(sink);
    ASSERT_NE(sample, nullptr) << "sound ended at sample " << next;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    EXPECT_EQ(GST_BUFFER_OFFSET(buffer), guint64(next));
    // The time comes from the sample number alone: sample 480 is at 10 ms.
    EXPECT_EQ(GST_BUFFER_PTS(buffer), gst_util_uint64_scale(next, GST_SECOND, 48000));
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_READ);
    const auto* samples = reinterpret_cast<const float*>(map.data);
    // One sample frame is two 4-byte floats, left and right in turn, so 8192 bytes hold 1024 of
    // them.
    const std::size_t count = map.size / (2 * sizeof(float));
    // The floats must be equal to the last bit, not merely close. Channel 0 is 440 and channel 1
    // is 660, the tones that Project writes; a change there has to be made here too.
    for (std::size_t i = 0; i < count; ++i)
      for (int c = 0; c < 2; ++c)
        ASSERT_EQ(samples[i * 2 + c], veyra::renderserver::ToneSample(c ? 660 : 440, 0.25, next + i, 48000.0))
            << "channel " << c << " sample " << next + i;
    gst_buffer_unmap(buffer, &map);
    gst_sample_unref(sample);
    next += std::int64_t(count);
  }
}

TEST_F(GstVeyraSrcTest, SoundIsTheDocumentedTonesSampleForSampleAcrossASeek) {
  const std::string project = Write("clip.splx", Project("25", "4"));
  Pipeline pipeline("veyrasrc location=\"" + project +
                    "\" name=s s.video ! fakesink sync=false s.audio ! appsink name=audio sync=false");
  // Both branches need a sink: the pipeline reaches PAUSED only when each sink has its first
  // buffer.
  ASSERT_TRUE(pipeline.SetState(GST_STATE_PAUSED));
  GstAppSink* sink = pipeline.Sink("audio");
  // Taking the preroll does not use it up: appsink gives the same buffer again as the first sample
  // once playing, so the check below can start at sample 0.
  GstSample* preroll = gst_app_sink_try_pull_preroll(sink, kWait);
  ASSERT_NE(preroll, nullptr);
  const GstStructure* caps = gst_caps_get_structure(gst_sample_get_caps(preroll), 0);
  gint rate = 0;
  gint channels = 0;
  guint64 mask = 0;
  gst_structure_get_int(caps, "rate", &rate);
  gst_structure_get_int(caps, "channels", &channels);
  gst_structure_get(caps, "channel-mask", GST_TYPE_BITMASK, &mask, nullptr);
  // The format is 32-bit float in the machine's own byte order, which ExpectTonesFrom relies on
  // when it reads the map as floats.
  EXPECT_STREQ(gst_structure_get_string(caps, "format"), GST_AUDIO_NE(F32));
  EXPECT_EQ(rate, 48000);
  EXPECT_EQ(channels, 2);
  EXPECT_EQ(mask, 0x3u) << "front left and right";
  gst_sample_unref(preroll);
  ASSERT_TRUE(pipeline.SetState(GST_STATE_PLAYING));
  ExpectTonesFrom(sink, 0, 10000);

  // 1.2345 s falls in sample 59256 (1.2345 x 48000 = 59256).
  ASSERT_TRUE(gst_element_seek_simple(pipeline.Get(), GST_FORMAT_TIME,
                                      static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                      gint64(1234500000)));
  // The flush also empties the appsink's queue, so the first buffer pulled is from after the seek
  // and must start at exactly this sample. The 20000 samples end at 79256, well inside the clip's
  // 192000.
  ExpectTonesFrom(sink, 59256, 20000);
}

// ---- Failures and bad input ----

TEST_F(GstVeyraSrcTest, AServerThatFailsEndsThePipelineWithAnErrorNamingTheCodeNotWithEos) {
  // `faults` goes into the project as JSON and names the call that fails. The two sound cases link
  // both pads, the frames case only the video pad.
  const struct {
    const char* name;
    const char* faults;
    const char* pads;
  } cases[] = {
      {"frames", R"({"RenderVideo": {"status": -1, "skip": 3}})", "s.video ! fakesink sync=false"},
      {"sound", R"({"RenderAudio": {"status": -1, "skip": 2}})",
       "s.video ! fakesink sync=false s.audio ! fakesink sync=false"},
      {"no audio renderer", R"({"GetAudioRenderer": {"status": -1}})",
       "s.video ! fakesink sync=false s.audio ! fakesink sync=false"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string project = Write("failing.splx", Project("25", "4", c.faults));
    Pipeline pipeline("veyrasrc location=\"" + project + "\" name=s " + c.pads);
    // The result is not checked, as the failure may come during the state change or later; either
    // way WaitForEnd finds its message on the bus.
    gst_element_set_state(pipeline.Get(), GST_STATE_PLAYING);
    GstMessage* end = pipeline.WaitForEnd();
    ASSERT_NE(end, nullptr) << "neither error nor EOS within 20 s";
    // WaitForEnd returns whichever of error and EOS comes first, so a stream that ended early as
    // if complete fails here.
    EXPECT_EQ(GST_MESSAGE_TYPE(end), GST_MESSAGE_ERROR);
    EXPECT_NE(Pipeline::MessageText(end).find("error 0xa00f0001: "), std::string::npos) << Pipeline::MessageText(end);
    gst_message_unref(end);
  }
}

TEST_F(GstVeyraSrcTest, BadInputIsAClearErrorBeforeAnythingPlays) {
  const std::string project = Write("clip.splx", Project("25", "1"));
  // `message` is only a part of the expected text: for the coded errors it is the code with its
  // colon, so the words after it may change freely.
  const struct {
    const char* name;
    std::string properties;
    const char* message;
  } cases[] = {
      {"no location", "", "set the location property"},
      {"a missing file", "location=\"" + (folder / "none.splx").string() + "\"", "error 0xa00f0003: "},
      {"an unknown source", "location=\"" + project + "\" source=Nobody", "error 0xa00703e9: "},
      {"a file of no known kind", "location=\"" + Write("notes.txt", "hello") + "\"", "error 0xa00f0001: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pipeline pipeline("veyrasrc " + c.properties + " ! fakesink");
    // The change to PAUSED must fail at once, not later from a streaming thread. The error is
    // already posted by then, and ErrorText picks it up.
    EXPECT_EQ(gst_element_set_state(pipeline.Get(), GST_STATE_PAUSED), GST_STATE_CHANGE_FAILURE);
    EXPECT_NE(pipeline.ErrorText().find(c.message), std::string::npos);
  }
}

// A pad-added handler that links the video pad without checking caps, as an
// application that links first and negotiates later does.
void LinkVideoUnchecked(GstElement*, GstPad* pad, gpointer sinkPad) {
  // The view compares the name's characters, where a bare == would compare pointers. Other pads
  // are left unlinked.
  if (std::string_view(GST_PAD_NAME(pad)) == "video")
    gst_pad_link_full(pad, static_cast<GstPad*>(sinkPad), GST_PAD_LINK_CHECK_NOTHING);
}

TEST_F(GstVeyraSrcTest, CapsDownstreamRefusesAreANegotiationError) {
  const std::string project = Write("clip.splx", SilentProject("25", "1"));
  // gst-launch-1.0 links nothing that cannot take the caps (a "not-linked" stream
  // error); linked regardless, the refusal comes from the element's negotiation.
  Pipeline pipeline("veyrasrc name=s location=\"" + project + "\" capsfilter name=f caps=video/x-raw,format=I420 ! fakesink");
  GstElement* filter = gst_bin_get_by_name(GST_BIN(pipeline.Get()), "f");
  GstPad* sinkPad = gst_element_get_static_pad(filter, "sink");
  GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline.Get()), "s");
  // The description has no "!" between source and filter, so this handler makes the only link
  // between them. It is connected before the state change so that no pad appears unseen. The
  // signal takes no reference to sinkPad, so the test keeps its own.
  g_signal_connect(source, "pad-added", G_CALLBACK(LinkVideoUnchecked), sinkPad);
  gst_element_set_state(pipeline.Get(), GST_STATE_PLAYING);
  const std::string text = pipeline.ErrorText();
  EXPECT_NE(text.find("Downstream takes no BGRA frames of 64 x 36 of \"Clip\"."), std::string::npos) << text;
  // The pipeline is stopped before the references go, so the handler cannot run with a released
  // pad.
  gst_element_set_state(pipeline.Get(), GST_STATE_NULL);
  gst_object_unref(source);
  gst_object_unref(sinkPad);
  gst_object_unref(filter);
}

TEST_F(GstVeyraSrcTest, ASeekPastTheEndIsACleanEos) {
  const std::string project = Write("clip.splx", Project("25", "1"));
  Pipeline pipeline("veyrasrc location=\"" + project + "\" name=s s.video ! appsink name=video sync=false");
  ASSERT_TRUE(pipeline.SetState(GST_STATE_PAUSED));
  // The target is 5 s in a clip of 1 s. The seek itself must be accepted; the end shows only in
  // what follows it.
  ASSERT_TRUE(gst_element_seek_simple(pipeline.Get(), GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH, gint64(5 * GST_SECOND)));
  // A sink posts its EOS message only in PLAYING, so waiting for it while paused would run into
  // the time limit.
  gst_element_set_state(pipeline.Get(), GST_STATE_PLAYING);
  GstMessage* end = pipeline.WaitForEnd();
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(GST_MESSAGE_TYPE(end), GST_MESSAGE_EOS) << Pipeline::MessageText(end);
  gst_message_unref(end);
}

TEST_F(GstVeyraSrcTest, SoundTheHostKindCannotUseIsAWarningAndNoAudioPad) {
  std::string labels;
  // Builds "200, 201, ..., 231": 32 channel labels, with a comma before each but the first.
  for (int c = 0; c < 32; ++c) labels += (c ? ", " : "") + std::to_string(200 + c);
  const std::string project = Write(
      "layers.splx", std::string("{\"application\": \"Splica\", \"sources\": [{\"id\": \"") + kID +
                         "\", \"name\": \"Layers\", \"duration\": 1, \"frameRate\": 25, \"frame\": {\"x\": 0, "
                         "\"y\": 0, \"width\": 64, \"height\": 36}, \"audio\": {\"channels\": [" +
                         labels + "]}}]}\n");
  Pipeline pipeline("veyrasrc location=\"" + project + "\" host-kind=5 name=s s.video ! fakesink sync=false");
  ASSERT_TRUE(pipeline.SetState(GST_STATE_PLAYING));
  GstBus* bus = gst_element_get_bus(pipeline.Get());
  // The filtered wait throws away the other messages it passes, so the warning is asked for before
  // the EOS. In the other order the wait for EOS would drop it.
  GstMessage* warning = gst_bus_timed_pop_filtered(bus, kWait, GST_MESSAGE_WARNING);
  gst_object_unref(bus);
  ASSERT_NE(warning, nullptr);
  EXPECT_NE(Pipeline::MessageText(warning).find("host kind 5 gives it as silence"), std::string::npos)
      << Pipeline::MessageText(warning);
  gst_message_unref(warning);
  GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline.Get()), "s");
  // The pad is looked up only after the warning has come, by which time the element has decided
  // about sound. Null is the result wanted here.
  GstPad* audio = gst_element_get_static_pad(source, "audio");
  EXPECT_EQ(audio, nullptr);
  if (audio) gst_object_unref(audio);
  gst_object_unref(source);
  // Leaving the sound out must not stop the video: the stream still runs to a normal end.
  GstMessage* end = pipeline.WaitForEnd();
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(GST_MESSAGE_TYPE(end), GST_MESSAGE_EOS);
  gst_message_unref(end);
}

TEST_F(GstVeyraSrcTest, AMemberTheServerDoesNotKnowIsAWarningNamingTheNearestOne) {
  // "framerate" is spelled without its capital R on purpose. The member is only warned about, so
  // the clip must still reach PAUSED.
  const std::string project = Write("typo.splx", std::string("{\"application\": \"Splica\", \"sources\": [{\"id\": \"") +
                                                     kID + "\", \"name\": \"Clip\", \"duration\": 1, \"framerate\": 60}]}\n");
  Pipeline pipeline("veyrasrc location=\"" + project + "\" ! fakesink sync=false");
  ASSERT_TRUE(pipeline.SetState(GST_STATE_PAUSED));
  GstBus* bus = gst_element_get_bus(pipeline.Get());
  GstMessage* warning = gst_bus_timed_pop_filtered(bus, kWait, GST_MESSAGE_WARNING);
  gst_object_unref(bus);
  ASSERT_NE(warning, nullptr);
  // The message gives the place in the project as a path, with sources counted from 0.
  EXPECT_NE(Pipeline::MessageText(warning).find("sources[0].framerate: unknown member; did you mean frameRate?"),
            std::string::npos)
      << Pipeline::MessageText(warning);
  gst_message_unref(warning);
}

TEST_F(GstVeyraSrcTest, APipelineTornDownMidRenderStopsAndLeavesNothingRunning) {
  // 600 s at 25 make 15000 frames, each delayed, so the clip is nowhere near its end when it is
  // stopped and the teardown meets work under way.
  const std::string project = Write("clip.splx", Project("25", "600", R"({"RenderVideo": {"delayMs": 20}})"));
  for (int round = 0; round < 3; ++round) {
    Pipeline pipeline("veyrasrc location=\"" + project +
                      "\" name=s s.video ! fakesink sync=false s.audio ! fakesink sync=false");
    ASSERT_TRUE(pipeline.SetState(GST_STATE_PLAYING));
    // The argument is in microseconds, so this is 100 ms, time enough for rendering to be going
    // on.
    g_usleep(100 * 1000);
    // Pipeline's destructor stops the pipeline too, but drops the result; here the change to NULL
    // must report success. A stop that hangs would hold the test at this call.
    EXPECT_EQ(gst_element_set_state(pipeline.Get(), GST_STATE_NULL), GST_STATE_CHANGE_SUCCESS);
  }
}

// ---- The documented pipelines, as gst-launch-1.0 runs them ----

TEST_F(GstVeyraSrcTest, TheDocumentedPipelinesRunInGstLaunch) {
  if (!gsttest::HaveTool("gst-launch-1.0")) GTEST_SKIP() << "gst-launch-1.0 is not installed";
  const std::string project = Write("clip.splx", Project("25", "2"));
  // multifilesink fills in %06d itself, counting from 0, so the last of 50 frames is
  // frame-000049.png.
  const std::string frames = (folder / "frame-%06d.png").string();
  // The commands go through a shell, hence the single quotes around paths. In the Matroska case
  // each branch has a queue of its own, because the muxer waits for both streams and one branch
  // must not block the other. An empty `output` means that no file is expected.
  const struct {
    const char* name;
    std::string pipeline;
    std::string output;  // a file it must write
  } cases[] = {
      {"check frames", "veyrasrc location='" + project +
                           "' ! identity check-imperfect-timestamp=true check-imperfect-offset=true ! fakesink", ""},
      {"write PNGs", "veyrasrc location='" + project + "' ! videoconvert ! pngenc ! multifilesink location='" + frames +
                         "'",
       (folder / "frame-000049.png").string()},
      {"encode to Matroska", "veyrasrc location='" + project + "' name=s s.video ! videoconvert ! jpegenc ! queue ! "
                             "matroskamux name=m ! filesink location='" + (folder / "clip.mkv").string() +
                             "' s.audio ! audioconvert ! queue ! m.",
       (folder / "clip.mkv").string()},
      {"sound to WAV", "veyrasrc location='" + project + "' name=s s.audio ! audioconvert ! wavenc ! filesink location='" +
                           (folder / "clip.wav").string() + "'",
       (folder / "clip.wav").string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The tool inherits this process's registry and plug-in folders, so a pipeline added here may
    // use only elements whose plug-ins GstEnvironment.cpp links.
    const hostrun::RunResult run = gsttest::RunGstTool("gst-launch-1.0 -q " + c.pipeline);
    EXPECT_EQ(run.status, 0) << run.err;
    if (!c.output.empty()) {
      EXPECT_TRUE(std::filesystem::exists(c.output)) << c.output;
    }
  }
}

}  // namespace

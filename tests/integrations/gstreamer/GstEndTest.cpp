// veyrasrc when the stream ends early or is asked for what the clip lacks: downstream
// ending a pad (fakesink num-buffers, identity eos-after) ends that pad at once with
// EOS, and the pipeline ends once every linked pad has; with the frame cache off, the
// frames rendered ahead are each rendered once however many are in flight; an audio
// pad asked for on a silent clip is an error saying so, not a hang or "not-linked".
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <string>

#include "GstTestSupport.h"

namespace {

using gsttest::GstTest;
using gsttest::Pipeline;
using gsttest::Pull;
using gsttest::RunGstTool;

using GstEndTest = GstTest;

TEST_F(GstEndTest, DownstreamEndingThePadEndsGstLaunchAtOnce) {
  if (!gsttest::HaveTool("gst-launch-1.0")) GTEST_SKIP() << "gst-launch-1.0 is not installed";
  // Long clips: a run that waits for the clip's end instead does not end within the limit.
  const std::string project = Write("clip.splx", gsttest::Project("25", "3600"));
  const std::string silent = Write("silent.splx", gsttest::SilentProject("25", "3600"));
  const struct {
    const char* name;
    std::string pipeline;
  } cases[] = {
      {"fakesink num-buffers", "veyrasrc location='" + silent + "' ! fakesink num-buffers=2"},
      {"identity eos-after", "veyrasrc location='" + silent + "' ! identity eos-after=3 ! fakesink"},
      {"both pads end early", "veyrasrc location='" + project + "' name=s s.video ! fakesink num-buffers=2 "
                              "s.audio ! identity eos-after=5 ! fakesink"},
      {"one frame in flight", "veyrasrc location='" + silent + "' frames-in-flight=1 ! fakesink num-buffers=1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const hostrun::RunResult run = RunGstTool("gst-launch-1.0 -q " + c.pipeline, "", 20);
    EXPECT_EQ(run.status, 0) << (run.status == 124 ? "still running after 20 s\n" : "") << run.err;
  }
}

// The buffers pulled until EOS.
std::int64_t CountUntilEos(GstAppSink* sink) {
  std::int64_t count = 0;
  for (GstSample* sample = Pull(sink); sample; sample = Pull(sink), ++count) gst_sample_unref(sample);
  return count;
}

TEST_F(GstEndTest, APadEndedDownstreamLetsTheOtherPlayToItsEndBeforeThePipelineEnds) {
  const std::string project = Write("clip.splx", gsttest::Project("25", "2"));
  Pipeline pipeline("veyrasrc location=\"" + project +
                    "\" name=s s.video ! identity eos-after=3 ! appsink name=video sync=false "
                    "s.audio ! appsink name=audio sync=false");
  ASSERT_TRUE(pipeline.SetState(GST_STATE_PLAYING));
  // identity answers EOS for its third buffer instead of passing it on.
  EXPECT_EQ(CountUntilEos(pipeline.Sink("video")), 2);
  EXPECT_TRUE(gst_app_sink_is_eos(pipeline.Sink("video")));
  std::int64_t samples = 0;
  for (GstSample* sample = Pull(pipeline.Sink("audio")); sample; sample = Pull(pipeline.Sink("audio"))) {
    samples += std::int64_t(gst_buffer_get_size(gst_sample_get_buffer(sample)) / (2 * sizeof(float)));
    gst_sample_unref(sample);
  }
  EXPECT_EQ(samples, 2 * 48000) << "the sound plays to the clip's end";
  GstMessage* end = pipeline.WaitForEnd();
  ASSERT_NE(end, nullptr) << "neither EOS nor an error within 20 s";
  EXPECT_EQ(GST_MESSAGE_TYPE(end), GST_MESSAGE_EOS) << Pipeline::MessageText(end);
  gst_message_unref(end);
}

// gst-launch-1.0 -e on ctrl-C, and applications that finish a recording, send EOS to
// the pipeline, which hands it to its sources: each pad ends at once, so that a muxer
// downstream can write a whole file, rather than when the clip ends.
TEST_F(GstEndTest, AnEosSentToThePipelineEndsEveryPadAtOnce) {
  const std::string project = Write("clip.splx", gsttest::Project("25", "3600"));
  const struct {
    const char* name;
    std::string pads;
  } cases[] = {
      {"video and audio", "s.video ! appsink name=video wait-on-eos=false s.audio ! appsink name=audio wait-on-eos=false"},
      {"video only", "s.video ! appsink name=video wait-on-eos=false"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Synchronised sinks play the hour-long clip in real time: only the EOS can end it.
    Pipeline pipeline("veyrasrc location=\"" + project + "\" name=s " + c.pads);
    ASSERT_TRUE(pipeline.SetState(GST_STATE_PLAYING));
    GstSample* first = Pull(pipeline.Sink("video"));
    ASSERT_NE(first, nullptr);
    gst_sample_unref(first);
    EXPECT_TRUE(gst_element_send_event(pipeline.Get(), gst_event_new_eos()));
    GstMessage* end = pipeline.WaitForEnd();
    ASSERT_NE(end, nullptr) << "neither EOS nor an error within 20 s of the EOS";
    EXPECT_EQ(GST_MESSAGE_TYPE(end), GST_MESSAGE_EOS) << Pipeline::MessageText(end);
    gst_message_unref(end);
  }
}

// "Rendering frame" trace lines of a run of the whole clip with the frame cache off.
int RendersWithTheCacheOff(const std::string& project, unsigned inFlight, std::string& err) {
  const hostrun::RunResult run =
      RunGstTool("gst-launch-1.0 -q veyrasrc location='" + project + "' frames-in-flight=" + std::to_string(inFlight) +
                     " ! fakesink",
                 "VEYRA_FRAME_CACHE_MB=0 VEYRA_TRACE=VeyraMedia:10 VEYRA_TRACE_STDERR=1", 30);
  err = run.err;
  if (run.status != 0) return -1;
  int renders = 0;
  for (std::size_t at = run.err.find("Rendering frame"); at != std::string::npos;
       at = run.err.find("Rendering frame", at + 1))
    ++renders;
  return renders;
}

TEST_F(GstEndTest, WithTheFrameCacheOffEachFrameIsRenderedOnceWhateverIsInFlight) {
  if (!gsttest::HaveTool("gst-launch-1.0")) GTEST_SKIP() << "gst-launch-1.0 is not installed";
  const std::string project = Write("clip.splx", gsttest::SilentProject("25", "2"));
  for (const unsigned inFlight : {1u, 4u, 16u}) {
    SCOPED_TRACE(std::to_string(inFlight) + " in flight");
    std::string err;
    EXPECT_EQ(RendersWithTheCacheOff(project, inFlight, err), 50) << err.substr(0, 2000);
  }
}

TEST_F(GstEndTest, AnAudioPadLinkedOnASilentClipIsAnErrorSayingSo) {
  if (!gsttest::HaveTool("gst-launch-1.0")) GTEST_SKIP() << "gst-launch-1.0 is not installed";
  const std::string silent = Write("silent.splx", gsttest::SilentProject("25", "3600"));
  const char* const message = "The linked clip \"Clip\" has no sound, so veyrasrc has no audio pad: link its video only.";
  const struct {
    const char* name;
    const char* pads;
  } cases[] = {
      {"audio only", "s.audio ! fakesink"},
      {"video and audio", "s.video ! fakesink s.audio ! fakesink"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const hostrun::RunResult run =
        RunGstTool("gst-launch-1.0 veyrasrc location='" + silent + "' name=s " + c.pads, "", 20);
    // The state change fails: gst-launch-1.0 says so and exits with 255.
    EXPECT_EQ(run.status, 255) << (run.status == 124 ? "still running after 20 s\n" : "") << run.err;
    EXPECT_NE((run.out + run.err).find(message), std::string::npos) << run.out << run.err;

    Pipeline pipeline("veyrasrc location=\"" + silent + "\" name=s " + c.pads);
    EXPECT_EQ(gst_element_set_state(pipeline.Get(), GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    EXPECT_NE(pipeline.ErrorText().find(message), std::string::npos);
  }
}

}  // namespace

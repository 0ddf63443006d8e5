// veyrasrc hands GStreamer the render server's shared memory itself: a buffer's pixels
// lie in the link block the frame was rendered into (read-only; a writer gets its own
// copy), with the frame's strides in a GstVideoMeta where downstream reads one; held
// buffers keep their blocks (200 held, 200 blocks); past max-lent-frames frames are
// copied, which the debug log says, and wrapped again once the held ones go; and a
// wrapped buffer still holds its frame after the render server died, while the
// pipeline ends with an error that names the broken link.
#include <gst/gst.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <fstream>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "GstTestSupport.h"
#include "ProcessResources.h"
#include "ScratchFolder.h"
#include "ServerProcess.h"

namespace {

using gsttest::Pipeline;
using gsttest::Pull;
using processresources::kLinkBlockMapping;
using processresources::Mapping;
using processresources::MappingAt;

using GstZeroCopyTest = gsttest::GstTest;

// The mapping that holds the pixels of a sample's buffer.
Mapping MappingOfPixels(GstSample* sample) {
  GstMapInfo map;
  if (!gst_buffer_map(gst_sample_get_buffer(sample), &map, GST_MAP_READ)) return {};
  const Mapping mapping = MappingAt(map.data);
  gst_buffer_unmap(gst_sample_get_buffer(sample), &map);
  return mapping;
}

bool InLinkBlock(const Mapping& mapping) { return mapping.path.rfind(kLinkBlockMapping, 0) == 0; }

// Samples held by the test, let go together.
class HeldSamples {
 public:
  ~HeldSamples() { Clear(); }
  void Add(GstSample* sample) { mSamples.push_back(sample); }
  GstSample* operator[](std::size_t i) const { return mSamples[i]; }
  std::size_t Size() const { return mSamples.size(); }
  void Clear() {
    for (GstSample* sample : mSamples) gst_sample_unref(sample);
    mSamples.clear();
  }

 private:
  std::vector<GstSample*> mSamples;
};

TEST_F(GstZeroCopyTest, ABufferIsTheFramesSharedMemoryReadOnlyAndAWriterGetsACopy) {
  const std::string project = Write("clip.splx", gsttest::SilentProject("25", "1"));
  Pipeline pipeline("veyrasrc location=\"" + project + "\" ! appsink name=video sync=false");
  ASSERT_TRUE(pipeline.SetState(GST_STATE_PLAYING));
  GstSample* sample = Pull(pipeline.Sink("video"));
  ASSERT_NE(sample, nullptr);
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  EXPECT_TRUE(InLinkBlock(MappingOfPixels(sample))) << "pixels in " << MappingOfPixels(sample).path;
  ASSERT_EQ(gst_buffer_n_memory(buffer), 1u);
  EXPECT_TRUE(GST_MEMORY_IS_READONLY(gst_buffer_peek_memory(buffer, 0)));

  GstBuffer* written = gst_buffer_make_writable(gst_buffer_ref(buffer));
  GstMapInfo map;
  ASSERT_TRUE(gst_buffer_map(written, &map, GST_MAP_WRITE));
  EXPECT_FALSE(InLinkBlock(MappingAt(map.data))) << "a writer writes into a copy";
  map.data[0] = 0xEE;
  gst_buffer_unmap(written, &map);
  gst_buffer_unref(written);
  EXPECT_EQ(gsttest::CodedIndexOf(sample), 0) << "the frame itself is unchanged";
  gst_sample_unref(sample);
}

// The GstVideoMeta of the buffers veyrasrc pushes, seen on its pad.
struct SeenMeta {
  std::mutex mutex;
  int buffers = 0;
  int withMeta = 0;
  int stride = 0;
};

GstPadProbeReturn SeeMeta(GstPad*, GstPadProbeInfo* info, gpointer data) {
  auto* seen = static_cast<SeenMeta*>(data);
  const GstVideoMeta* meta = gst_buffer_get_video_meta(GST_PAD_PROBE_INFO_BUFFER(info));
  const std::lock_guard lock(seen->mutex);
  ++seen->buffers;
  if (meta) {
    ++seen->withMeta;
    seen->stride = meta->stride[0];
  }
  return GST_PAD_PROBE_OK;
}

void WatchVideoPad(GstElement*, GstPad* pad, gpointer seen) {
  if (std::string_view(GST_PAD_NAME(pad)) == "video")
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, SeeMeta, seen, nullptr);
}

TEST_F(GstZeroCopyTest, BuffersCarryTheFramesStridesInAVideoMetaWhereDownstreamReadsOne) {
  const std::string project = Write("clip.splx", gsttest::SilentProject("25", "1"));
  const struct {
    const char* name;
    const char* downstream;
    bool meta;
  } cases[] = {
      {"a converter that reads strides", "videoconvert ! video/x-raw,format=RGBA ! fakesink", true},
      {"a sink that reads none", "fakesink", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pipeline pipeline("veyrasrc name=s location=\"" + project + "\" ! " + c.downstream);
    SeenMeta seen;
    GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline.Get()), "s");
    g_signal_connect(source, "pad-added", G_CALLBACK(WatchVideoPad), &seen);
    gst_object_unref(source);
    ASSERT_TRUE(pipeline.SetState(GST_STATE_PLAYING));
    GstMessage* end = pipeline.WaitForEnd();
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(GST_MESSAGE_TYPE(end), GST_MESSAGE_EOS) << Pipeline::MessageText(end);
    gst_message_unref(end);
    ASSERT_TRUE(pipeline.SetState(GST_STATE_NULL));
    EXPECT_EQ(seen.buffers, 25);
    EXPECT_EQ(seen.withMeta, c.meta ? 25 : 0);
    if (c.meta) {
      EXPECT_EQ(seen.stride, 64 * 4);
    }
  }
}

TEST_F(GstZeroCopyTest, HeldBuffersKeepTheirBlocks) {
  const std::string project = Write("clip.splx", gsttest::SilentProject("25", "10"));
  Pipeline pipeline("veyrasrc location=\"" + project + "\" ! queue max-size-buffers=0 max-size-bytes=0 "
                    "max-size-time=0 ! appsink name=video sync=false");
  ASSERT_TRUE(pipeline.SetState(GST_STATE_PLAYING));
  HeldSamples held;
  std::set<std::pair<std::string, std::uint64_t>> blocks;
  for (int index = 0; index < 200; ++index) {
    GstSample* sample = Pull(pipeline.Sink("video"));
    ASSERT_NE(sample, nullptr) << "frame " << index;
    held.Add(sample);
    const Mapping mapping = MappingOfPixels(sample);
    EXPECT_TRUE(InLinkBlock(mapping)) << "frame " << index << " in " << mapping.path;
    EXPECT_EQ(gsttest::CodedIndexOf(sample), index);
    blocks.emplace(mapping.device, mapping.inode);
  }
  EXPECT_EQ(blocks.size(), 200u) << "each held buffer has a block of its own";
}

// The lines veyrasrc writes to its debug log at INFO and below while this lives.
class VeyraSrcLog {
 public:
  VeyraSrcLog() {
    gst_debug_set_threshold_for_name("veyrasrc", GST_LEVEL_INFO);
    gst_debug_add_log_function(&VeyraSrcLog::Hear, this, nullptr);
  }
  ~VeyraSrcLog() {
    gst_debug_remove_log_function_by_data(this);
    gst_debug_set_threshold_for_name("veyrasrc", GST_LEVEL_NONE);
  }
  VeyraSrcLog(const VeyraSrcLog&) = delete;
  VeyraSrcLog& operator=(const VeyraSrcLog&) = delete;

  std::string Text() {
    const std::lock_guard lock(mMutex);
    return mText;
  }

 private:
  static void Hear(GstDebugCategory* category, GstDebugLevel level, const gchar*, const gchar*, gint, GObject*,
                   GstDebugMessage* message, gpointer self) {
    if (level > GST_LEVEL_INFO || std::string_view(gst_debug_category_get_name(category)) != "veyrasrc") return;
    auto* log = static_cast<VeyraSrcLog*>(self);
    const std::lock_guard lock(log->mMutex);
    log->mText += gst_debug_message_get(message);
    log->mText += '\n';
  }

  std::mutex mMutex;
  std::string mText;
};

TEST_F(GstZeroCopyTest, PastMaxLentFramesFramesAreCopiedAndWrappedAgainOnceLetGo) {
  const std::string project = Write("clip.splx", gsttest::SilentProject("25", "10"));
  VeyraSrcLog log;
  Pipeline pipeline("veyrasrc location=\"" + project + "\" max-lent-frames=5 ! appsink name=video sync=false "
                    "max-buffers=2");
  ASSERT_TRUE(pipeline.SetState(GST_STATE_PLAYING));
  HeldSamples held;
  for (int index = 0; index < 8; ++index) {
    GstSample* sample = Pull(pipeline.Sink("video"));
    ASSERT_NE(sample, nullptr) << "frame " << index;
    held.Add(sample);
    EXPECT_EQ(InLinkBlock(MappingOfPixels(sample)), index < 5) << "frame " << index;
    EXPECT_EQ(gsttest::CodedIndexOf(sample), index);
  }
  EXPECT_NE(log.Text().find("copying frames instead of wrapping them from frame 5: max-lent-frames"),
            std::string::npos)
      << log.Text();
  held.Clear();
  // The frames made while those were held are copies; the next ones are wrapped.
  bool wrappedAgain = false;
  for (int index = 8; index < 16 && !wrappedAgain; ++index) {
    GstSample* sample = Pull(pipeline.Sink("video"));
    ASSERT_NE(sample, nullptr) << "frame " << index;
    EXPECT_EQ(gsttest::CodedIndexOf(sample), index);
    wrappedAgain = InLinkBlock(MappingOfPixels(sample));
    gst_sample_unref(sample);
  }
  EXPECT_TRUE(wrappedAgain) << "no frame was wrapped again";
  EXPECT_NE(log.Text().find("wrapping frames again from frame"), std::string::npos) << log.Text();
}

TEST_F(GstZeroCopyTest, AWrappedBufferOutlivesTheRenderServerAndTheBrokenLinkIsNamed) {
  // Over the socket link to a render server of the test's own, whichever link the run has.
  // The socket in a short private folder of its own, removed also when the test fails.
  const scratch::ScratchFolder socketFolder("gst-death");
  const std::string socketPath = (socketFolder / "s").string();
  serverprocess::ServerProcess server(socketPath);
  ASSERT_TRUE(server.Ready()) << "the render server did not start";
  ::setenv("VEYRA_LINK", ("socket:" + socketPath).c_str(), 1);

  const std::string project = Write("clip.splx", gsttest::SilentProject("25", "60"));
  Pipeline pipeline("veyrasrc location=\"" + project + "\" ! appsink name=video sync=false max-buffers=1");
  ASSERT_TRUE(pipeline.SetState(GST_STATE_PLAYING));
  GstSample* first = Pull(pipeline.Sink("video"));
  ASSERT_NE(first, nullptr);
  server.Kill();
  EXPECT_TRUE(InLinkBlock(MappingOfPixels(first)));
  EXPECT_EQ(gsttest::CodedIndexOf(first), 0) << "the held frame reads as it was rendered";
  gst_sample_unref(first);

  // The frames rendered before the death still come (taken as they do, so that the
  // streaming thread reaches the first that fails); then the pipeline fails.
  GstBus* bus = gst_element_get_bus(pipeline.Get());
  GstMessage* end = nullptr;
  const gint64 deadline = g_get_monotonic_time() + 20 * G_TIME_SPAN_SECOND;
  while (!end && g_get_monotonic_time() < deadline) {
    end = gst_bus_pop_filtered(bus, static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
    if (GstSample* sample = gst_app_sink_try_pull_sample(pipeline.Sink("video"), 50 * GST_MSECOND))
      gst_sample_unref(sample);
  }
  gst_object_unref(bus);
  ASSERT_NE(end, nullptr) << "neither an error nor EOS within 20 s";
  const std::string text = Pipeline::MessageText(end);
  EXPECT_EQ(GST_MESSAGE_TYPE(end), GST_MESSAGE_ERROR) << text;
  gst_message_unref(end);
  // No server is back at the path: the clip could not be opened again, and the error
  // names the broken link and the missing server.
  EXPECT_NE(text.find("link to the render server broke and the clip could not be opened again"), std::string::npos) << text;
  EXPECT_NE(text.find(socketPath), std::string::npos) << text;
  EXPECT_NE(text.find("error 0xa00f0001: Frame "), std::string::npos) << text;
  EXPECT_NE(text.find(" of \"Clip\" could not be rendered: "), std::string::npos) << "the reason follows: " << text;
}

// Over the spawned server the element goes on through the server's death: the plug-in
// opens the clip again on the next server, and every frame comes, in order, right.
TEST_F(GstZeroCopyTest, PlayingGoesOnThroughTheDeathOfTheSpawnedServer) {
  ::setenv("VEYRA_LINK", "spawn", 1);
  const std::string project = Write("clip.splx", gsttest::Project("25", "60", R"({"RenderVideo": {"delayMs": 20}})"));
  Pipeline pipeline("veyrasrc location=\"" + project + "\" ! appsink name=video sync=false max-buffers=2");
  ASSERT_TRUE(pipeline.SetState(GST_STATE_PLAYING));
  for (int index = 0; index < 40; ++index) {
    if (index == 5) {
      pid_t server = 0;
      for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        if (entry.path().filename().string().find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        const auto close = text.rfind(')');
        int parent = 0;
        char state = 0;
        if (close != std::string::npos && text.find("(veyra-render-s") != std::string::npos &&
            std::sscanf(text.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == ::getpid())
          server = std::stoi(entry.path().filename().string());
      }
      ASSERT_GT(server, 0) << "no render server of this process";
      ASSERT_EQ(::kill(server, SIGKILL), 0);
    }
    GstSample* sample = Pull(pipeline.Sink("video"));
    ASSERT_NE(sample, nullptr) << "frame " << index << ": " << pipeline.ErrorText();
    EXPECT_EQ(gsttest::CodedIndexOf(sample), index);
    gst_sample_unref(sample);
  }
}

}  // namespace

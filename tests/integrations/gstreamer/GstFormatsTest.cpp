// Every clip plays in veyrasrc: the pad offers the GStreamer formats of the clip's own
// pixel formats, in the clip's order (float BGRA as 8-bit BGRA, converted by the
// element; a format told by its four-character code whatever its properties), and
// every frame in each offered format carries its frame code; an interlaced clip's caps
// say interleaved and its field order, and its odd height is one row more, as the
// source renders it (veyra-host's frames are the same).
#include <gst/gst.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GstTestSupport.h"

namespace {

using gsttest::Pipeline;
using gsttest::Pull;

struct FormatsCase {
  const char* name;
  const char* pixelFormats;               // the project's "pixelFormats"
  std::vector<std::string> offered;       // the caps' formats, in order
};

void PrintTo(const FormatsCase& c, std::ostream* out) { *out << c.name; }

class NativeFormatsTest : public gsttest::GstTest, public ::testing::WithParamInterface<FormatsCase> {};

// The formats the video pad offers before anything is negotiated, in order.
std::vector<std::string> OfferedFormats(Pipeline& pipeline) {
  GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline.Get()), "s");
  GstPad* pad = gst_element_get_static_pad(source, "video");
  std::vector<std::string> formats;
  if (pad) {
    GstCaps* caps = gst_pad_query_caps(pad, nullptr);
    for (guint i = 0; i < gst_caps_get_size(caps); ++i)
      formats.emplace_back(gst_structure_get_string(gst_caps_get_structure(caps, i), "format"));
    gst_caps_unref(caps);
    gst_object_unref(pad);
  }
  gst_object_unref(source);
  return formats;
}

TEST_P(NativeFormatsTest, EveryOfferedFormatPlaysEveryFrameWithItsCode) {
  const FormatsCase& c = GetParam();
  const std::string project =
      Write("clip.splx", gsttest::ProjectWith("25", "1", std::string(", \"pixelFormats\": ") + c.pixelFormats));
  {
    Pipeline paused("veyrasrc name=s location=\"" + project + "\" s.video ! fakesink");
    ASSERT_TRUE(paused.SetState(GST_STATE_PAUSED));
    EXPECT_EQ(OfferedFormats(paused), c.offered);
  }
  for (const std::string& format : c.offered) {
    SCOPED_TRACE(format);
    Pipeline pipeline("veyrasrc location=\"" + project + "\" ! video/x-raw,format=" + format +
                      " ! appsink name=video sync=false");
    ASSERT_TRUE(pipeline.SetState(GST_STATE_PLAYING));
    std::int64_t index = 0;
    for (GstSample* sample = Pull(pipeline.Sink("video")); sample; sample = Pull(pipeline.Sink("video")), ++index) {
      EXPECT_EQ(gsttest::CodedIndexOf(sample), index);
      gst_sample_unref(sample);
    }
    EXPECT_EQ(index, 25);
    GstMessage* end = pipeline.WaitForEnd();
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(GST_MESSAGE_TYPE(end), GST_MESSAGE_EOS) << Pipeline::MessageText(end);
    gst_message_unref(end);
  }
}

const FormatsCase kFormats[] = {
    {"Bgra", R"(["BGRA"])", {"BGRA"}},
    {"Argb", R"(["ARGB"])", {"ARGB"}},
    {"FloatConvertedToBgra", R"(["BGRF"])", {"BGRA"}},
    {"BgraWithOtherProperties", R"([{"fourcc": "BGRA", "properties": 1}])", {"BGRA"}},
    {"NativeBgraBeforeFloat", R"(["BGRF", "BGRA"])", {"BGRA"}},
    {"ArgbThenFloat", R"(["ARGB", "BGRF"])", {"ARGB", "BGRA"}},
};
INSTANTIATE_TEST_SUITE_P(Formats, NativeFormatsTest, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NativeFormatsTest, OtherFormatsComeThroughVideoconvert) {
  const std::string project = Write("clip.splx", gsttest::ProjectWith("25", "1", R"(, "pixelFormats": ["BGRF"])"));
  Pipeline pipeline("veyrasrc location=\"" + project + "\" ! videoconvert ! video/x-raw,format=RGBA ! "
                    "appsink name=video sync=false");
  ASSERT_TRUE(pipeline.SetState(GST_STATE_PLAYING));
  GstSample* sample = Pull(pipeline.Sink("video"));
  ASSERT_NE(sample, nullptr);
  GstMapInfo map;
  ASSERT_TRUE(gst_buffer_map(gst_sample_get_buffer(sample), &map, GST_MAP_READ));
  EXPECT_EQ(map.data[3], 255) << "opaque";
  gst_buffer_unmap(gst_sample_get_buffer(sample), &map);
  gst_sample_unref(sample);
}

struct FieldsCase {
  const char* name;
  int fieldType;       // the project's "fieldType"
  int height;          // the project's frame height
  const char* mode;    // interlace-mode in the caps (none: progressive)
  const char* order;   // field-order (none: not said)
  int framesHeight;    // the height the frames come at
};

TEST_F(NativeFormatsTest, InterlacedClipsSayTheirFieldOrderAndRenderAnEvenHeight) {
  const FieldsCase cases[] = {
      {"progressive", 0, 36, "progressive", nullptr, 36},
      {"upper field first", 1, 36, "interleaved", "top-field-first", 36},
      {"lower field first", 2, 36, "interleaved", "bottom-field-first", 36},
      {"lower field first, odd height", 2, 35, "interleaved", "bottom-field-first", 36},
      {"progressive, odd height", 0, 35, "progressive", nullptr, 35},
      {"unknown fields", 3, 35, "progressive", nullptr, 35},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string project = Write(
        "clip.splx", gsttest::ProjectWith("25", "1", ", \"fieldType\": " + std::to_string(c.fieldType), "{}", c.height));
    Pipeline pipeline("veyrasrc location=\"" + project + "\" ! appsink name=video sync=false");
    ASSERT_TRUE(pipeline.SetState(GST_STATE_PLAYING));
    GstSample* sample = Pull(pipeline.Sink("video"));
    ASSERT_NE(sample, nullptr);
    GstVideoInfo info;
    ASSERT_TRUE(gst_video_info_from_caps(&info, gst_sample_get_caps(sample)));
    const GstStructure* caps = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
    const gchar* mode = gst_structure_get_string(caps, "interlace-mode");
    EXPECT_STREQ(mode ? mode : "progressive", c.mode);
    const gchar* order = gst_structure_get_string(caps, "field-order");
    EXPECT_STREQ(order, c.order);
    EXPECT_EQ(GST_VIDEO_INFO_HEIGHT(&info), c.framesHeight);
    EXPECT_EQ(gst_buffer_get_size(gst_sample_get_buffer(sample)), gsize(64) * gsize(c.framesHeight) * 4);
    EXPECT_EQ(gsttest::CodedIndexOf(sample), 0);
    gst_sample_unref(sample);
  }
}

}  // namespace

// veyrasrc by URI, as playbin, uridecodebin, gst-play-1.0 and gst-discoverer-1.0 open
// media: veyra:// and the absolute, percent-encoded project path, with source,
// host-kind and frames-in-flight as query keys; a URI that is not one of a linked clip
// is refused with a sentence saying why; the element answers its own URI; and the
// tools play and describe a clip by URI, also from a path with spaces, a plus and
// letters outside ASCII.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "GstTestSupport.h"

namespace {

using gsttest::Pipeline;
using gsttest::Pull;
using gsttest::RunGstTool;

using GstUriTest = gsttest::GstTest;

// An element made for `uri` as playbin makes its source; null (and `error`) when refused.
GstElement* SourceFor(const std::string& uri, std::string& error) {
  // GLib wants an error pointer to be null before the call. `error` is written only on a refusal,
  // so a caller reads it when the returned element is null.
  GError* failure = nullptr;
  // The URI's scheme picks the factory from the registry, so this also shows that veyrasrc is
  // registered for it. The null name lets GStreamer choose one.
  GstElement* element = gst_element_make_from_uri(GST_URI_SRC, uri.c_str(), nullptr, &failure);
  if (failure) {
    error = failure->message;
    g_error_free(failure);
  }
  return element;
}

// g_object_get hands out its own copy of a string property, freed here once copied. A null value
// becomes "", so a case without a source key can expect "" and need not tell unset from empty.
std::string StringProperty(GstElement* element, const char* name) {
  gchar* value = nullptr;
  g_object_get(element, name, &value, nullptr);
  std::string text = value ? value : "";
  g_free(value);
  return text;
}

TEST_F(GstUriTest, AVeyraUriSetsTheElementsProperties) {
  // The values -1 and 4 are what the element must hold when the URI leaves the key out. A plus is
  // read differently on each side of the question mark: in the query a bare + is a space and %2B a
  // plus, so "Main+Edit+%2B1" becomes "Main Edit +1". The third case also has its scheme in
  // capitals.
  const struct {
    const char* uri;
    const char* location;
    const char* source;
    int hostKind;
    unsigned framesInFlight;
  } cases[] = {
      {"veyra:///home/me/edit.splx", "/home/me/edit.splx", "", -1, 4},
      {"veyra://localhost/home/me/edit.splx?source=Main%20Edit", "/home/me/edit.splx", "Main Edit", -1, 4},
      {"VEYRA:///a%20b/%C3%A9t%C3%A9%2B1.vtp?source=Main+Edit+%2B1&host-kind=8&frames-in-flight=16",
       "/a b/été+1.vtp", "Main Edit +1", 8, 16},
      {"veyra:///x.splx?source=6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10&frames-in-flight=1", "/x.splx",
       "6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10", -1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    std::string error;
    GstElement* element = SourceFor(c.uri, error);
    ASSERT_NE(element, nullptr) << error;
    EXPECT_STREQ(GST_OBJECT_NAME(gst_element_get_factory(element)), "veyrasrc");
    EXPECT_EQ(StringProperty(element, "location"), c.location);
    EXPECT_EQ(StringProperty(element, "source"), c.source);
    // g_object_get writes through these pointers by the property's own type, so the variables must
    // stay gint and guint, and the argument list must end with a null.
    gint hostKind = 0;
    guint framesInFlight = 0;
    g_object_get(element, "host-kind", &hostKind, "frames-in-flight", &framesInFlight, nullptr);
    EXPECT_EQ(hostKind, c.hostKind);
    EXPECT_EQ(framesInFlight, c.framesInFlight);
    gst_object_unref(element);
  }
}

TEST_F(GstUriTest, AUriThatNamesNoLinkedClipIsRefusedWithTheReason) {
  // `reason` is only the middle of the message: the check below puts the quoted URI before it and
  // a full stop after it. The values 0 and 65 lie just outside both ends of the range 1 to 64.
  const struct {
    const char* uri;
    const char* reason;
  } cases[] = {
      {"veyra://server/home/me/edit.splx",
       "it names the host \"server\"; a linked clip is opened from a local project file"},
      {"veyra:edit.splx", "it names no absolute project path (veyra:///home/me/edit.splx)"},
      {"veyra:///", "it names no absolute project path (veyra:///home/me/edit.splx)"},
      {"veyra:///edit.splx#frame", "it has a fragment (#...)"},
      {"veyra:///edit.splx?start=5", "its query key \"start\" is none of source, host-kind, frames-in-flight"},
      {"veyra:///edit.splx?source=", "source is empty"},
      {"veyra:///edit.splx?host-kind=five", "host-kind \"five\" is not a whole number from -1 up"},
      {"veyra:///edit.splx?frames-in-flight=65", "frames-in-flight \"65\" is not a whole number from 1 to 64"},
      {"veyra:///edit.splx?frames-in-flight=0", "frames-in-flight \"0\" is not a whole number from 1 to 64"},
      {"veyra:///edit.splx?source=%G1", "its query has a broken percent escape"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    GstElement* element = gst_element_factory_make("veyrasrc", nullptr);
    ASSERT_NE(element, nullptr);
    GError* error = nullptr;
    // The URI is set on an element made by name, not through SourceFor, so the error seen is the
    // element's own and its domain and code can be checked.
    EXPECT_FALSE(gst_uri_handler_set_uri(GST_URI_HANDLER(element), c.uri, &error));
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(g_error_matches(error, GST_URI_ERROR, GST_URI_ERROR_BAD_URI));
    // The whole sentence is compared, not a part of it, so any change to the element's wording has
    // to be made here too.
    EXPECT_EQ(std::string(error->message),
              std::string("\"") + c.uri + "\" is not a veyra URI of a linked clip: " + c.reason + ".");
    g_error_free(error);
    gst_object_unref(element);
  }
}

TEST_F(GstUriTest, TheElementAnswersItsUriAndReadsItBack) {
  GstElement* element = gst_element_factory_make("veyrasrc", nullptr);
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(gst_uri_handler_get_uri(GST_URI_HANDLER(element)), nullptr) << "no location, no URI";
  g_object_set(element, "location", "/work/a b/été+1.splx", "source", "Main Edit +1", "host-kind", 8, nullptr);
  gchar* uri = gst_uri_handler_get_uri(GST_URI_HANDLER(element));
  ASSERT_NE(uri, nullptr);
  // The plus stays bare in the path but becomes %2B in the query, where a bare one would read back
  // as a space. The é is its two UTF-8 bytes, C3 A9. frames-in-flight was not set above and does
  // not appear.
  EXPECT_STREQ(uri, "veyra:///work/a%20b/%C3%A9t%C3%A9+1.splx?source=Main%20Edit%20%2B1&host-kind=8");
  GstElement* again = gst_element_factory_make("veyrasrc", nullptr);
  // A second, fresh element reads the URI, so the values found can come only from the text and not
  // from what was set on the first one.
  ASSERT_TRUE(gst_uri_handler_set_uri(GST_URI_HANDLER(again), uri, nullptr));
  EXPECT_EQ(StringProperty(again, "location"), "/work/a b/été+1.splx");
  EXPECT_EQ(StringProperty(again, "source"), "Main Edit +1");
  g_free(uri);
  gst_object_unref(again);
  gst_object_unref(element);
}

TEST_F(GstUriTest, TheUriCannotChangeWhilePlaying) {
  const std::string project = Write("clip.splx", gsttest::SilentProject("25", "10"));
  Pipeline pipeline("veyrasrc name=s location=\"" + project + "\" ! fakesink");
  ASSERT_TRUE(pipeline.SetState(GST_STATE_PAUSED));
  // This takes a reference of its own, which has to be released before the pipeline goes out of
  // scope.
  GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline.Get()), "s");
  GError* error = nullptr;
  EXPECT_FALSE(gst_uri_handler_set_uri(GST_URI_HANDLER(source), "veyra:///other.splx", &error));
  ASSERT_NE(error, nullptr);
  // The new URI is well formed, so the code must be BAD_STATE: BAD_URI would mean it was refused
  // for its text and not for the running state.
  EXPECT_TRUE(g_error_matches(error, GST_URI_ERROR, GST_URI_ERROR_BAD_STATE)) << error->message;
  g_error_free(error);
  // A refused URI must leave the old location in place, not half replace it.
  EXPECT_EQ(StringProperty(source, "location"), project);
  gst_object_unref(source);
}

// The URI of a project file, percent-encoded as a user writes it.
std::string UriOf(const std::filesystem::path& project) {
  gchar* uri = gst_filename_to_uri(project.c_str(), nullptr);
  std::string text = std::string("veyra") + (uri + std::string_view(uri).find(':'));
  g_free(uri);
  return text;
}

TEST_F(GstUriTest, PlaybinPlaysEveryFrameOfAClipByUri) {
  const std::string project = Write("a b+été.splx", gsttest::Project("25", "2"));
  Pipeline pipeline("playbin uri=\"" + UriOf(project) +
                    "?source=Clip\" video-sink=\"appsink name=video sync=false\" audio-sink=\"fakesink sync=false\"");
  GstElement* sink = nullptr;
  // The appsink is playbin's property, so it is fetched from there and not by Pipeline::Sink. The
  // property read gives a reference, held until the loop is done.
  g_object_get(pipeline.Get(), "video-sink", &sink, nullptr);
  ASSERT_NE(sink, nullptr);
  ASSERT_TRUE(pipeline.SetState(GST_STATE_PLAYING));
  std::int64_t index = 0;
  // A null sample means either EOS or 20 s without a frame. The count of 50 (2 s at 25 frames a
  // second) and the EOS message below tell a full run from a stalled one.
  for (GstSample* sample = Pull(GST_APP_SINK(sink)); sample; sample = Pull(GST_APP_SINK(sink)), ++index) {
    EXPECT_EQ(gsttest::CodedIndexOf(sample), index);
    gst_sample_unref(sample);
  }
  EXPECT_EQ(index, 50);
  gst_object_unref(sink);
  GstMessage* end = pipeline.WaitForEnd();
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(GST_MESSAGE_TYPE(end), GST_MESSAGE_EOS) << Pipeline::MessageText(end);
  gst_message_unref(end);
}

TEST_F(GstUriTest, TheGStreamerToolsPlayAndDescribeAClipByUri) {
  for (const char* tool : {"gst-launch-1.0", "gst-play-1.0", "gst-discoverer-1.0"})
    if (!gsttest::HaveTool(tool)) GTEST_SKIP() << tool << " is not installed (scripts/bootstrap installs it)";
  // The encoded URI still holds a question mark, which a shell may expand, so each command below
  // puts it in single quotes.
  const std::string uri = UriOf(Write("a b+été.splx", gsttest::Project("25", "2"))) + "?source=Clip";

  // `timeout` ends a tool that hangs after 30 s, which then shows as a status other than 0.
  const hostrun::RunResult launched =
      RunGstTool("gst-launch-1.0 -q playbin uri='" + uri + "' video-sink=fakesink audio-sink=fakesink", "", 30);
  EXPECT_EQ(launched.status, 0) << launched.err;

  const hostrun::RunResult played = RunGstTool(
      "gst-play-1.0 --no-interactive --videosink=fakesink --audiosink=fakesink '" + uri + "'", "", 30);
  EXPECT_EQ(played.status, 0) << played.err;
  EXPECT_NE(played.out.find("Reached end of play list."), std::string::npos) << played.out << played.err;
  // Leaving out the first letter lets one search find both "Error" and "error". The status alone
  // is not relied on for a player that works through a list.
  EXPECT_EQ(played.err.find("rror"), std::string::npos) << played.err;

  const hostrun::RunResult discovered = RunGstTool("gst-discoverer-1.0 '" + uri + "'", "", 30);
  EXPECT_EQ(discovered.status, 0) << discovered.err;
  // These lines follow from Project("25", "2"): 2 s, 64 x 36 and stereo at 48 kHz. They are the
  // tool's own wording, so another wording there would fail here.
  for (const char* line : {"Duration: 0:00:02.000000000", "Seekable: yes", "Width: 64", "Height: 36",
                           "Frame rate: 25/1", "Sample rate: 48000", "Channels: 2"})
    EXPECT_NE(discovered.out.find(line), std::string::npos) << line << " in\n" << discovered.out;
}

}  // namespace

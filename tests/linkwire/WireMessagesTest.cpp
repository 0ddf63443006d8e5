// The messages the link client and the render server exchange, compared with a
// recording of them (wire-messages.txt): every call with its reply, a failure, an
// empty result, progress, blocks lent, lent again, returned, refused and retired,
// cancels and releases. Messages are taken where the engine meets the in-process link,
// each as the JSON text a socket carries. A change to what either side sends shows
// here as a difference in that text; VEYRA_RECORD_WIRE_MESSAGES=1 writes the recording
// anew, for a deliberate change of the protocol reviewed as a diff.
#include <gtest/gtest.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "LinkTestSupport.h"
#include "linkwire/Message.h"
#include "linkwire/ServerEngine.h"
#include "nuvcore/serialization/Variant.h"
#include "veyra/AudioRenderer.h"
#include "veyra/FileServer.h"
#include "veyra/Project.h"
#include "veyra/Source.h"
#include "veyra/VideoRenderer.h"
#include "xlane/IdleBlockRelease.h"

namespace {

namespace ns = nuvcore::serialization;
namespace wire = veyra::wire;
using nuvcore::utility::Guid;
using nuvmediatypes::RatioTime;

// The path comes from the build as a macro. The same file is read for the comparison and
// overwritten when recording.
constexpr const char* kRecordingFile = VEYRA_WIRE_MESSAGES_FILE;
// Written in place of the test's folder, whose path would otherwise make the transcript depend on
// where the test ran.
constexpr const char* kFolderMark = "$FOLDER";

// Every message of every connection, in the order the two sides handed them over.
class Recorder {
 public:
  // The folder must not be empty: an empty text is found at any position, and the replacing loop
  // in Note would not end.
  explicit Recorder(std::string folder) : mFolder(std::move(folder)) {}

  // The index returned stays valid for the recorder's life, since connections are added but not
  // removed. Note takes it to find the connection's list.
  std::size_t NewConnection() {
    std::lock_guard lock(mMutex);
    mConnections.emplace_back();
    return mConnections.size() - 1;
  }
  // Noted before the message goes on, so that a reply it causes comes after it.
  void Note(std::size_t connection, const char* direction, const wire::Message& message) {
    // Encoding and replacing work on a local text and the constant mFolder, so they need no lock;
    // the lock is taken for the shared list alone.
    std::string text = wire::EncodeMessage(message);
    // The search resumes at the mark just written, which ends because the mark does not contain
    // the folder. With the folder /tmp/a, "/tmp/a/edit.splx" is noted as "$FOLDER/edit.splx".
    for (std::size_t at = text.find(mFolder); at != std::string::npos; at = text.find(mFolder, at))
      text.replace(at, mFolder.size(), kFolderMark);
    std::lock_guard lock(mMutex);
    mConnections[connection].push_back(std::string(direction) + " " + text);
  }
  // Counted once the receiving side has handled the message.
  void Handled() {
    std::lock_guard lock(mMutex);
    // One count serves all connections and both directions, so a step waits for a number of
    // messages, whichever side sent them.
    ++mHandled;
    mChanged.notify_all();
  }
  // Waits until `count` more messages than at the last wait have been handled.
  void WaitForMore(std::size_t count, const std::string& step) {
    std::unique_lock lock(mMutex);
    // The target builds on the earlier targets, not on what has arrived. After Create has waited
    // for 2, Connect's wait for 2 more is met at 4 handled messages, even if some of them came
    // before the wait began.
    const std::size_t wanted = mWaited + count;
    testwait::WaitFor(mChanged, lock, [&] { return mHandled >= wanted; },
                      [&] { return std::to_string(mHandled - mWaited) + " of " + std::to_string(count) + " messages of " + step; });
    // Set to the target and not to mHandled: a surplus message stays in the difference, where
    // Extra finds it at the end.
    mWaited = wanted;
  }
  // Meaningful after the waits have been met, when mHandled is at least mWaited; both are
  // unsigned, so a smaller mHandled would wrap around.
  std::size_t Extra() {
    std::lock_guard lock(mMutex);
    return mHandled - mWaited;
  }
  // Lines are grouped by connection, numbered from 1, so how messages of different connections
  // interleave does not alter the text. Within one connection their order does count.
  std::string Transcript() {
    std::lock_guard lock(mMutex);
    std::string text;
    for (std::size_t i = 0; i < mConnections.size(); ++i) {
      text += "## connection " + std::to_string(i + 1) + "\n";
      for (const auto& line : mConnections[i]) text += line + "\n";
    }
    return text;
  }

 private:
  // Constant after construction, which is why Note may read it without the lock.
  const std::string mFolder;
  std::mutex mMutex;
  std::condition_variable mChanged;
  // The outer index is the number NewConnection gave out; the inner lists hold the lines in the
  // order Note received them.
  std::vector<std::vector<std::string>> mConnections;
  std::size_t mHandled = 0;
  // The sum of the counts waited for so far, moved forward by WaitForMore alone.
  std::size_t mWaited = 0;
};

// Stands in front of a real sink and passes on what it gets. Both directions of a connection use
// this class, told apart by mDirection.
class RecordingSink : public wire::MessageSink {
 public:
  RecordingSink(std::shared_ptr<wire::MessageSink> target, Recorder& recorder, std::size_t connection, const char* direction)
      : mTarget(std::move(target)), mRecorder(recorder), mConnection(connection), mDirection(direction) {}
  void Deliver(wire::Message message) override {
    mRecorder.Note(mConnection, mDirection, message);
    // The message is moved away here, so it has to be noted before this line. Counting after it
    // means that a waiting step finds the receiver's work on the message done.
    mTarget->Deliver(std::move(message));
    mRecorder.Handled();
  }
  // Passed on without a line in the transcript and without being counted, so no step may wait for
  // it.
  void Fail(const std::string& reason) override { mTarget->Fail(reason); }

 private:
  std::shared_ptr<wire::MessageSink> mTarget;
  // Held by reference: the recorder must outlive each sink, including those the engine still
  // holds. The fixture shuts the engine down in TearDown, before its members are destroyed.
  Recorder& mRecorder;
  const std::size_t mConnection;
  const char* mDirection;
};

// The engine behind a recorder: "> " client to server, "< " server to client.
class RecordingEngine : public wire::ServerEngine {
 public:
  RecordingEngine(std::shared_ptr<wire::ServerEngine> engine, Recorder& recorder) : mEngine(std::move(engine)), mRecorder(recorder) {}
  // Wraps both ends of the connection: the sink the engine answers through and the sink handed
  // back for the client to send through. Both carry the same connection number, so call and reply
  // land in one list.
  std::shared_ptr<wire::MessageSink> Open(std::shared_ptr<wire::MessageSink> toClient, std::shared_ptr<xlane::BlockPool> blocks) override {
    // Taken before the engine is opened, so that a message sent from within Open already has a
    // list to go to.
    const std::size_t connection = mRecorder.NewConnection();
    auto toServer = mEngine->Open(std::make_shared<RecordingSink>(std::move(toClient), mRecorder, connection, "<"), std::move(blocks));
    return std::make_shared<RecordingSink>(std::move(toServer), mRecorder, connection, ">");
  }
  void Shutdown() override { mEngine->Shutdown(); }

 private:
  std::shared_ptr<wire::ServerEngine> mEngine;
  Recorder& mRecorder;
};

// These ids are fixed so that the transcript is the same in each run. The first three also stand
// in the project texts below, and have to be changed in both places together.
constexpr const char* kSequence = "6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10";
constexpr const char* kComposition = "8a6b2f0e-5c1d-4e3f-9a7b-1c2d3e4f5a6b";
constexpr const char* kDocument = "7d8e9fa0-b1c2-4d3e-8f40-516273849506";
// In none of the project texts, so asking for it as a source gives the not-found reply.
constexpr const char* kUnknown = "00000000-0000-4000-8000-000000000001";
// Shared by the video and audio requests and by the cancel.
constexpr const char* kRequest = "1b2c3d4e-5f60-4718-8293-a4b5c6d7e8f9";

// The second RenderXMP answers an empty result, by the project's own fault; the
// misspelt member comes back as a warning with every call that reads the file.
constexpr const char* kSplicaProject = R"({"application": "Splica", "sources": [{
  "id": "6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10", "name": "Sequence 01", "duration": 10, "frameRate": "24000/1001",
  "frame": {"x": 0, "y": 0, "width": 320, "height": 180}, "pixelAspectRatio": 1, "fieldType": 0,
  "audio": {"sampleRate": 48000, "channels": [100, 101], "tones": [440, 660], "amplitude": 0.25},
  "maximumRenderQuality": true, "links": ["7d8e9fa0-b1c2-4d3e-8f40-516273849506"], "framerate": 60}],
  "faults": {"RenderXMP": {"empty": true, "skip": 1}}})";
// Its source carries kComposition, the id by which VitrelAsset asks for it.
constexpr const char* kVitrelProject = R"({"application": "Vitrel", "sources": [{
  "id": "8a6b2f0e-5c1d-4e3f-9a7b-1c2d3e4f5a6b", "name": "Title", "duration": 4, "frameRate": 25,
  "frame": {"x": 0, "y": 0, "width": 64, "height": 36}}]})";
// Its source carries kDocument, the id that the Splica project lists among its links;
// IsSourceLinked answers true for that reason.
constexpr const char* kRastelDocument = R"({"application": "Rastel", "sources": [{
  "id": "7d8e9fa0-b1c2-4d3e-8f40-516273849506", "name": "Poster", "kind": "document", "duration": 5, "frameRate": 25,
  "frame": {"x": 0, "y": 0, "width": 248, "height": 350}, "pixelFormats": ["BGRA"]}]})";
// Opened by FileServers as a whole file: the test passes the path and no sequence id.
constexpr const char* kFcpXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<xmeml version="5"><sequence id="sequence-1"><uuid>0b7c6a1e-1d2f-4e55-9c1a-2f3e4d5c6b7a</uuid><name>Rough Cut</name>
<duration>48</duration><rate><timebase>24</timebase><ntsc>FALSE</ntsc></rate>
<media><video><format><samplecharacteristics><width>64</width><height>36</height></samplecharacteristics></format></video></media>
</sequence></xmeml>
)";

// A file that cannot be read gives an empty text, as does one without a connection heading. The
// comparison then fails and shows the whole transcript as the difference.
std::string ReadRecording() {
  std::ifstream in(kRecordingFile, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // The recording starts with comment lines; the transcript follows them.
  std::string all = text.str();
  const std::size_t start = all.find("## connection");
  return start == std::string::npos ? std::string() : all.substr(start);
}

// Must not contain "## connection", since ReadRecording takes the first occurrence of it as the
// start of the transcript.
constexpr const char* kRecordingHeader =
    "# The link protocol's messages as the link client and the render server exchange them in\n"
    "# WireMessagesTest.cpp: \">\" client to server, \"<\" server to client, each the\n"
    "# JSON text of one message, the test's folder written as $FOLDER. Written by that test\n"
    "# with VEYRA_RECORD_WIRE_MESSAGES=1; a difference from it is a change of the protocol.\n";

// Puts a recording engine in the place of the registered in-process engine, so the test uses the
// ordinary client classes while their messages pass through mRecorder. The helpers each make one
// call, wait for its answer and then for the messages it costs, which keeps the transcript's order
// the same from run to run.
class WireMessagesTest : public linktest::LinkTest {
 protected:
  void SetUp() override {
    LinkTest::SetUp();
    mOriginal = wire::RegisteredInProcessEngine();
    // Has to happen before the first server is created, or its Hello would go to an engine that
    // does not record.
    wire::RegisterInProcessEngine(std::make_shared<RecordingEngine>(veyra::renderserver::CreateEngine(), mRecorder));
  }
  void TearDown() override {
    LinkTest::TearDown();
    // The recording engine is shut down while it is still the registered one, and before the
    // original is put back, since afterwards this lookup would find the original instead.
    if (const auto engine = wire::RegisteredInProcessEngine()) engine->Shutdown();
    wire::RegisterInProcessEngine(mOriginal);
  }

  // Makes the typed server and accounts for Hello and its reply. RastelServer's creation takes no
  // connection type, so `type` has no effect for it. A failure is noted without ending the test,
  // as a function that returns a value cannot use ASSERT; callers check the pointer themselves.
  template <class Server>
  boost::shared_ptr<Server> Create(veyra::ServerConnectionType type) {
    linktest::Probe<veyra::ConnectionStatus, boost::shared_ptr<Server>> probe;
    if constexpr (std::is_same_v<Server, veyra::RastelServer>)
      Server::CreateVeyraServer(probe.Callback());
    else
      Server::CreateVeyraServer(probe.Callback(), type);
    auto [status, server] = probe.Wait();
    EXPECT_EQ(status, 0);
    // The callback having run does not mean that the sink has counted the reply, since counting
    // follows delivery. Hence the wait for the messages after the wait for the answer.
    mRecorder.WaitForMore(2, "Hello");
    return server;
  }
  boost::shared_ptr<veyra::Server> Connect(veyra::GenericServer& typed) {
    linktest::Probe<veyra::ConnectionStatus, boost::shared_ptr<veyra::Server>> probe;
    typed.Connect(probe.Callback(), -1);
    auto [status, server] = probe.Wait();
    EXPECT_EQ(status, 0);
    mRecorder.WaitForMore(2, "Connect");
    return server;
  }
  // A refused call also costs two messages, the call and its failure, so the wait is the same
  // whichever status is expected. The source returned is then null.
  boost::shared_ptr<veyra::Source> GetSource(veyra::Project& project, const char* id, veyra::ConnectionStatus expected = 0) {
    linktest::Probe<veyra::ConnectionStatus, boost::shared_ptr<veyra::Source>> probe;
    project.GetSource(probe.Callback(), Guid(std::string_view(id)));
    auto [status, source] = probe.Wait();
    EXPECT_EQ(status, expected);
    mRecorder.WaitForMore(2, "GetSource");
    return source;
  }
  // The block is handed to the caller still in use. Its return is a further message, sent once the
  // caller drops the last share, so it is not waited for here.
  boost::shared_ptr<xlane::BinaryReference> RenderVideo(veyra::VideoRenderer& renderer, RatioTime time) {
    linktest::Probe<Guid, boost::shared_ptr<xlane::BinaryReference>, std::int32_t> probe;
    renderer.RenderVideo(probe.Callback(), Guid(std::string_view(kRequest)), time);
    auto [id, block, status] = probe.Wait();
    EXPECT_EQ(status, 0);
    mRecorder.WaitForMore(2, "RenderVideo");
    return block;
  }
  // Unlike RenderVideo, this keeps the block to itself and lets go of it on leaving. The
  // ReturnBlock that follows is therefore for the caller to wait for, where the reply lent a
  // block.
  std::int32_t RenderAudio(veyra::AudioRenderer& renderer) {
    linktest::Probe<Guid, boost::shared_ptr<xlane::BinaryReference>, std::int32_t> probe;
    renderer.RenderAudio(probe.Callback(), Guid(std::string_view(kRequest)));
    auto [id, block, status] = probe.Wait();
    mRecorder.WaitForMore(2, "RenderAudio");
    return status;
  }
  // Drops the last share of an object and waits for what that sends.
  template <class T>
  void Drop(T& object, std::size_t messages, const std::string& what) {
    // Works on the caller's own pointer. Something is sent only if this was the last share, so a
    // copy kept elsewhere would leave the wait below unmet.
    object.reset();
    mRecorder.WaitForMore(messages, what);
  }

  void SplicaSession();
  void FileServers();
  void VitrelAsset();

  // Declared before mRecorder, whose initializer reads it; members are built in the order they are
  // declared.
  linktest::TempFolder mFolder;
  // Cuts the separator and the dot off the path, so "/tmp/a/." leaves "/tmp/a". The separator thus
  // stays in the transcript after the mark.
  Recorder mRecorder{mFolder.PathOf(".").substr(0, mFolder.PathOf(".").size() - 2)};
  std::shared_ptr<wire::ServerEngine> mOriginal;
};

// Walks through one project from opening to release. The order of the steps is part of what is
// recorded: which block is lent anew and which is lent again depends on what was returned before.
void WireMessagesTest::SplicaSession() {
  const std::string path = mFolder.Write("edit.splx", kSplicaProject);
  auto typed = Create<veyra::SplicaServer>(0);
  ASSERT_TRUE(typed);
  auto server = Connect(*typed);
  ASSERT_TRUE(server);
  auto [status, project] = linktest::OpenProject(*server, path);
  ASSERT_EQ(status, 0);
  mRecorder.WaitForMore(4, "OpenProject");  // the call, two progress reports, the reply
  ASSERT_TRUE(project);
  auto source = GetSource(*project, kSequence);
  ASSERT_TRUE(source);
  EXPECT_FALSE(GetSource(*project, kUnknown, veyra::kConnectionStatus_NotFound));
  {
    linktest::Probe<veyra::ConnectionStatus, bool> probe;
    project->IsSourceLinked(probe.Callback(), Guid(std::string_view(kDocument)));
    EXPECT_EQ(probe.Wait(), std::make_tuple(veyra::ConnectionStatus(0), true));
    mRecorder.WaitForMore(2, "IsSourceLinked");
  }
  {
    linktest::Probe<veyra::ConnectionStatus, nuvcore::utility::UTF8String> probe;
    project->GetItemsAsXML(probe.Callback(), {Guid(std::string_view(kSequence))});
    EXPECT_EQ(std::get<0>(probe.Wait()), 0);
    mRecorder.WaitForMore(2, "GetItemsAsXML");
  }
  {
    linktest::Probe<veyra::ConnectionStatus, bool> probe;
    source->DoesSourceContainLink(probe.Callback());
    EXPECT_EQ(probe.Wait(), std::make_tuple(veyra::ConnectionStatus(0), true));
    mRecorder.WaitForMore(2, "DoesSourceContainLink");
  }
  for (int i = 0; i < 2; ++i) {
    linktest::Probe<veyra::ConnectionStatus, std::string> probe;
    // The range is one frame at 24000/1001 frames a second. The status must be 0 both times, since
    // an empty result is not a failure.
    source->RenderXMP(RatioTime(0), RatioTime(1001, 24000), probe.Callback());
    EXPECT_EQ(std::get<0>(probe.Wait()), 0);
    mRecorder.WaitForMore(2, "RenderXMP");
  }
  {
    // The order counts: the project's path first, then the sequence's id.
    const ns::Variant params = ns::MakeArray();
    ns::AppendToArray(params, ns::MakeText(std::string_view(path)));
    ns::AppendToArray(params, ns::MakeText(std::string_view(kSequence)));
    linktest::Probe<ns::Variant, std::int64_t> reply;
    source->SendRequest(ns::BuildCall(u8"com.orvane.veyra.Splica.GetMaximumRenderQuality", params), reply.Callback(),
                        [](std::int32_t status, const nuvcore::utility::UTF16String&, std::int64_t) { ADD_FAILURE() << status; });
    reply.Wait();
    mRecorder.WaitForMore(2, "SendRequest");
  }
  boost::shared_ptr<veyra::VideoRenderer> video;
  {
    veyra::VideoRenderOptions options;
    // 16 x 8 pixels of four bytes make 512 bytes of picture. The audio request below asks for 2400
    // samples, more than that even at one byte each, so the video block cannot serve it.
    options.SetBounds(16, 8);
    options.SetPixelFormats({nuvmediatypes::kPixelFormat_BGRA_8u});
    linktest::Probe<veyra::ConnectionStatus, boost::shared_ptr<veyra::VideoRenderer>> probe;
    source->GetVideoRenderer(probe.Callback(), options);
    video = std::get<1>(probe.Wait());
    mRecorder.WaitForMore(2, "GetVideoRenderer");
  }
  ASSERT_TRUE(video);
  auto frame = RenderVideo(*video, RatioTime(1001, 24000));  // lent for the first time: its descriptor goes along
  ASSERT_TRUE(frame);
  // The frame has to be back before the next call, because a block still in use could not be lent
  // again.
  Drop(frame, 1, "ReturnBlock");
  frame = RenderVideo(*video, RatioTime(2 * 1001, 24000));  // the same block again, named by its number
  ASSERT_TRUE(frame);
  Drop(frame, 1, "ReturnBlock");
  // The request was answered long before, yet the cancel is sent all the same. It has no reply, so
  // one message is waited for.
  video->CancelVideoRender(Guid(std::string_view(kRequest)));
  mRecorder.WaitForMore(1, "CancelVideoRender");

  boost::shared_ptr<veyra::AudioRenderer> audio;
  {
    veyra::AudioRenderOptions options;
    // One group for each of the two channels that the project text gives the sequence, 100 and
    // 101.
    options.SetAudioChannelLayout({{100}, {101}});
    options.SetSampleRate(nuvmediatypes::FrameRate::FromRate(RatioTime(48000)));
    linktest::Probe<veyra::ConnectionStatus, boost::shared_ptr<veyra::AudioRenderer>> probe;
    // Blocks of 2 x 1200 samples, larger than the video block, so that each is a new block.
    source->GetAudioRenderer(probe.Callback(), options, RatioTime(1, 2), 2 * 1200);
    audio = std::get<1>(probe.Wait());
    mRecorder.WaitForMore(2, "GetAudioRenderer");
  }
  ASSERT_TRUE(audio);
  {
    // A block this side cannot map goes back unmapped, and the next call asks again from its start.
    veyra::FaultInjection::FailBlockMappings(1, ENOMEM);
    // The server's reply is a success; the status comes from this side, where the mapping fails
    // with ENOMEM. The call and its reply are still two messages.
    EXPECT_EQ(RenderAudio(*audio), veyra::kConnectionStatus_OutOfResources);
    mRecorder.WaitForMore(1, "ReturnBlock of a block not mapped");
    // Cleared before the next call, which has to map its block.
    veyra::FaultInjection::FailBlockMappings(0, 0);
  }
  // Repeats the failed request on the same renderer, and this time the block is mapped, used and
  // returned.
  EXPECT_EQ(RenderAudio(*audio), 0);
  mRecorder.WaitForMore(1, "ReturnBlock");

  {
    // A stream asked for at its end answers a block without bytes.
    boost::shared_ptr<veyra::AudioRenderer> atEnd;
    {
      linktest::Probe<veyra::ConnectionStatus, boost::shared_ptr<veyra::AudioRenderer>> probe;
      // The start, 10, equals the sequence's duration in the project text, so nothing is left to
      // read.
      source->GetAudioRenderer(probe.Callback(), veyra::AudioRenderOptions(), RatioTime(10), 2 * 1200);
      atEnd = std::get<1>(probe.Wait());
      mRecorder.WaitForMore(2, "GetAudioRenderer at the end");
    }
    ASSERT_TRUE(atEnd);
    // No ReturnBlock is waited for after this, as a block without bytes lends nothing that could
    // go back.
    EXPECT_EQ(RenderAudio(*atEnd), 0);
    Drop(atEnd, 1, "Release of the audio renderer at the end");
  }

  // The host let go of its cached frames: the two idle blocks are retired.
  xlane::IdleBlockRelease::Announce();
  // Relies on the returns above having been waited for: a block still in use would not be idle,
  // and the number of messages would differ.
  mRecorder.WaitForMore(3, "ReleaseIdleBlocks");

  // Dropped one at a time, from the renderers up to the server. Left to the end of the function,
  // the releases would go out without a step waiting for them and count as surplus.
  Drop(audio, 1, "Release of the audio renderer");
  Drop(video, 1, "Release of the video renderer");
  Drop(source, 1, "Release of the source");
  Drop(project, 1, "Release of the project");
  Drop(server, 1, "Release of the session");
  Drop(typed, 1, "Release of the server");
}

// Reaches a file server in two ways, through a static function of SplicaServer and through a
// method of RastelServer, and opens one file with each. From GetFileServer on, both take the same
// steps.
void WireMessagesTest::FileServers() {
  const std::string xml = mFolder.Write("cut.xml", kFcpXml);
  const std::string document = mFolder.Write("poster.rzd", kRastelDocument);
  for (const bool splica : {true, false}) {
    SCOPED_TRACE(splica ? "Splica" : "Rastel");
    // Declared outside the block that fills them, since they must live until they are dropped
    // below. One of the two server pointers stays null in each round.
    boost::shared_ptr<veyra::SplicaServer> splicaServer;
    boost::shared_ptr<veyra::RastelServer> rastelServer;
    boost::shared_ptr<veyra::FileServer> fileServer;
    {
      linktest::Probe<veyra::ConnectionStatus, boost::shared_ptr<veyra::FileServer>> probe;
      if (splica) {
        splicaServer = Create<veyra::SplicaServer>(1);
        ASSERT_TRUE(splicaServer);
        veyra::SplicaServer::CreateFileServerLink(splicaServer, probe.Callback());
      } else {
        rastelServer = Create<veyra::RastelServer>(0);
        ASSERT_TRUE(rastelServer);
        rastelServer->GetFileServer(probe.Callback());
      }
      fileServer = std::get<1>(probe.Wait());
      mRecorder.WaitForMore(2, "GetFileServer");
    }
    ASSERT_TRUE(fileServer);
    boost::shared_ptr<veyra::Source> source;
    {
      linktest::Probe<veyra::ConnectionStatus, boost::shared_ptr<veyra::Source>, nuvcore::utility::UTF16String, std::int32_t,
                      nuvcore::utility::UTF16String>
          opened;
      fileServer->OpenFile(opened.Callback(), linktest::FileOf(splica ? xml : document));
      source = std::get<1>(opened.Wait());
      mRecorder.WaitForMore(2, "OpenFile");
    }
    ASSERT_TRUE(source);
    Drop(source, 1, "Release of the source");
    Drop(fileServer, 1, "Release of the file server");
    // Only the server made in this round is dropped. Dropping the null one would send nothing and
    // leave the wait unmet.
    if (splica) Drop(splicaServer, 1, "Release of the server");
    if (!splica) Drop(rastelServer, 1, "Release of the server");
  }
}

// Opens a source straight from the session by an asset description, with no project object in
// between. That is why the releases go from source to session to server.
void WireMessagesTest::VitrelAsset() {
  const std::string path = mFolder.Write("title.vtp", kVitrelProject);
  auto typed = Create<veyra::VitrelServer>(1);
  ASSERT_TRUE(typed);
  auto server = Connect(*typed);
  ASSERT_TRUE(server);
  veyra::UbiqaAssetRequestInfo asset;
  // Version, flags and revision get the different values 1, 2 and 7, so two of them exchanged on
  // the way would show in the transcript.
  asset.version = 1;
  asset.flags = 2;
  asset.assetID = Guid(std::string_view(kComposition));
  // Carried along in the message; no project text contains this id, and the source is still
  // expected to open.
  asset.collectionID = Guid(std::string_view(kUnknown));
  std::memcpy(asset.location, path.data(), path.size());
  asset.revision = 7;
  boost::shared_ptr<veyra::Source> source;
  {
    linktest::Probe<veyra::ConnectionStatus, boost::shared_ptr<veyra::Source>> probe;
    server->OpenUbiqaAsset(probe.Callback(), asset);
    source = std::get<1>(probe.Wait());
    mRecorder.WaitForMore(2, "OpenUbiqaAsset");
  }
  ASSERT_TRUE(source);
  Drop(source, 1, "Release of the source");
  Drop(server, 1, "Release of the session");
  Drop(typed, 1, "Release of the server");
}

// The three parts run in one test because they share one recorder and one recording; their order
// decides the order of the connections in the file.
TEST_F(WireMessagesTest, EveryMessageIsTheOneRecorded) {
  SplicaSession();
  FileServers();
  VitrelAsset();
  // Lets late messages arrive first, so that the check for surplus ones also covers those sent
  // after the last step.
  veyra::LinkClient::WaitForIdle();
  EXPECT_EQ(mRecorder.Extra(), 0u) << "messages beyond those the steps wait for";
  const std::string transcript = mRecorder.Transcript();
  // Only the exact value "1" records; with any other value, or none, the comparison is made.
  if (const char* record = std::getenv("VEYRA_RECORD_WIRE_MESSAGES"); record && std::string(record) == "1") {
    // The stream is a temporary and is closed at the end of the statement, so the file is complete
    // before the test is skipped.
    std::ofstream(kRecordingFile, std::ios::binary) << kRecordingHeader << transcript;
    // Returns from the test, so a recording run is reported as skipped and not as a passed
    // comparison.
    GTEST_SKIP() << "wrote " << kRecordingFile;
  }
  EXPECT_EQ(transcript, ReadRecording());
}

}  // namespace

// The link client's promise: exactly one callback per call, on a link-client thread,
// never on the caller's, also on failure, under faults and at teardown.
#include <gtest/gtest.h>

#include "LinkTestSupport.h"

namespace {

using namespace linktest;
using veyra::CallCounters;
using veyra::ConnectionStatus;
using veyra::Fault;
using veyra::FaultInjection;
using veyra::Operation;

// Fixture of the tests below: a project file written afresh for each test, with the sequence
// kSequenceID in it, on top of what LinkTest sets up.
class LinkClientTest : public LinkTest {
 protected:
  TempFolder folder;
  // Must stay declared after folder: members are initialised in declaration order, and this
  // initialiser calls folder.Write.
  std::string path = folder.Write("edit.splx", SplicaProject());
};

// Walks the whole chain, where each call is made on the object that the answer before it
// delivered: typed server, session, project, source. Hence the ASSERTs on status and pointer,
// which stop the test before a null pointer is used.
TEST_F(LinkClientTest, EveryStepAnswersOnceOnALinkThread) {
  Probe<ConnectionStatus, boost::shared_ptr<veyra::SplicaServer>> created;
  veyra::SplicaServer::CreateVeyraServer(created.Callback(), 0);
  auto [createStatus, typed] = created.Wait();
  ASSERT_EQ(createStatus, 0);
  ASSERT_TRUE(typed);
  EXPECT_TRUE(created.OnLinkThread());
  // Compares thread ids directly as well, so the check does not rest on OnLinkThread alone.
  EXPECT_NE(created.Thread(), std::this_thread::get_id());

  Probe<ConnectionStatus, boost::shared_ptr<veyra::Server>> connected;
  typed->Connect(connected.Callback(), -1);
  auto [connectStatus, server] = connected.Wait();
  ASSERT_EQ(connectStatus, 0);
  ASSERT_TRUE(server);

  auto [openStatus, project] = OpenProject(*server, path);
  ASSERT_EQ(openStatus, 0);
  ASSERT_TRUE(project);
  EXPECT_EQ(project->GetFile().FullPath(), nuvcore::utility::ToUTF16(path));

  Probe<ConnectionStatus, boost::shared_ptr<veyra::Source>> found;
  project->GetSource(found.Callback(), nuvcore::utility::Guid(std::string_view(kSequenceID)));
  auto [foundStatus, source] = found.Wait();
  ASSERT_EQ(foundStatus, 0);
  ASSERT_TRUE(source);
  // These values must match the text that SplicaProject() writes: a 10 second sequence at 24
  // frames a second, 320 by 180, with two audio channels. A change there needs a change here.
  EXPECT_EQ(source->GetName(), nuvcore::utility::ToUTF16("Sequence 01"));
  EXPECT_EQ(source->GetDuration(), nuvmediatypes::RatioTime(10));
  EXPECT_EQ(source->GetFrameRate(), nuvmediatypes::FrameRate::FromRate(24));
  EXPECT_EQ(source->GetFrameSize(), (nuvcore::geom::RectT<std::int32_t>{0, 0, 320, 180}));
  EXPECT_TRUE(source->HasAudio());
  EXPECT_EQ(source->GetAudioChannelLayout().size(), 2u);
  EXPECT_EQ(source->GetParentProjectFile().FullPath(), nuvcore::utility::ToUTF16(path));
  EXPECT_FALSE(source->GetContentState().IsNil());

  // Wait returns at an answer, so a second callback could still be on its way. The counts are read
  // after the link has gone idle, so that a duplicate would show up in them.
  veyra::LinkClient::WaitForIdle();
  EXPECT_EQ(created.Count(), 1);
  EXPECT_EQ(connected.Count(), 1);
  EXPECT_EQ(found.Count(), 1);
  // Exact counts, so they hold only if the counters stand at zero when the test begins. The
  // OpenProject made through the helper counts like the calls made here.
  EXPECT_EQ(CallCounters::Get(Operation::CreateVeyraServer), 1u);
  EXPECT_EQ(CallCounters::Get(Operation::Connect), 1u);
  EXPECT_EQ(CallCounters::Get(Operation::OpenProject), 1u);
  EXPECT_EQ(CallCounters::Get(Operation::GetSource), 1u);
  EXPECT_EQ(CallCounters::InFlight(), 0u);
}

TEST_F(LinkClientTest, FailuresAnswerOnceWithAStatus) {
  const auto server = ConnectServer<veyra::SplicaServer>();
  ASSERT_TRUE(server);
  // The two Unsupported cases differ in where the mismatch shows: comp.vtp already has another
  // extension, while liar.splx has the right extension and names the other application inside. The
  // path of the missing file is only composed, and no file is written there.
  const struct {
    const char* name;
    std::string path;
    ConnectionStatus expected;
  } cases[] = {
      {"missing file", folder.PathOf("missing.splx"), veyra::kConnectionStatus_NotFound},
      {"other application's extension", folder.Write("comp.vtp", R"({"application": "Vitrel", "sources": []})"),
       veyra::kConnectionStatus_Unsupported},
      {"other application inside", folder.Write("liar.splx", R"({"application": "Vitrel", "sources": []})"),
       veyra::kConnectionStatus_Unsupported},
      {"malformed", folder.Write("broken.splx", "{\"application\": \"Splica\", \"sources\": ["), veyra::kConnectionStatus_BadInput},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Probe<ConnectionStatus, boost::shared_ptr<veyra::Project>> probe;
    server->OpenProject(probe.Callback(), FileOf(c.path));
    auto [status, project] = probe.Wait();
    EXPECT_EQ(status, c.expected);
    EXPECT_FALSE(project);
    veyra::LinkClient::WaitForIdle();
    EXPECT_EQ(probe.Count(), 1);
    EXPECT_TRUE(probe.OnLinkThread());
  }
}

// The project opens normally and the id is freshly made, so it matches no source in the file. The
// answer must carry both the status and a null pointer.
TEST_F(LinkClientTest, UnknownSourceAnswersNotFound) {
  const auto server = ConnectServer<veyra::SplicaServer>();
  auto [status, project] = OpenProject(*server, path);
  ASSERT_TRUE(project);
  Probe<ConnectionStatus, boost::shared_ptr<veyra::Source>> probe;
  project->GetSource(probe.Callback(), nuvcore::utility::Guid::CreateUnique());
  auto [foundStatus, source] = probe.Wait();
  EXPECT_EQ(foundStatus, veyra::kConnectionStatus_NotFound);
  EXPECT_FALSE(source);
}

// Each fault kind, on an operation late in the chain, gives exactly one callback.
struct FaultCase {
  const char* name;
  Fault fault;
  ConnectionStatus expectedStatus;
  // Kept apart from expectedStatus because success does not imply an object: the "empty" case
  // answers status 0 with a null source, which a caller has to check for.
  bool expectSource;
};

// Inherits the folder and project file of LinkClientTest and adds the fault as the test parameter.
class LinkClientFaultTest : public LinkClientTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(LinkClientFaultTest, GetSourceAnswersOnce) {
  const auto server = ConnectServer<veyra::SplicaServer>();
  auto [status, project] = OpenProject(*server, path);
  ASSERT_TRUE(project);
  // Set after the project is open and before the call under test, and for GetSource alone, so the
  // steps that lead up to it run without a fault.
  FaultInjection::Set(Operation::GetSource, GetParam().fault);
  Probe<ConnectionStatus, boost::shared_ptr<veyra::Source>> probe;
  project->GetSource(probe.Callback(), nuvcore::utility::Guid(std::string_view(kSequenceID)));
  // A late fault with a negative delay keeps its answer until ReleaseHeld, so the test has to let
  // it go. Fault::Late(5) has a delay of its own and skips this block, as its answer may come at
  // any moment.
  if (GetParam().fault.action == Fault::Action::kLate && GetParam().fault.delayMilliseconds < 0) {
    testwait::Until([] { return FaultInjection::HeldCount() >= 1; }, "one held answer of the link");
    // Means something only after the wait above: before the answer is held, a count of 0 could
    // just mean that the call had not got that far.
    EXPECT_EQ(probe.Count(), 0);
    EXPECT_EQ(FaultInjection::ReleaseHeld(), 1u);
  }
  auto [answered, source] = probe.Wait();
  EXPECT_EQ(answered, GetParam().expectedStatus);
  EXPECT_EQ(static_cast<bool>(source), GetParam().expectSource);
  veyra::LinkClient::WaitForIdle();
  EXPECT_EQ(probe.Count(), 1);
  EXPECT_TRUE(probe.OnLinkThread());
  EXPECT_EQ(CallCounters::Get(Operation::GetSource), 1u);
}

// The last argument turns each case's name into part of the test's name, so names must be unique
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Faults, LinkClientFaultTest,
                         ::testing::Values(FaultCase{"status", Fault::Status(-42), -42, false},
                                           FaultCase{"empty", Fault::Empty(), 0, false},
                                           FaultCase{"held", Fault::Late(), 0, true},
                                           FaultCase{"delayed", Fault::Late(5), 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinkClientTest, FaultsSkipAndCount) {
  const auto server = ConnectServer<veyra::SplicaServer>();
  auto [status, project] = OpenProject(*server, path);
  ASSERT_TRUE(project);
  // Skip(1) lets the first call through, Times(2) then fails two, and the fault is used up. Calls
  // 0 to 3 therefore answer 0, -9, -9, 0.
  FaultInjection::Set(Operation::GetSource, Fault::Status(-9).Skip(1).Times(2));
  std::vector<ConnectionStatus> answers;
  for (int i = 0; i < 4; ++i) {
    Probe<ConnectionStatus, boost::shared_ptr<veyra::Source>> probe;
    project->GetSource(probe.Callback(), nuvcore::utility::Guid(std::string_view(kSequenceID)));
    // Waiting inside the loop keeps one call in flight at a time, so the answers are in call order
    // and the fault meets the calls in that order too.
    answers.push_back(std::get<0>(probe.Wait()));
  }
  EXPECT_EQ(answers, (std::vector<ConnectionStatus>{0, -9, -9, 0}));
}

TEST_F(LinkClientTest, DestroyingTheObjectAnswersItsCallsInFlight) {
  const auto server = ConnectServer<veyra::SplicaServer>();
  auto [status, project] = OpenProject(*server, path);
  ASSERT_TRUE(project);
  FaultInjection::Set(Operation::GetSource, Fault::Late());
  Probe<ConnectionStatus, boost::shared_ptr<veyra::Source>> probe;
  project->GetSource(probe.Callback(), nuvcore::utility::Guid(std::string_view(kSequenceID)));
  // The call must be in flight with its answer held before the project goes; otherwise the reset
  // below could meet the call at some other stage.
  testwait::Until([] { return FaultInjection::HeldCount() >= 1; }, "one held answer of the link");
  // Drops the test's own reference to the project. The waiting call is then answered by the
  // destruction, as nothing here has released the held answer.
  project.reset();
  auto [answered, source] = probe.Wait();
  EXPECT_EQ(answered, veyra::kConnectionStatus_ObjectDestroyed);
  EXPECT_FALSE(source);
  // Nothing is left to release: the destroyed object's call has given up its held answer, which
  // could otherwise have run the callback a second time.
  EXPECT_EQ(FaultInjection::ReleaseHeld(), 0u);
  veyra::LinkClient::WaitForIdle();
  EXPECT_EQ(probe.Count(), 1);
}

TEST_F(LinkClientTest, AServerMayBeDroppedWhileItAnswers) {
  // A caller may ask a typed server for a session and let it go at once.
  Probe<ConnectionStatus, boost::shared_ptr<veyra::Server>> probe;
  {
    // Goes out of scope at the end of this block, perhaps before Connect has answered. The probe
    // is declared outside because the callback still writes to it afterwards.
    auto typed = CreateServer<veyra::SplicaServer>();
    ASSERT_TRUE(typed);
    typed->Connect(probe.Callback(), -1);
  }
  auto [status, server] = probe.Wait();
  EXPECT_EQ(status, 0);
  ASSERT_TRUE(server);
  // Shows that the session is usable, and not merely delivered, after the typed server it came
  // from has been let go.
  auto [openStatus, project] = OpenProject(*server, path);
  EXPECT_EQ(openStatus, 0);
}

TEST_F(LinkClientTest, ShutdownAnswersCallsInFlightAndLaterCalls) {
  auto opened = OpenSequence(path);
  ASSERT_TRUE(opened.source);
  FaultInjection::Set(Operation::DoesSourceContainLink, Fault::Late());
  Probe<ConnectionStatus, bool> inFlight;
  opened.source->DoesSourceContainLink(inFlight.Callback());
  testwait::Until([] { return FaultInjection::HeldCount() >= 1; }, "one held answer of the link");

  EXPECT_TRUE(opened.source->IsConnected());
  // Called with one answer still held. Shutdown has to answer that call itself, since no
  // ReleaseHeld follows.
  veyra::LinkClient::Shutdown();
  EXPECT_EQ(std::get<0>(inFlight.Wait()), veyra::kConnectionStatus_ClientShutDown);
  EXPECT_FALSE(opened.source->IsConnected()) << "a source of the ended connection says so";

  Probe<ConnectionStatus, boost::shared_ptr<veyra::Source>> later;
  // The project outlives its connection, and a call on it is still answered through the callback,
  // with the same status as the call that was in flight.
  opened.project->GetSource(later.Callback(), nuvcore::utility::Guid(std::string_view(kSequenceID)));
  EXPECT_EQ(std::get<0>(later.Wait()), veyra::kConnectionStatus_ClientShutDown);
  EXPECT_TRUE(later.OnLinkThread());

  // Removes the late fault before new calls are made, so that it cannot hold an answer of the
  // fresh connection.
  FaultInjection::ClearAll();
  // Shutdown ends the connections there are but not the use of the client: opening again gives a
  // connected source, while the old one stays disconnected.
  const auto fresh = OpenSequence(path);
  ASSERT_TRUE(fresh.source);
  EXPECT_TRUE(fresh.source->IsConnected());
  EXPECT_FALSE(opened.source->IsConnected());
  veyra::LinkClient::WaitForIdle();
  EXPECT_EQ(inFlight.Count(), 1);
  EXPECT_EQ(later.Count(), 1);
}

TEST_F(LinkClientTest, CancelAnswersTheRenderOnce) {
  auto opened = OpenSequence(path);
  ASSERT_TRUE(opened.source);
  Probe<ConnectionStatus, boost::shared_ptr<veyra::VideoRenderer>> acquired;
  opened.source->GetVideoRenderer(acquired.Callback(), veyra::VideoRenderOptions());
  auto [status, renderer] = acquired.Wait();
  ASSERT_TRUE(renderer);
  FaultInjection::Set(Operation::RenderVideo, Fault::Late());
  // A render answers with its id first and its status last, unlike the other calls here, so the
  // status is the third element.
  Probe<nuvcore::utility::Guid, boost::shared_ptr<xlane::BinaryReference>, std::int32_t> rendered;
  // Chosen by the caller, and the one thing that ties the cancel to its render: the same id goes
  // into both calls and comes back in the answer.
  const auto id = nuvcore::utility::Guid::CreateUnique();
  renderer->RenderVideo(rendered.Callback(), id, nuvmediatypes::RatioTime(1));
  testwait::Until([] { return FaultInjection::HeldCount() >= 1; }, "one held answer of the link");
  renderer->CancelVideoRender(id);
  auto [answeredID, block, answered] = rendered.Wait();
  EXPECT_EQ(answeredID, id);
  EXPECT_FALSE(block);
  EXPECT_EQ(answered, veyra::kConnectionStatus_Cancelled);
  // The cancel has used up the held answer, so no late frame can follow the Cancelled one.
  EXPECT_EQ(FaultInjection::ReleaseHeld(), 0u);
  veyra::LinkClient::WaitForIdle();
  EXPECT_EQ(rendered.Count(), 1);
  EXPECT_EQ(CallCounters::Get(Operation::CancelVideoRender), 1u);
}

TEST_F(LinkClientTest, ManyConcurrentCallsEachAnswerOnce) {
  auto opened = OpenSequence(path);
  ASSERT_TRUE(opened.source);
  constexpr int kCalls = 64;
  std::vector<std::unique_ptr<Probe<ConnectionStatus, bool>>> probes;
  // All probes exist before a thread starts, so the vector does not change while the callers read
  // it.
  for (int i = 0; i < kCalls; ++i) probes.push_back(std::make_unique<Probe<ConnectionStatus, bool>>());
  // The fault fails 32 of the 64 calls. Which ones depends on how the threads interleave, so the
  // test checks the number of failures and not their positions.
  FaultInjection::Set(Operation::DoesSourceContainLink, Fault::Status(-3).Times(kCalls / 2));
  std::vector<std::jthread> callers;
  for (int t = 0; t < 4; ++t)
    callers.emplace_back([&, t] {
      // Each thread takes every fourth probe from its own number on: thread 1 takes 1, 5, 9 up to
      // 61. That is 16 calls for each of the 4 threads, and no probe is used twice.
      for (int i = t; i < kCalls; i += 4) opened.source->DoesSourceContainLink(probes[static_cast<std::size_t>(i)]->Callback());
    });
  for (auto& caller : callers) caller.join();
  int failures = 0;
  for (auto& probe : probes) failures += std::get<0>(probe->Wait()) != 0 ? 1 : 0;
  veyra::LinkClient::WaitForIdle();
  for (auto& probe : probes) EXPECT_EQ(probe->Count(), 1);
  EXPECT_EQ(failures, kCalls / 2);
  EXPECT_EQ(CallCounters::Get(Operation::DoesSourceContainLink), std::uint64_t(kCalls));
}

TEST_F(LinkClientTest, EmptyFileServerLinkAnswersFailure) {
  Probe<ConnectionStatus, boost::shared_ptr<veyra::FileServer>> probe;
  // With no server to link to, the failure must still come through the callback. The test asks for
  // a status other than 0 and does not fix which one.
  veyra::SplicaServer::CreateFileServerLink(nullptr, probe.Callback());
  auto [status, fileServer] = probe.Wait();
  EXPECT_NE(status, 0);
  EXPECT_FALSE(fileServer);
  EXPECT_TRUE(probe.OnLinkThread());
}

}  // namespace

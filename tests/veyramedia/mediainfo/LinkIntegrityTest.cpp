// Link integrity of a media info against the in-process render server: the circular-
// dependency checks and the host kinds that ask them, the refresh and its changed and
// deleted messages (also for answers that come after the media info is gone, and for a
// refresh that races frame and audio reads), duplication for both opening paths and the
// render settings edit over a scripted main window; and the link integrity on its own,
// refreshing through a link project the test answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ComponentOwner.h"
#include "FakeLinkSource.h"
#include "Hulm/MediaInfoChangedMessage.h"
#include "Hulm/MediaInfoDeletedMessage.h"
#include "MediaInfoLinkFixture.h"
#include "Quor/MediaTypes.h"
#include "VeyraMedia/PreferencesExports.h"
#include "WaitLimit.h"
#include "Zyl/StationRegistry.h"
#include "linkwire/VitrelRenderOptions.h"
#include "mediainfo/LinkIntegrity.h"
#include "mediainfo/MediaInfoLink.h"
#include "mediainfo/VeyraMediaInfo.h"
#include "nuvui/ui/ScriptedDialogRunner.h"
#include "nuvworkspace/workspace/WorkspaceUtils.h"
#include "source/VeyraSource.h"

namespace {

using InfoTest::kFirstID;
using InfoTest::kMissingID;
using InfoTest::kSecondID;
using nuvcore::utility::Guid;
using nuvcore::utility::UTF16String;
using veyra::Operation;
using VeyraMedia::VeyraMediaInfo;

// An item of another project that the first source links.
const Guid kLinkedItemID{0x11111111, 0x2222, 0x4333, {0x84, 0x44, 0x55, 0x55, 0x66, 0x66, 0x77, 0x77}};

// The form of std::equal with both ends given also compares the lengths, so a buffer that is
// merely a prefix of the other counts as different.
bool SameBytes(const Quor::BinaryData& a, const Quor::BinaryData& b) {
  return std::equal(a.GetData(), a.GetData() + a.GetSize(), b.GetData(), b.GetData() + b.GetSize());
}

// The messages that reach the UI thread from one station, in order: "changed" or "deleted".
class StationRecorder {
 public:
  explicit StationRecorder(const Zyl::StationID& station) {
    // The callback captures this, so the recorder must stay at one address and must be
    // unsubscribed before its members go.
    mSubscription = Zyl::StationRegistry::Subscribe(station, [this](const Zyl::Message& message) {
      // Delivery and the reading of the list can happen on different threads, so both sides take
      // the mutex.
      const std::lock_guard lock(mMutex);
      // Messages of other types match neither cast and are left out, so the lists compared in the
      // tests hold only these two kinds.
      if (Zyl::MessageCast<Hulm::MediaInfoChangedMessage>(message)) mMessages.emplace_back("changed");
      if (Zyl::MessageCast<Hulm::MediaInfoDeletedMessage>(message)) mMessages.emplace_back("deleted");
    });
  }
  // Unsubscribing in the destructor body comes before the mutex and the list are destroyed, so no
  // later message is recorded into dead members.
  ~StationRecorder() { Zyl::StationRegistry::Unsubscribe(mSubscription); }
  // After every message posted so far has been delivered.
  std::vector<std::string> Messages() {
    // The flush has to come before the lock. Delivery runs the callback, which takes the same
    // mutex, so flushing while holding it would deadlock.
    Zyl::StationUtils::FlushUIThread();
    const std::lock_guard lock(mMutex);
    return mMessages;
  }
  // Waits until `count` messages have been delivered, at most the wait limit.
  bool WaitForMessages(std::size_t count) {
    // Each poll flushes the UI thread again, so messages posted after the wait began are counted
    // too. The condition is "at least", so callers still compare the exact list afterwards.
    return testwait::Until([&] { return Messages().size() >= count; },
                           std::to_string(count) + " changed or deleted messages");
  }

 private:
  std::mutex mMutex;
  std::vector<std::string> mMessages;
  Zyl::SubscriptionID mSubscription = 0;
};

class LinkIntegrity : public InfoTest::LinkTest {
 protected:
  // A Splica project: the first source links an item of another project, the second
  // links nothing. `firstExtra` is added to the first source.
  UTF16String WriteLinkingProject(const std::string& name, const std::string& application = "Splica",
                                  const std::string& firstExtra = "") {
    // The project text is assembled from fragments, so firstExtra must begin with a comma, as in
    // ", \"workIn\": 2", to continue the JSON object of the first source.
    return Write(name, InfoTest::ProjectJSON(
                           application, {InfoTest::SourceJSON(kFirstID, "Sequence 01",
                                                              ", \"links\": [\"" + kLinkedItemID.AsStdString() + "\"]" +
                                                                  firstExtra),
                                         InfoTest::SourceJSON(kSecondID, "Second")}));
  }
  Zyl::InterfaceRef<VeyraMediaInfo> Open(const UTF16String& path, const Guid& id = kFirstID) {
    Zyl::InterfaceRef<VeyraMediaInfo> info;
    // A failed opening is recorded but does not stop the test, and the reference returned may then
    // be empty.
    EXPECT_EQ(VeyraMediaInfo::Create(info, path, id), Zyl::kResult_Success);
    return info;
  }
  // Gives a borrowed pointer to the concrete source object. The temporary reference is gone on
  // return, so the media info must outlive its use.
  static VeyraMedia::VeyraSource* SourceObject(VeyraMediaInfo& info) {
    return static_cast<VeyraMedia::VeyraSource*>(info.GetSource(Quor::kMediaType_Video).Get());
  }
  // Waits until every link-client call has had its callback, at most 10 s, so that what a
  // callback posts has been posted.
  static void Settle() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls with a time limit because a call whose answer never comes would otherwise hang the
    // whole run. A timeout is reported as a failure, but the test then goes on, since this helper
    // returns nothing to its caller.
    while (veyra::CallCounters::InFlight() != 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << veyra::CallCounters::InFlight() << " link-client calls still without an answer after 10 s";
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    veyra::LinkClient::WaitForIdle();
  }
  // Waits until `count` answers are held by late faults, at most 10 s.
  static bool WaitForHeld(std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Returns false on a timeout so that the caller can assert on it. Releasing answers before any
    // are held would leave the test checking nothing.
    while (veyra::FaultInjection::HeldCount() < count) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "held " << veyra::FaultInjection::HeldCount() << " of " << count << " answers after 10 s";
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
};

// ---- circular dependency ----

TEST_F(LinkIntegrity, OnlyTheCompositingApplicationAndTheEditorAsk) {
  const auto path = WriteLinkingProject("links.splx");
  const auto info = Open(path);
  struct Case {
    std::int32_t kind;
    bool asks;
  };
  for (const Case c : {Case{1, true}, Case{5, true}, Case{8, false}, Case{11, false}, Case{0, false}, Case{2, false}}) {
    SCOPED_TRACE("host kind " + std::to_string(c.kind));
    // The application type is global state and not part of the media info, so one opened object
    // can be asked under each host kind in turn.
    Tov::SetApplicationType(c.kind);
    // The opening has already made calls, so the total is compared with a snapshot rather than
    // with zero.
    const auto before = AllCalls();
    EXPECT_EQ(info->HasCircularDependency(kLinkedItemID), c.asks);
    EXPECT_EQ(info->IsSourceLinked(kLinkedItemID), c.asks);
    EXPECT_EQ(info->DoesSourceContainLink(), c.asks);
    if (!c.asks) {
      EXPECT_EQ(AllCalls(), before) << "no server traffic";
    }
  }
}

TEST_F(LinkIntegrity, ALinkedItemAnswersWithoutAskingWhetherTheSourceContainsLinks) {
  const auto info = Open(WriteLinkingProject("links.splx"));
  // Clears the calls made by the opening, so the counts below belong to the single query that
  // follows.
  veyra::CallCounters::Reset();
  EXPECT_TRUE(info->HasCircularDependency(kLinkedItemID));
  EXPECT_EQ(Calls(Operation::IsSourceLinked), 1u);
  // A linked item already settles the answer, so the second question is skipped. Asking it anyway
  // would cost a needless round trip to the server.
  EXPECT_EQ(Calls(Operation::DoesSourceContainLink), 0u);
}

TEST_F(LinkIntegrity, AnItemNotLinkedAsksWhetherTheSourceContainsLinks) {
  const auto path = WriteLinkingProject("links.splx");
  struct Case {
    Guid source;
    bool circular;
  };
  for (const Case c : {Case{kFirstID, true}, Case{kSecondID, false}}) {
    const auto info = Open(path, c.source);
    veyra::CallCounters::Reset();
    // The direct query makes the first IsSourceLinked call, and HasCircularDependency makes the
    // second before it falls back to the other question. That explains the counts 2 and 1 below.
    EXPECT_FALSE(info->IsSourceLinked(kMissingID));
    // An item that is not linked still counts as circular when the source contains any link at
    // all, as with the first source. The second source links nothing and gives false.
    EXPECT_EQ(info->HasCircularDependency(kMissingID), c.circular);
    EXPECT_EQ(Calls(Operation::IsSourceLinked), 2u);
    EXPECT_EQ(Calls(Operation::DoesSourceContainLink), 1u);
  }
}

TEST_F(LinkIntegrity, TheProjectAnswersForEveryOneOfItsSources) {
  // The second source links nothing, but its project holds a source that links the item.
  const auto info = Open(WriteLinkingProject("links.splx"), kSecondID);
  EXPECT_TRUE(info->IsSourceLinked(kLinkedItemID));
  EXPECT_FALSE(info->DoesSourceContainLink());
}

TEST_F(LinkIntegrity, ALinkClientFailureAnswersFalse) {
  const auto info = Open(WriteLinkingProject("links.splx"));
  // Both operations must fail here. If only the first did, the fallback question would still
  // answer true for this source and hide the failure's effect.
  for (const auto operation : {Operation::IsSourceLinked, Operation::DoesSourceContainLink}) {
    veyra::FaultInjection::Set(operation, veyra::Fault::Status(veyra::kConnectionStatus_Failed));
  }
  EXPECT_FALSE(info->IsSourceLinked(kLinkedItemID));
  EXPECT_FALSE(info->DoesSourceContainLink());
  EXPECT_FALSE(info->HasCircularDependency(kLinkedItemID));
}

TEST_F(LinkIntegrity, ARemoteAssetHasNoProjectAndAsksNothingOfIt) {
  const auto path = WriteLinkingProject("asset.vtp", "Vitrel");
  Zyl::InterfaceRef<VeyraMediaInfo> info;
  ASSERT_EQ(VeyraMediaInfo::Create(
                info, veyra::UbiqaAssetRequestInfo::Make(kFirstID, nuvcore::utility::ToStdString(std::u16string_view(path)), 7)),
            Zyl::kResult_Success);
  veyra::CallCounters::Reset();
  EXPECT_FALSE(info->IsSourceLinked(kLinkedItemID));
  // The answer is false because there is no project to ask, not because the server said so; the
  // file does contain the link.
  EXPECT_EQ(Calls(Operation::IsSourceLinked), 0u);
  EXPECT_TRUE(info->DoesSourceContainLink()) << "its source still answers";
}

// ---- refresh ----

TEST_F(LinkIntegrity, AnotherExistingPathDoesNothingAtAll) {
  const auto path = WriteLinkingProject("links.splx");
  // This file really exists, so the refresh is ignored because the path is not the clip's own, and
  // not because of anything about the file.
  const auto other = WriteLinkingProject("other.splx");
  const auto info = Open(path);
  StationRecorder recorder(info->GetStationID());
  veyra::CallCounters::Reset();
  EXPECT_EQ(info->RefreshFile(other), Zyl::kResult_Success);
  Settle();
  EXPECT_TRUE(recorder.Messages().empty());
  EXPECT_EQ(AllCalls(), 0u);
}

TEST_F(LinkIntegrity, AMissingFileOrEmptyPathIsDeletedAtOnce) {
  const auto path = WriteLinkingProject("links.splx");
  const auto info = Open(path);
  StationRecorder recorder(info->GetStationID());
  std::filesystem::remove(Folder() / "links.splx");
  veyra::CallCounters::Reset();
  EXPECT_EQ(info->RefreshFile(path), Zyl::kResult_Success);
  // Neither this path nor the next one is the clip's own, yet both are reported as deleted. The
  // check for a missing file therefore comes before the comparison of paths.
  EXPECT_EQ(info->RefreshFile(UTF16String()), Zyl::kResult_Success);
  EXPECT_EQ(info->RefreshFile(PathOf("never-there.splx")), Zyl::kResult_Success);
  EXPECT_EQ(recorder.Messages(), (std::vector<std::string>{"deleted", "deleted", "deleted"}));
  EXPECT_EQ(Calls(Operation::GetSource), 0u) << "decided without the server";
}

TEST_F(LinkIntegrity, TheSameContentStatePostsNothingAndKeepsTheLinkSource) {
  const auto path = WriteLinkingProject("links.splx");
  const auto info = Open(path);
  StationRecorder recorder(info->GetStationID());
  const auto before = info->CopyLinkSource();
  EXPECT_EQ(info->RefreshFile(path), Zyl::kResult_Success);
  Settle();
  EXPECT_TRUE(recorder.Messages().empty());
  EXPECT_EQ(Calls(Operation::GetSource), 2u) << "the opening's and the refresh's";
  // Compares the object itself and not only its state. The answer to the refresh brings no
  // replacement when the content state is equal.
  EXPECT_EQ(info->CopyLinkSource(), before);
  EXPECT_EQ(SourceObject(*info)->GetContentState(), before->GetContentState());
}

TEST_F(LinkIntegrity, AChangedContentStatePostsOneChangedMessageAndTakesTheNewSource) {
  const auto path = WriteLinkingProject("links.splx");
  const auto info = Open(path);
  StationRecorder recorder(info->GetStationID());
  const auto before = info->CopyLinkSource();
  const Guid stateBefore = SourceObject(*info)->GetContentState();
  // Adding a work-in point alters the content, and with it the content state that the refresh
  // compares.
  WriteLinkingProject("links.splx", "Splica", ", \"workIn\": 2");
  EXPECT_EQ(info->RefreshFile(path), Zyl::kResult_Success);
  Settle();
  EXPECT_EQ(recorder.Messages(), std::vector<std::string>{"changed"});
  const auto after = info->CopyLinkSource();
  EXPECT_NE(after, before);
  EXPECT_NE(SourceObject(*info)->GetContentState(), stateBefore);
  EXPECT_EQ(SourceObject(*info)->GetContentState(), after->GetContentState());
  // Read through the media info, so this shows that its queries already use the new link source
  // and not values kept from the opening.
  EXPECT_EQ(info->GetWorkInPoint(), nuvmediatypes::RatioTimeToTime(nuvmediatypes::RatioTime(2)));
  EXPECT_EQ(info->GetFilePath(), path) << "a refresh changes neither the path nor the identifier";
  EXPECT_EQ(info->GetSourceID(), kFirstID);

  // The second refresh has to compare with the state taken by the first. Comparing with the
  // opening's state would post "changed" again for the same file.
  EXPECT_EQ(info->RefreshFile(path), Zyl::kResult_Success);
  Settle();
  EXPECT_EQ(recorder.Messages(), std::vector<std::string>{"changed"}) << "nothing changed since";
}

TEST_F(LinkIntegrity, ConcurrentRefreshesOfOneChangeTellItOnce) {
  const auto path = WriteLinkingProject("links.splx");
  const auto info = Open(path);
  StationRecorder recorder(info->GetStationID());
  WriteLinkingProject("links.splx", "Splica", ", \"workIn\": 3");
  {
    // The threads join when this block ends, so all four refreshes have been issued before the
    // wait for their answers begins.
    std::vector<std::jthread> threads;
    for (int i = 0; i < 4; ++i) threads.emplace_back([&] { info->RefreshFile(path); });
  }
  Settle();
  // All four answers carry the same new state, but only the first to arrive may find a difference.
  // Comparing and replacing the link source must therefore act as one step, or two answers could
  // both announce the change.
  EXPECT_EQ(recorder.Messages(), std::vector<std::string>{"changed"});
}

TEST_F(LinkIntegrity, AFailureOrAVanishedItemIsDeletedLater) {
  const auto path = WriteLinkingProject("links.splx");
  const auto info = Open(path);
  StationRecorder recorder(info->GetStationID());
  // The fault applies to one call only, so it is used up by the next refresh and does not reach
  // the later steps of this test.
  veyra::FaultInjection::Set(Operation::GetSource, veyra::Fault::Status(veyra::kConnectionStatus_Failed).Times(1));
  EXPECT_EQ(info->RefreshFile(path), Zyl::kResult_Success);
  Settle();
  EXPECT_EQ(recorder.Messages(), std::vector<std::string>{"deleted"});

  // An answer that carries no source is treated like a failed one, even without an error status.
  veyra::FaultInjection::Set(Operation::GetSource, veyra::Fault::Empty().Times(1));
  EXPECT_EQ(info->RefreshFile(path), Zyl::kResult_Success);
  Settle();
  EXPECT_EQ(recorder.Messages(), (std::vector<std::string>{"deleted", "deleted"}));

  // The file is still a valid project but no longer holds the clip's item, which counts as deleted
  // for this clip.
  Write("links.splx", InfoTest::ProjectJSON("Splica", {InfoTest::SourceJSON(kSecondID, "Second")}));
  EXPECT_EQ(info->RefreshFile(path), Zyl::kResult_Success);
  Settle();
  EXPECT_EQ(recorder.Messages(), (std::vector<std::string>{"deleted", "deleted", "deleted"}));

  Write("links.splx", "{ this is not a project");
  EXPECT_EQ(info->RefreshFile(path), Zyl::kResult_Success);
  Settle();
  EXPECT_EQ(recorder.Messages().size(), 4u);
  EXPECT_EQ(recorder.Messages().back(), "deleted");

  // Written again as it was: the same content as the source object holds, so nothing.
  WriteLinkingProject("links.splx");
  EXPECT_EQ(info->RefreshFile(path), Zyl::kResult_Success);
  Settle();
  // The count stays at four because the failed refreshes left the kept link source in place. Had
  // they cleared it, the restored file would look like a change.
  EXPECT_EQ(recorder.Messages().size(), 4u);
}

// Final Cut Pro XML and Rastel documents open through a file server and have no link
// project: a refresh opens the file again on the kept file server and compares content
// states, so a file that is only touched or rewritten unchanged tells nothing.
TEST_F(LinkIntegrity, AFileServerClipIsRefreshedByOpeningItsFileAgain) {
  // Each row gives two readable contents with the same identifier, so that only the content state
  // differs between them.
  const struct {
    const char* name;
    const char* file;
    std::string unchanged;
    std::string changed;
  } cases[] = {
      {"Final Cut Pro XML", "cut.xml", InfoTest::FcpXML("Cut", kFirstID), InfoTest::FcpXML("Cut, trimmed", kFirstID)},
      {"Rastel document", "poster.rzd", InfoTest::ProjectJSON("Rastel", {InfoTest::SourceJSON(kFirstID, "Poster")}),
       InfoTest::ProjectJSON("Rastel", {InfoTest::SourceJSON(kFirstID, "Poster", ", \"workIn\": 2")})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = Write(c.file, c.unchanged);
    const auto info = Open(path);
    ASSERT_TRUE(info);
    StationRecorder recorder(info->GetStationID());
    const auto before = info->CopyLinkSource();
    veyra::CallCounters::Reset();
    // Writes the same bytes again, which touches the file on disk without changing what it holds.
    Write(c.file, c.unchanged);
    EXPECT_EQ(info->RefreshFile(path), Zyl::kResult_Success);
    Settle();
    EXPECT_TRUE(recorder.Messages().empty()) << "rewritten unchanged";
    // One file opening and no GetSource call show that the refresh took the file server's route
    // and did not go through a project.
    EXPECT_EQ(Calls(Operation::OpenFile), 1u);
    EXPECT_EQ(Calls(Operation::GetSource), 0u);
    EXPECT_EQ(info->CopyLinkSource(), before);

    Write(c.file, c.changed);
    EXPECT_EQ(info->RefreshFile(path), Zyl::kResult_Success);
    Settle();
    EXPECT_EQ(recorder.Messages(), std::vector<std::string>{"changed"});
    EXPECT_NE(info->CopyLinkSource(), before);
    EXPECT_EQ(SourceObject(*info)->GetContentState(), info->CopyLinkSource()->GetContentState());

    // The file exists, so the refresh has to ask the server, and the failed opening is what turns
    // into "deleted".
    Write(c.file, "damaged");
    EXPECT_EQ(info->RefreshFile(path), Zyl::kResult_Success);
    Settle();
    EXPECT_EQ(recorder.Messages(), (std::vector<std::string>{"changed", "deleted"}));

    std::filesystem::remove(Folder() / c.file);
    veyra::CallCounters::Reset();
    EXPECT_EQ(info->RefreshFile(path), Zyl::kResult_Success);
    // Checked without settling first, because a missing file posts its message during the refresh
    // itself and Messages flushes the UI thread.
    EXPECT_EQ(recorder.Messages(), (std::vector<std::string>{"changed", "deleted", "deleted"}));
    EXPECT_EQ(AllCalls(), 0u) << "a missing file is decided without the server";
  }
}

// A remote asset's path names no file on disk: a refresh tells nothing and asks nothing.
TEST_F(LinkIntegrity, ARemoteAssetRefreshPostsNothing) {
  const auto path = WriteLinkingProject("asset.vtp", "Vitrel");
  Zyl::InterfaceRef<VeyraMediaInfo> info;
  ASSERT_EQ(VeyraMediaInfo::Create(
                info, veyra::UbiqaAssetRequestInfo::Make(kFirstID, nuvcore::utility::ToStdString(std::u16string_view(path)), 7)),
            Zyl::kResult_Success);
  StationRecorder recorder(info->GetStationID());
  veyra::CallCounters::Reset();
  // Tries the asset's own path, the path of the file that does exist on disk, and an empty path.
  // Even the empty one is silent here, whereas a clip opened from a file reports it as deleted.
  for (const UTF16String& refreshed : {info->GetFilePath(), path, UTF16String()}) EXPECT_EQ(info->RefreshFile(refreshed), Zyl::kResult_Success);
  Settle();
  EXPECT_TRUE(recorder.Messages().empty());
  EXPECT_EQ(AllCalls(), 0u);
}

TEST_F(LinkIntegrity, AnAnswerAfterTheMediaInfoIsGoneDoesNothing) {
  const auto path = WriteLinkingProject("links.splx");
  auto info = Open(path);
  // The station identifier is copied out first because the recorder must go on listening after the
  // media info has gone.
  const Zyl::StationID station = info->GetStationID();
  StationRecorder recorder(station);
  // The content really changes, so the held answer would post "changed" if it were still acted on.
  // With an unchanged file the empty list would prove nothing.
  WriteLinkingProject("links.splx", "Splica", ", \"workIn\": 1");
  veyra::FaultInjection::Set(Operation::GetSource, veyra::Fault::Late());
  EXPECT_EQ(info->RefreshFile(path), Zyl::kResult_Success) << "returns without waiting for the answer";
  ASSERT_TRUE(WaitForHeld(1));
  // The callback that made the held call holds the media info until it returns: only
  // then is the host's reference the last one.
  veyra::LinkClient::WaitForIdle();
  // The media info's end lets its project go, which answers the held call at last.
  info.Reset();
  veyra::FaultInjection::ReleaseHeld();
  Settle();
  EXPECT_TRUE(recorder.Messages().empty());
}

TEST_F(LinkIntegrity, ARefreshRacingFrameAndAudioReadsLosesNothing) {
  const auto path = WriteLinkingProject("race.splx", "Splica",
                                        ", \"frame\": {\"x\": 0, \"y\": 0, \"width\": 64, \"height\": 36}, "
                                        "\"audio\": {\"sampleRate\": 48000, \"channels\": [100, 101]}");
  const auto info = Open(path);
  StationRecorder recorder(info->GetStationID());
  // Keeps the source object referenced for the readers' whole run; the raw pointer below borrows
  // from the same object.
  const auto clip = info->GetSource(Quor::kMediaType_Video);
  auto* source = SourceObject(*info);
  Hulm::RenderParameters record;
  record.pixelFormat = nuvmediatypes::kPixelFormat_BGRA_8u;
  record.right = 64;
  record.bottom = 36;
  record.pixelAspectRatio = nuvmediatypes::kPixelAspectRatio_Any;
  ASSERT_EQ(source->AdjustRenderParameters(nuvmediatypes::kTime_Zero, &record), Zyl::kResult_Success);
  std::atomic<bool> stop{false};
  std::atomic<int> frameFailures{0}, audioFailures{0}, frames{0};
  {
    // The reader threads join at the end of this block, so the stop flag must be set inside it.
    // Otherwise the joins would wait forever.
    std::vector<std::jthread> readers;
    readers.emplace_back([&] {
      for (std::int64_t index = 0; !stop.load(); ++index) {
        Zyl::InterfaceRef<Quor::IVideoFrame> frame;
        // The index wraps at 200 so that the requested time stays bounded, however many frames the
        // thread gets through.
        const auto time = nuvmediatypes::FrameToTime(index % 200, nuvmediatypes::FrameRate::FromRate(24));
        // Failures are counted in atomics and checked after the join, so a bad read does not end
        // the reader early and the load on the refresh continues.
        if (Zyl::Failed(source->GetFrame(time, &record, Quor::BinaryData(), false, frame)) || !frame) ++frameFailures;
        ++frames;
      }
    });
    readers.emplace_back([&] {
      Velm::AudioBuffer buffer(2, 1024);
      for (std::int64_t block = 0; !stop.load(); ++block) {
        // Each block moves on by 1024 samples and wraps at 400000. Block 390 starts at 399360 and
        // block 391 at 400384 - 400000 = 384.
        const auto time = nuvmediatypes::FrameToTime(block * 1024 % 400000, nuvmediatypes::FrameRate::FromRate(48000));
        if (Zyl::Failed(source->ReadAtPositionChecked(nullptr, buffer, time))) ++audioFailures;
      }
    });
    for (int round = 1; round <= 6; ++round) {
      // The work-in point takes the round's number, so each round differs from the one before and
      // is due exactly one "changed" message.
      WriteLinkingProject("race.splx", "Splica",
                          ", \"frame\": {\"x\": 0, \"y\": 0, \"width\": 64, \"height\": 36}, "
                          "\"audio\": {\"sampleRate\": 48000, \"channels\": [100, 101]}, \"workIn\": " +
                              std::to_string(round));
      info->RefreshFile(path);
      // The refresh's own answer, its message: the readers keep calls in flight all along,
      // so waiting for no call in flight may never end. No ASSERT here: the readers must stop.
      if (!recorder.WaitForMessages(static_cast<std::size_t>(round))) break;
      // Lets the readers work for a moment with the new link source before the next round replaces
      // it.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    stop = true;
  }
  EXPECT_EQ(frameFailures.load(), 0);
  EXPECT_EQ(audioFailures.load(), 0);
  // Without this check the zero failure counts would also be reached by a reader that never ran.
  EXPECT_GT(frames.load(), 0);
  EXPECT_EQ(recorder.Messages(), std::vector<std::string>(6, "changed"));
}

// ---- duplicate ----

TEST_F(LinkIntegrity, DuplicateOpensASecondMediaInfoOfTheSameItem) {
  const auto path = WriteLinkingProject("links.splx");
  // Opens the second source, so a duplicate that simply took the project's first item would not
  // yield the preferences expected below.
  const auto info = Open(path, kSecondID);
  Quor::BinaryData prefs = VeyraMedia::BuildPrefsWithApplicationSpecificRenderOptions(
      kSecondID.AsString(), veyra::VitrelRenderOptions().AsString());
  Zyl::InterfaceRef<Hulm::IMediaInfo> duplicate;
  EXPECT_EQ(info->Duplicate(duplicate, prefs), Zyl::kResult_Success);
  ASSERT_TRUE(duplicate);
  // Duplicate must make a new object. Returning another reference to the same one would satisfy
  // the path and tick count checks.
  EXPECT_NE(duplicate.Get(), info->GetMediaInfo().Get());
  EXPECT_EQ(duplicate->GetFilePath(), path);
  const auto veyraInfo = duplicate.Query<VeyraMedia::IVeyraMediaInfo>();
  ASSERT_TRUE(veyraInfo);
  EXPECT_EQ(veyraInfo->GetTickCount(), info->GetTickCount());
  EXPECT_NE(static_cast<void*>(veyraInfo.Get()), static_cast<void*>(static_cast<VeyraMedia::IVeyraMediaInfo*>(info.Get())));
  EXPECT_TRUE(SameBytes(prefs, VeyraMedia::SourceIDToPrefs(kSecondID))) << "options of a non-compositing project are dropped";
}

// In contrast to the sequence above, a composition carries its options text over to the duplicate,
// rewritten in the current form if it can be read and kept word for word if it cannot.
TEST_F(LinkIntegrity, DuplicateOfACompositionKeepsItsOptionsNormalised) {
  const auto path = WriteLinkingProject("comp.vtp", "Vitrel");
  const auto info = Open(path);
  veyra::VitrelRenderOptions options;
  options.renderGuideLayers = true;
  options.artisanQuality = 3;
  struct Case {
    const char* label;
    UTF16String stored;
    UTF16String expected;  // empty: the identifier only
  };
  // The first row is stored in an older version 3 form and is expected back as AsString writes the
  // same settings. In the last row the version is a word, so the text cannot be read and must
  // survive unchanged.
  const Case cases[] = {
      {"normalised", u"{\"applicationID\":\"Vitrel\",\"version\":3,\"renderguidelayers\":true,\"artisanQuality\":3}",
       [&] {
         auto v3 = options;
         return v3.AsString();
       }()},
      {"none", u"", u""},
      {"unreadable kept", u"{\"applicationID\":\"Vitrel\",\"version\":\"one\"}",
       u"{\"applicationID\":\"Vitrel\",\"version\":\"one\"}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Preferences without any options text are built by another function, so that the "none" row
    // has no text at all.
    Quor::BinaryData prefs = c.stored.empty() ? VeyraMedia::SourceIDToPrefs(kFirstID)
                                              : VeyraMedia::BuildPrefsWithApplicationSpecificRenderOptions(
                                                    kFirstID.AsString(), c.stored);
    Zyl::InterfaceRef<Hulm::IMediaInfo> duplicate;
    EXPECT_EQ(info->Duplicate(duplicate, prefs), Zyl::kResult_Success);
    EXPECT_TRUE(duplicate);
    EXPECT_EQ(VeyraMedia::PrefsToSourceID(prefs), kFirstID);
    EXPECT_EQ(VeyraMedia::PrefsToApplicationSpecificRenderOptions(prefs), c.expected);
  }
}

TEST_F(LinkIntegrity, DuplicateOfARemoteAssetAsksForTheAssetAgain) {
  const auto path = WriteLinkingProject("asset.vtp", "Vitrel");
  Zyl::InterfaceRef<VeyraMediaInfo> info;
  const auto request =
      veyra::UbiqaAssetRequestInfo::Make(kFirstID, nuvcore::utility::ToStdString(std::u16string_view(path)), 7);
  ASSERT_EQ(VeyraMediaInfo::Create(info, request), Zyl::kResult_Success);
  Quor::BinaryData prefs = VeyraMedia::BuildPrefsWithApplicationSpecificRenderOptions(
      info->GetSourceID().AsString(), veyra::VitrelRenderOptions().AsString());
  Zyl::InterfaceRef<Hulm::IMediaInfo> duplicate;
  EXPECT_EQ(info->Duplicate(duplicate, prefs), Zyl::kResult_Success);
  ASSERT_TRUE(duplicate);
  // The counters are not reset, so this is one call from the opening and one from the duplicate.
  // It shows that the request was made again and the asset was not looked for as a file.
  EXPECT_EQ(Calls(Operation::OpenUbiqaAsset), 2u);
  EXPECT_EQ(duplicate->GetFilePath(), info->GetFilePath());
  EXPECT_TRUE(SameBytes(prefs, VeyraMedia::SourceIDToPrefs(info->GetSourceID())));
}

TEST_F(LinkIntegrity, AFailedDuplicateLeavesTheOutputButHasRewrittenThePreferences) {
  const auto path = WriteLinkingProject("links.splx");
  const auto info = Open(path);
  std::filesystem::remove(Folder() / "links.splx");
  Quor::BinaryData prefs = VeyraMedia::BuildPrefsWithApplicationSpecificRenderOptions(kFirstID.AsString(), u"{}");
  // The output starts with a reference in it, so a failed duplicate that cleared or replaced the
  // output would be noticed.
  Zyl::InterfaceRef<Hulm::IMediaInfo> duplicate = info->GetMediaInfo();
  EXPECT_EQ(info->Duplicate(duplicate, prefs), Zyl::kResult_FileNotFound);
  EXPECT_EQ(duplicate.Get(), info->GetMediaInfo().Get());
  // The options text is gone although nothing was opened, so the preferences are rewritten whether
  // or not the opening succeeds. A caller that needs the old ones must keep a copy.
  EXPECT_TRUE(SameBytes(prefs, VeyraMedia::SourceIDToPrefs(kFirstID)));
}

// ---- render settings ----

class RenderSettingsEdit : public LinkIntegrity {
 protected:
  // Installs a main window whose dialogs are run by a script. The window is global, so it is set
  // for each test and removed again in TearDown.
  void SetUp() override {
    LinkIntegrity::SetUp();
    mRunner = std::make_shared<nuvui::ui::ScriptedDialogRunner>();
    nuvworkspace::workspace::WorkspaceUtils::SetMainTopLevelWindow(std::make_shared<nuvworkspace::workspace::TopLevelWindow>(
        std::make_shared<nuvworkspace::workspace::Workspace>(new nuvui::drawbot::SupplierInterface("scripted")),
        mRunner));
  }
  void TearDown() override {
    // Clears the global window before the base fixture is torn down, so the next test does not
    // inherit this one's runner.
    nuvworkspace::workspace::WorkspaceUtils::SetMainTopLevelWindow(nullptr);
    LinkIntegrity::TearDown();
  }
  static Quor::BinaryData PrefsWith(const UTF16String& optionsText) {
    return VeyraMedia::BuildPrefsWithApplicationSpecificRenderOptions(kFirstID.AsString(), optionsText);
  }
  // Reads the settings back out of the preferences, so tests can compare the options as values and
  // do not depend on how the text is spelled.
  static veyra::VitrelRenderOptions OptionsOf(const Quor::BinaryData& prefs) {
    veyra::VitrelRenderOptions options;
    VeyraMedia::ApplicationSpecificRenderOptionsToVitrelRenderOptions(
        VeyraMedia::PrefsToApplicationSpecificRenderOptions(prefs), options);
    return options;
  }

  // Shared with the installed window, so a test can set the steps and read the runs while the
  // dialog code uses the same runner.
  std::shared_ptr<nuvui::ui::ScriptedDialogRunner> mRunner;
};

using Step = nuvui::ui::ScriptedDialogRunner;

TEST_F(RenderSettingsEdit, OkStoresTheDialogsSettingsAndCancelTheSameSettingsNormalised) {
  const auto info = Open(WriteLinkingProject("comp.vtp", "Vitrel"));
  veyra::VitrelRenderOptions stored;
  stored.artisanQuality = 9;
  // Holds the same settings as stored, but in an older version's text. The cancel case needs this
  // difference to show that the text is rewritten even though no setting changed.
  const UTF16String oldForm = u"{\"applicationID\":\"Vitrel\",\"version\":3,\"artisanQuality\":9}";

  Quor::BinaryData prefs = PrefsWith(oldForm);
  mRunner->SetSteps({Step::Choose(u"RenderGuideLayersPopup", 1), Step::Press(u"okButton")});
  // The result 0 stands for OK and 1 for cancel, as the second call below shows; cancelling is not
  // reported as an error.
  EXPECT_EQ(info->EditRenderSettings(prefs, 0, 0, {}), 0);
  auto expected = stored;
  expected.renderGuideLayers = true;
  EXPECT_EQ(OptionsOf(prefs), expected);
  EXPECT_EQ(VeyraMedia::PrefsToSourceID(prefs), kFirstID);

  prefs = PrefsWith(oldForm);
  // The popup is changed before cancelling, so the test shows that the choice is thrown away and
  // not merely that nothing was chosen.
  mRunner->SetSteps({Step::Choose(u"RenderGuideLayersPopup", 1), Step::Press(u"cancelButton")});
  EXPECT_EQ(info->EditRenderSettings(prefs, 0, 0, {}), 1);
  EXPECT_EQ(VeyraMedia::PrefsToApplicationSpecificRenderOptions(prefs), stored.AsString()) << "rewritten, same settings";
  // Both calls must have shown the dialog, or the cancel result could come from a path that never
  // opened it.
  EXPECT_EQ(mRunner->GetRuns().size(), 2u);
}

TEST_F(RenderSettingsEdit, WithoutOptionsTextOrForAnotherApplicationNoDialogIsShown) {
  const auto composition = Open(WriteLinkingProject("comp.vtp", "Vitrel"));
  const auto sequence = Open(WriteLinkingProject("edit.splx"));
  // A step is prepared although no dialog is expected. If one did open, it would be pressed and
  // then appear in the list of runs checked at the end.
  mRunner->SetSteps({Step::Press(u"okButton")});
  struct Case {
    const char* label;
    VeyraMediaInfo* info;
    Quor::BinaryData prefs;
  };
  Case cases[] = {
      {"composition without text", composition.Get(), VeyraMedia::SourceIDToPrefs(kFirstID)},
      {"sequence with text", sequence.Get(), PrefsWith(veyra::VitrelRenderOptions().AsString())},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The edit works on a copy, so the row keeps the original bytes for the comparison.
    Quor::BinaryData prefs = c.prefs;
    EXPECT_EQ(c.info->EditRenderSettings(prefs, 0, 0, {}), 0);
    EXPECT_TRUE(SameBytes(prefs, c.prefs)) << "untouched";
  }
  EXPECT_TRUE(mRunner->GetRuns().empty());
}

TEST_F(RenderSettingsEdit, UnreadableStoredOptionsAreNeitherShownNorReplaced) {
  const auto info = Open(WriteLinkingProject("comp.vtp", "Vitrel"));
  // The flag is a string where a boolean is expected, so the stored text is valid JSON but not
  // valid options.
  const Quor::BinaryData original = PrefsWith(u"{\"applicationID\":\"Vitrel\",\"version\":1,\"renderguidelayers\":\"on\"}");
  Quor::BinaryData prefs = original;
  mRunner->SetSteps({Step::Press(u"okButton")});
  // Unreadable options are an error, unlike missing ones, which return 0. The stored text stays
  // byte for byte, so an edit never overwrites options it could not understand.
  EXPECT_EQ(info->EditRenderSettings(prefs, 0, 0, {}), Zyl::kResult_Failure);
  EXPECT_TRUE(SameBytes(prefs, original));
  EXPECT_TRUE(mRunner->GetRuns().empty());
}

TEST_F(RenderSettingsEdit, TheContextReferenceIsReleasedInEveryCase) {
  const auto info = Open(WriteLinkingProject("comp.vtp", "Vitrel"));
  const auto context = Open(WriteLinkingProject("other.splx"));
  // The opening's last callback may still hold the media info for a moment.
  Settle();
  // Read only after settling, because a reference still held by the opening's callback would be
  // counted here, and its later release would look like one release too many.
  const std::int32_t count = context->StrongCount();
  // The first preferences return early because there is no options text, and the second go on to
  // the dialog. The passed reference must be released on both paths.
  for (const auto& prefs : {VeyraMedia::SourceIDToPrefs(kFirstID), PrefsWith(veyra::VitrelRenderOptions().AsString())}) {
    Quor::BinaryData edited = prefs;
    info->EditRenderSettings(edited, 0, 0, Zyl::InterfaceRef<ZylUnknown>(context->GetMediaInfo().Get()));
    EXPECT_EQ(context->StrongCount(), count);
  }
}

// ---- the link integrity on its own ----

// A link, a station and the link integrity over them, held by a component the way a
// media info holds them.
struct IntegrityParts {
  // The integrity is built over the two other members and the owner's reference count, so it sees
  // the very link that the test fills in later.
  IntegrityParts(const Zyl::BrokeredReferenceCount& references, ZylUnknown&) : integrity(link, references, station) {}
  VeyraMedia::MediaInfoLink link;
  Zyl::StationUtils::ManagedStation station;
  // Must stay the last member. Members are built in the order of declaration and destroyed in
  // reverse, so the link and the station exist before the integrity and outlast it.
  VeyraMedia::LinkIntegrity integrity;
};
using IntegrityOwner = componentowner::ComponentOwner<IntegrityParts>;

// A link project that keeps the callback of GetSource for the test to answer.
class KeptProject : public veyra::Project {
 public:
  // Answers nothing itself. The refresh therefore returns with its question open, and the test
  // decides when and how it is answered.
  void GetSource(SourceCallback callback, Guid sourceID) override {
    find = std::move(callback);
    asked = sourceID;
  }
  // These two never call back, which is enough here because the refresh under test asks only for
  // the source.
  void IsSourceLinked(BoolCallback, Guid) override {}
  void GetItemsAsXML(XMLCallback, std::vector<Guid>) override {}
  nuvcore::filesupport::File GetFile() const override { return nuvcore::filesupport::File(u"/p/edit.splx"); }
  // Stays in place after being called, so one refresh can be given several answers in a row.
  SourceCallback find;
  Guid asked;
};

// Makes a new object on each call, so two sources can carry an equal content state and still be
// told apart by pointer.
boost::shared_ptr<VeyraMediaTest::FakeLinkSource> SourceOfState(const Guid& contentState) {
  VeyraMediaTest::FakeLinkDescription description;
  description.contentState = contentState;
  return VeyraMediaTest::FakeLinkSource::Make(description);
}

using LinkIntegrityOnItsOwn = InfoTest::LinkTest;

TEST_F(LinkIntegrityOnItsOwn, ARefreshAsksTheProjectAgainAndANewStateBecomesTheLinkSourceEverywhere) {
  // The two states differ only in their last byte, so the comparison has to cover the whole
  // identifier.
  const Guid before{0x1, 0x2, 0x4003, {0x80, 0, 0, 0, 0, 0, 0, 1}};
  const Guid after{0x1, 0x2, 0x4003, {0x80, 0, 0, 0, 0, 0, 0, 2}};
  const auto owner = IntegrityOwner::Create();
  VeyraMedia::MediaInfoLink& link = owner->parts.link;
  link.filePath = Write("edit.splx", "{}");
  link.sourceID = kFirstID;
  const auto project = boost::make_shared<KeptProject>();
  link.linkProject = project;
  link.linkSource = SourceOfState(before);
  Zyl::InterfaceRef<VeyraMedia::VeyraSource> sourceObject;
  // The source object starts from the same link source as the link, just as after an opening. It
  // must be placed in the link too, since the refresh has to update both.
  VeyraMedia::VeyraSource::CreateSource(sourceObject, link.linkSource, 0);
  link.sourceObject = sourceObject;
  StationRecorder recorder(owner->parts.station.GetStationID());

  EXPECT_EQ(owner->parts.integrity.RefreshFile(link.filePath), Zyl::kResult_Success);
  ASSERT_TRUE(project->find) << "the project is asked for the item again";
  EXPECT_EQ(project->asked, kFirstID);
  const auto refreshed = SourceOfState(after);
  // The answer is given on the test's own thread, so its effects on the link and the source object
  // can be checked as soon as the call returns.
  project->find(veyra::kConnectionStatus_Success, refreshed);
  EXPECT_EQ(link.Copy(&VeyraMedia::MediaInfoLink::linkSource), refreshed);
  EXPECT_EQ(sourceObject->GetContentState(), after) << "the source object renders the new link source";
  // The message travels through the UI thread, unlike the update of the link, so it has to be
  // waited for.
  ASSERT_TRUE(recorder.WaitForMessages(1));

  // This is a different object with an equal state. Keeping the earlier pointer shows that states
  // are compared and not objects.
  project->find(veyra::kConnectionStatus_Success, SourceOfState(after));
  EXPECT_EQ(link.Copy(&VeyraMedia::MediaInfoLink::linkSource), refreshed) << "the same state changes nothing";
  project->find(veyra::kConnectionStatus_Failed, {});
  ASSERT_TRUE(recorder.WaitForMessages(2));
  // The exact list shows that the second answer, with the unchanged state, posted nothing between
  // the two messages.
  EXPECT_EQ(recorder.Messages(), (std::vector<std::string>{"changed", "deleted"}));
}

}  // namespace

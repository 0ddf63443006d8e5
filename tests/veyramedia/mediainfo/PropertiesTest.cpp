// Media properties and metadata of opened media infos: names, times, picture
// properties, the source object, XMP, document and content identifiers, and the
// progress messages of the opening and of the XMP read.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "WaitLimit.h"
#include "Quor/MediaTypes.h"
#include "VeyraMedia/Exports.h"
#include "Zyl/HashValue.h"
#include "Zyl/MixHash.h"
#include "Zyl/StationRegistry.h"
#include "Zyl/StationUtils.h"
#include "nuvcore/threads/Gate.h"
#include "MediaInfoLinkFixture.h"
#include "mediainfo/PostProgress.h"
#include "mediainfo/VeyraMediaInfo.h"
#include "VeyraMedia/VeyraProgress.h"
#include "source/VeyraSource.h"
#include "FakeLinkSource.h"

namespace {

using InfoTest::kFirstID;
using InfoTest::kSecondID;
using nuvcore::utility::Guid;
using nuvcore::utility::UTF16String;
using nuvmediatypes::RatioTime;
using nuvmediatypes::RatioTimeToTime;
using veyra::Fault;
using veyra::FaultInjection;
using veyra::Operation;
using VeyraMedia::VeyraMediaInfo;
using VeyraMedia::VeyraProgress;

// Progress messages delivered on the UI thread while the recorder lives.
class ProgressRecorder {
 public:
  // The station is registered before the subscription to it. The handler captures this, so the
  // recorder must stay at one address and outlive its subscription.
  ProgressRecorder() {
    Zyl::StationRegistry::RegisterStation(VeyraMedia::GetProgressStation());
    mSubscription = Zyl::StationRegistry::Subscribe(VeyraMedia::GetProgressStation(), [this](const Zyl::Message& m) {
      if (const auto* progress = Zyl::MessageCast<VeyraProgress>(m)) {
        // The handler runs on the UI thread while the test thread reads the list in Messages, so
        // both sides take the mutex.
        const std::lock_guard lock(mMutex);
        mMessages.push_back(*progress);
      }
    });
  }
  // Unsubscribing comes first, so that no handler is attached to the station when it is disposed
  // of and none can reach the members that are about to go.
  ~ProgressRecorder() {
    Zyl::StationRegistry::Unsubscribe(mSubscription);
    Zyl::StationRegistry::DisposeStation(VeyraMedia::GetProgressStation());
  }
  // Flushes the UI thread first, so that messages posted before this call are in the list. The
  // flush must stay outside the lock: the handler takes the same mutex on the UI thread, and
  // flushing while holding it would block both threads. The answer is a copy of everything
  // recorded so far; nothing is cleared.
  std::vector<VeyraProgress> Messages() {
    Zyl::StationUtils::FlushUIThread();
    const std::lock_guard lock(mMutex);
    return mMessages;
  }

 private:
  std::mutex mMutex;
  std::vector<VeyraProgress> mMessages;
  Zyl::SubscriptionID mSubscription = 0;
};

// The text starts with a comma because SourceJSON places it after members of its own. It sets no
// duration, so tests on this source see the 10 seconds they get without one.
const char* const kDetailedSource =
    ", \"start\": 3600, \"workIn\": 2, \"workOut\": 8, \"tickCount\": \"25/2\", \"dropFrame\": true,"
    " \"pixelAspectRatio\": \"10/11\", \"fieldType\": 1, \"xmp\": \"<x:xmpmeta>packet</x:xmpmeta>\"";

class Properties : public InfoTest::LinkTest {
 protected:
  // A failed creation is reported with EXPECT because the fatal ASSERT macros cannot be used in a
  // function that returns a value. The test then goes on with whatever reference Create left.
  Zyl::InterfaceRef<VeyraMediaInfo> Open(const UTF16String& path, const Guid& id) {
    Zyl::InterfaceRef<VeyraMediaInfo> info;
    EXPECT_EQ(VeyraMediaInfo::Create(info, path, id), Zyl::kResult_Success);
    return info;
  }
  // Writes two items into one project: the first with a name and all the detailed properties, the
  // second with an empty name and no extras. Tests on names and identifiers use the second as the
  // contrast.
  UTF16String WriteDetailedProject(const std::string& name = "edit.splx", const std::string& application = "Splica") {
    return Write(name, InfoTest::ProjectJSON(application, {InfoTest::SourceJSON(kFirstID, "Sequence 01", kDetailedSource),
                                                           InfoTest::SourceJSON(kSecondID, "")}));
  }
};

TEST_F(Properties, TimesFlagsAndPictureComeFromTheLinkSource) {
  const auto info = Open(WriteDetailedProject(), kFirstID);
  EXPECT_EQ(info->GetStartTime(), RatioTimeToTime(RatioTime(3600)));
  EXPECT_EQ(info->GetWorkInPoint(), RatioTimeToTime(RatioTime(2)));
  EXPECT_EQ(info->GetWorkOutPoint(), RatioTimeToTime(RatioTime(8)));
  EXPECT_EQ(info->GetTickCount(), RatioTimeToTime(RatioTime(25, 2)));
  EXPECT_TRUE(info->IsDropFrame());
  EXPECT_EQ(info->GetPixelAspectRatio(), (nuvmediatypes::PixelAspectRatio{10, 11}));
  EXPECT_EQ(info->GetFieldType(), static_cast<nuvmediatypes::FieldType>(1));
  EXPECT_FALSE(info->IsFromVitrelProject());
}

TEST_F(Properties, NamesOfAProjectItem) {
  const auto path = WriteDetailedProject();
  const auto info = Open(path, kFirstID);
  EXPECT_EQ(info->GetFilePath(), path);
  // The path is also read through the IMediaFile interface, so that both ways to ask give the text
  // passed to Create.
  EXPECT_EQ(static_cast<Hulm::IMediaFile&>(*info).GetFilePath(), path);
  // A project item is shown as its name, a slash and the file name without its folder. The item
  // with the empty name therefore becomes "/edit.splx" further down.
  EXPECT_EQ(info->GetDisplayName(), u"Sequence 01/edit.splx");
  EXPECT_EQ(info->GetSourceInfoText(), u"Splica sequence Sequence 01 in edit.splx");
  EXPECT_EQ(info->GetSourceInfo().sourceName, u"Sequence 01");
  EXPECT_EQ(info->GetSourceInfo().sourceID, kFirstID);
  EXPECT_EQ(Open(path, kSecondID)->GetDisplayName(), u"/edit.splx") << "an empty name still gets the file name";
}

TEST_F(Properties, DisplayNameOfAFileServerItemIsTheNameAlone) {
  const auto info = Open(Write("cut.xml", InfoTest::FcpXML("Cut 2", kFirstID)), kFirstID);
  EXPECT_EQ(info->GetDisplayName(), u"Cut 2");
}

TEST_F(Properties, CompositionIsFromAVitrelProject) {
  const auto info = Open(WriteProject("comp.vtp", "Vitrel"), kFirstID);
  EXPECT_TRUE(info->IsFromVitrelProject());
  EXPECT_EQ(info->GetDisplayName(), u"Sequence 01/comp.vtp");
}

TEST_F(Properties, EditsOnDiskAreNotSeenWithoutARefresh) {
  const auto path = WriteDetailedProject();
  const auto info = Open(path, kFirstID);
  const auto workOut = info->GetWorkOutPoint();
  // Overwrites the project that info still has open, moving the work-out point from 8 to 9 seconds
  // and renaming the item. The media info must go on answering 8.
  Write("edit.splx", InfoTest::ProjectJSON("Splica", {InfoTest::SourceJSON(kFirstID, "Renamed", ", \"workOut\": 9")}));
  EXPECT_EQ(info->GetWorkOutPoint(), workOut) << "the link source keeps the description it was opened with";
}

TEST_F(Properties, GetSourceAnswersTheSameSourceObjectForVideoAndAudioOnly) {
  const auto info = Open(WriteDetailedProject(), kFirstID);
  const auto video = info->GetSource(Quor::kMediaType_Video);
  ASSERT_TRUE(video);
  const auto concrete = video.Query<Hulm::IVideoSource>();
  ASSERT_TRUE(concrete);
  void* source = nullptr;
  // Asking for the class identifier gives the concrete object behind the interface. The call adds
  // a reference that no smart pointer owns, so the test has to release it by hand at the end.
  ASSERT_EQ(video->QueryInterface(VeyraMedia::kVeyraSourceClassID, &source), Zyl::kResult_Success);
  auto* veyraSource = static_cast<VeyraMedia::VeyraSource*>(source);
  // The baseline already counts the references of video, concrete and the raw pointer, so only
  // differences from it are meaningful.
  const std::int32_t held = veyraSource->StrongCount();
  {
    // The inner scope ends the audio reference before the count is taken again: one more inside,
    // back to the baseline after it.
    const auto audio = info->GetSource(Quor::kMediaType_Audio);
    EXPECT_EQ(audio.Get(), video.Get());
    EXPECT_EQ(veyraSource->StrongCount(), held + 1);
  }
  // Identifiers that are neither video nor audio give an empty reference, even when they are real
  // interface identifiers such as that of ISource. The count after the loop shows that these
  // refusals do not leak.
  for (const Guid& other : {Guid::Nil(), Zyl::IWeakReferenceCapable::kIID, Quor::ISource::kIID}) {
    EXPECT_FALSE(info->GetSource(other));
  }
  EXPECT_EQ(veyraSource->StrongCount(), held) << "no reference is left behind";
  // Gives back the reference from QueryInterface. It must come after the last use of StrongCount,
  // which goes through this raw pointer.
  veyraSource->Release();
  EXPECT_EQ(info->GetSource(Quor::kMediaType_Video)->GetDuration(), RatioTimeToTime(RatioTime(10)));
}

TEST_F(Properties, UsePreviewFilesGoesToTheSourceObject) {
  const auto info = Open(WriteDetailedProject(), kFirstID);
  EXPECT_FALSE(info->GetUsePreviewFiles());
  info->SetUsePreviewFiles(true);
  EXPECT_TRUE(info->GetUsePreviewFiles());
  info->SetUsePreviewFiles(false);
  EXPECT_FALSE(info->GetUsePreviewFiles());
}

// ---- XMP ----

TEST_F(Properties, FirstXMPReadRendersTheWholeDurationAndReportsProgress) {
  ProgressRecorder progress;
  const auto path = WriteDetailedProject();
  const auto info = Open(path, kFirstID);
  // Called for its flush alone: the opening's own messages are delivered now, so the last message
  // recorded later belongs to the XMP read.
  progress.Messages();
  // Resetting after the opening makes the count of RenderXMP below cover just this one read.
  veyra::CallCounters::Reset();
  Quor::BinaryData packet;
  ASSERT_EQ(info->ReadXMP(0, 0, 0, packet), Zyl::kResult_Success);
  const std::string expected = "<x:xmpmeta>packet</x:xmpmeta>";
  // The packet is exactly the 29 bytes of the text. The size is asserted before memcmp, which
  // would otherwise read past a shorter packet.
  ASSERT_EQ(packet.GetSize(), expected.size()) << "no terminator added";
  EXPECT_EQ(0, std::memcmp(packet.GetData(), expected.data(), expected.size()));
  EXPECT_EQ(Calls(Operation::RenderXMP), 1u);
  const auto messages = progress.Messages();
  ASSERT_FALSE(messages.empty());
  const VeyraProgress& last = messages.back();
  EXPECT_EQ(last.GetText(), "$$$/VeyraMedia/ReadingXMP=Reading XMP...");
  EXPECT_TRUE(last.GetArguments().empty());
  EXPECT_EQ(last.GetFilePath(), path);
  EXPECT_EQ(last.GetSourceID(), kFirstID);
  // The XMP read reports -1, while the messages of the opening carry values from 0 upwards.
  EXPECT_EQ(last.GetProgress(), -1.0);
}

TEST_F(Properties, WrittenPacketNamesTheSource) {
  const auto info = Open(WriteProject("edit.splx", "Splica"), kFirstID);
  Quor::BinaryData packet;
  ASSERT_EQ(info->ReadXMP(0, 0, 0, packet), Zyl::kResult_Success);
  const std::string text(reinterpret_cast<const char*>(packet.GetData()), packet.GetSize());
  EXPECT_NE(text.find("Sequence 01"), std::string::npos) << text;
}

TEST_F(Properties, XMPEmptyPacketIsSuccessAndFailureEmptiesTheOutput) {
  const auto info = Open(WriteDetailedProject(), kFirstID);
  // The output starts with five bytes of old data in both halves, so a read that left it untouched
  // would be noticed. An empty packet and a failure both clear it and differ in the result code
  // alone.
  const Quor::BinaryData stale(reinterpret_cast<const std::uint8_t*>("stale"), 5);

  FaultInjection::Set(Operation::RenderXMP, Fault::Empty());
  Quor::BinaryData packet = stale;
  EXPECT_EQ(info->ReadXMP(0, 0, 0, packet), Zyl::kResult_Success);
  EXPECT_FALSE(packet.HasData());

  FaultInjection::Set(Operation::RenderXMP, Fault::Status(veyra::kConnectionStatus_Failed));
  packet = stale;
  EXPECT_EQ(info->ReadXMP(0, 0, 0, packet), Zyl::kResult_Failure);
  EXPECT_FALSE(packet.HasData());
}

TEST_F(Properties, XMPRangeAsSetIsSentEvenWhenTheEndIsBeforeTheStart) {
  const auto info = Open(WriteDetailedProject(), kFirstID);
  const nuvmediatypes::TickTime second = RatioTimeToTime(RatioTime(1));
  const std::pair<nuvmediatypes::TickTime, nuvmediatypes::TickTime> ranges[] = {
      {second, second + second},
      {second + second, second},
      {nuvmediatypes::TickTime(INT64_MIN + 1), nuvmediatypes::TickTime(INT64_MAX)},
  };
  for (const auto& [start, end] : ranges) {
    SCOPED_TRACE(start.Get());
    info->SetXMPTimeRange(start, end);
    Quor::BinaryData packet;
    const Zyl::ResultCode code = info->ReadXMP(0, 0, 0, packet);
    // Either result is accepted, because the extreme range may be refused by the server. What
    // counts is the number of RenderXMP calls afterwards: three ranges, three calls, so no range
    // is turned down before it is sent.
    EXPECT_TRUE(code == Zyl::kResult_Success || code == Zyl::kResult_Failure) << code;
  }
  EXPECT_EQ(Calls(Operation::RenderXMP), std::size(ranges));
}

// A link source that records the range of every RenderXMP call and answers a packet.
class XMPRecordingSource : public VeyraMediaTest::FakeLinkSource {
 public:
  using Range = std::pair<RatioTime, RatioTime>;  // start, length

  // Answers at once on the calling thread. The lock ends before the callback runs, so code reached
  // from the callback can call Ranges without blocking on a mutex its own thread holds.
  void RenderXMP(RatioTime start, RatioTime length, XMPCallback callback) override {
    {
      const std::lock_guard lock(mMutex);
      mRanges.emplace_back(start, length);
    }
    callback(veyra::kConnectionStatus_Success, "<x:xmpmeta/>");
  }
  std::vector<Range> Ranges() {
    const std::lock_guard lock(mMutex);
    return mRanges;
  }

 private:
  std::mutex mMutex;
  std::vector<Range> mRanges;
};

// A media info whose opening ended with an XMPRecordingSource as its link source.
class XMPRange : public testing::Test {
 protected:
  // Both members have initializers and so exist before this body runs. Handing the source straight
  // to the opening's handler replaces the project file and the server.
  XMPRange() { mInfo->Opening().OnSourceFound(veyra::kConnectionStatus_Success, mSource); }

  // The range of the RenderXMP call that one ReadXMP makes.
  XMPRecordingSource::Range ReadOnce() {
    // Compares the number of recorded calls before and after, so a read that sent nothing, or sent
    // twice, fails here and does not pass on an older range.
    const std::size_t before = mSource->Ranges().size();
    Quor::BinaryData packet;
    EXPECT_EQ(mInfo->ReadXMP(0, 0, 0, packet), Zyl::kResult_Success);
    const auto ranges = mSource->Ranges();
    EXPECT_EQ(ranges.size(), before + 1);
    // The checks above do not end the function, so an empty list has to be caught before back() is
    // called on it.
    return ranges.empty() ? XMPRecordingSource::Range{} : ranges.back();
  }

  boost::shared_ptr<XMPRecordingSource> mSource = boost::make_shared<XMPRecordingSource>();
  Zyl::InterfaceRef<VeyraMediaInfo> mInfo = VeyraMediaInfo::MakeNew();
};

// A tick count in seconds, as the link client receives it (705,600,000 ticks a second).
RatioTime Seconds(std::int64_t ticks) { return RatioTime(ticks, 705600000); }

TEST_F(XMPRange, FirstReadRendersFromZeroOverTheDurationAndKeepsThatRange) {
  EXPECT_EQ(ReadOnce(), (XMPRecordingSource::Range{RatioTime(0), RatioTime(10)}));
  // Doubles the duration after the first read. The source object follows to 20 seconds, but the
  // second read still sends the 10 seconds stored by the first.
  mSource->Update([](VeyraMediaTest::FakeLinkDescription& d) { d.duration = RatioTime(20); });
  EXPECT_EQ(mInfo->GetSource(Quor::kMediaType_Video)->GetDuration(), RatioTimeToTime(RatioTime(20)));
  EXPECT_EQ(ReadOnce(), (XMPRecordingSource::Range{RatioTime(0), RatioTime(10)}))
      << "the stored end does not follow a later duration";
}

TEST_F(XMPRange, RangeSetBeforeTheFirstReadIsSentAndSurvivesADurationChange) {
  const nuvmediatypes::TickTime second = RatioTimeToTime(RatioTime(1));
  // The range runs from second 1 to second 3, so a length of 2 is sent. The duration then shrinks
  // to 2 seconds, and the end at 3 is not cut back to it.
  mInfo->SetXMPTimeRange(second, second + second + second);
  mSource->Update([](VeyraMediaTest::FakeLinkDescription& d) { d.duration = RatioTime(2); });
  EXPECT_EQ(ReadOnce(), (XMPRecordingSource::Range{RatioTime(1), RatioTime(2)}));
}

TEST_F(XMPRange, RangesAsSetGoToTheServerWithTheirLengthHeldAtTheInt64Limits) {
  using nuvmediatypes::TickTime;
  const TickTime second = RatioTimeToTime(RatioTime(1));
  struct Case {
    const char* name;
    TickTime start, end;
    RatioTime sentStart, sentLength;
  };
  // The length is end minus start, held within int64. From 1 to INT64_MIN + 1 it is exactly
  // INT64_MIN and just fits; from -1 to INT64_MAX it would be one too many and stays at INT64_MAX.
  // An unset end becomes the duration, 10, so a start of 2 gives 8.
  const Case cases[] = {
      {"end before start: negative length", second + second, second, RatioTime(2), RatioTime(-1)},
      {"empty range", second, second, RatioTime(1), RatioTime(0)},
      {"end left unset takes the duration", second + second, nuvmediatypes::kTime_Invalid, RatioTime(2),
       RatioTime(8)},
      {"largest length that fits", TickTime(0), TickTime(INT64_MAX), RatioTime(0), Seconds(INT64_MAX)},
      {"smallest length that fits", TickTime(1), TickTime(INT64_MIN + 1), Seconds(1), Seconds(INT64_MIN)},
      {"end at the top, start below zero", TickTime(-1), TickTime(INT64_MAX), Seconds(-1), Seconds(INT64_MAX)},
      {"widest range", TickTime(INT64_MIN + 1), TickTime(INT64_MAX), Seconds(INT64_MIN + 1), Seconds(INT64_MAX)},
      {"widest reversed range", TickTime(INT64_MAX), TickTime(INT64_MIN + 1), Seconds(INT64_MAX),
       Seconds(INT64_MIN)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One media info serves all the cases, so each call must replace the whole range, including an
    // end that an earlier read filled in from the duration.
    mInfo->SetXMPTimeRange(c.start, c.end);
    EXPECT_EQ(ReadOnce(), (XMPRecordingSource::Range{c.sentStart, c.sentLength}));
  }
}

// ---- Identifiers ----

Guid ExpectedDocumentID(const UTF16String& path, const Guid& id) {
  Zyl::HashValue state;
  const std::string text = "Veyra Document ID";
  state.words[3] += static_cast<std::uint32_t>(text.size());
  Zyl::MixHash::MixInData(state, text.data(), text.size());
  // The path is hashed as its UTF-16 memory, two bytes per code unit, so a path of 10 units adds
  // 20. No terminator is included.
  state.words[3] += static_cast<std::uint32_t>(path.size() * 2);
  Zyl::MixHash::MixInData(state, path.data(), path.size() * 2);
  const auto bytes = nuvcore::utility::GuidToBytes(id);
  state.words[3] += 16;
  Zyl::MixHash::MixInData(state, bytes.data(), bytes.size());
  return Zyl::HashValueToGuid(state);
}

TEST_F(Properties, DocumentIdentifierHashesThePathAsStoredAndTheIdentifier) {
  const auto path = WriteDetailedProject();
  const auto first = Open(path, kFirstID);
  EXPECT_EQ(first->GetDocumentID(), ExpectedDocumentID(path, kFirstID));
  EXPECT_EQ(Open(path, kFirstID)->GetDocumentID(), first->GetDocumentID());
  EXPECT_NE(Open(path, kSecondID)->GetDocumentID(), first->GetDocumentID());
  // The added "./" leads to the same file but changes the hashed text, because the path is not
  // normalized first.
  const UTF16String samePlace = PathOf("./edit.splx");
  EXPECT_NE(Open(samePlace, kFirstID)->GetDocumentID(), first->GetDocumentID())
      << "two texts naming one file give two identifiers";
}

TEST_F(Properties, ContentIdentifierIsTheSourceObjectsContentState) {
  const auto info = Open(WriteDetailedProject(), kFirstID);
  const Guid state = info->GetSource(Quor::kMediaType_Video).Query<Hulm::IVideoSource>()->GetContentState();
  // A nil state would make the identifiers below fall back to the document identifier, so the
  // comparison needs a real one.
  ASSERT_FALSE(state.IsNil());
  EXPECT_EQ(static_cast<Hulm::IMediaFile&>(*info).GetContentIdentifier(), state);
  Guid written;
  // The two interfaces have methods of the same name: one returns the identifier, the other writes
  // it to an argument and returns a result code. The casts choose between them.
  EXPECT_EQ(static_cast<Hulm::IMediaMetaData&>(*info).GetContentIdentifier(written), Zyl::kResult_Success);
  EXPECT_EQ(written, state);
  Quor::BinaryData data;
  info->GetContentStateData(data);
  ASSERT_EQ(data.GetSize(), 16u);
  EXPECT_EQ(0, std::memcmp(data.GetData(), &state, 16)) << "the GUID as it lies in memory";
}

// A source object whose content state is nil: the content identifier falls back to the
// document identifier. The opening's last handler is driven directly with a fake source.
TEST_F(Properties, NilContentStateFallsBackToTheDocumentIdentifier) {
  VeyraMediaTest::FakeLinkDescription description;
  // Nil is the one value that triggers the fallback, both for the identifier and for the 16 bytes
  // of content state data.
  description.contentState = Guid::Nil();
  const auto info = VeyraMediaInfo::MakeNew();
  info->Opening().OnSourceFound(veyra::kConnectionStatus_Success, VeyraMediaTest::FakeLinkSource::Make(description));
  ASSERT_EQ(info->Opening().Wait(), Zyl::kResult_Success);
  EXPECT_EQ(info->GetContentIdentifier(), info->GetDocumentID());
  Quor::BinaryData data;
  info->GetContentStateData(data);
  const Guid documentID = info->GetDocumentID();
  ASSERT_EQ(data.GetSize(), 16u);
  EXPECT_EQ(0, std::memcmp(data.GetData(), &documentID, 16));
  EXPECT_TRUE(info->GetDisplayName().empty()) << "neither a project nor a file server";
}

TEST_F(Properties, SourceFoundTwiceKeepsTheFirstSourceObject) {
  const auto info = VeyraMediaInfo::MakeNew();
  info->Opening().OnSourceFound(veyra::kConnectionStatus_Success, VeyraMediaTest::FakeLinkSource::Make());
  // Keeping this reference also keeps the object alive, so a replacement could not appear at the
  // same address and make the pointer comparison pass by chance.
  const auto first = info->GetSource(Quor::kMediaType_Video);
  info->Opening().OnSourceFound(veyra::kConnectionStatus_Success, VeyraMediaTest::FakeLinkSource::Make());
  EXPECT_EQ(info->GetSource(Quor::kMediaType_Video).Get(), first.Get());
  // A failure counts even after a success: it makes the media info invalid and turns the opening's
  // result into kResult_OpenFailed. Only a second success is without effect on the source object.
  info->Opening().OnSourceFound(veyra::kConnectionStatus_Failed, {});
  EXPECT_FALSE(info->IsValid()) << "a failed answer releases the source object";
  EXPECT_EQ(info->Opening().Wait(), Zyl::kResult_OpenFailed);
}

// ---- Progress of the opening ----

TEST_F(Properties, ServerProgressIsPostedWithTheClipsPathAndIdentifier) {
  // The recorder exists before the opening starts, because messages posted without a subscriber
  // would be missing from the list.
  ProgressRecorder progress;
  const auto path = WriteDetailedProject();
  const auto info = Open(path, kFirstID);
  const auto messages = progress.Messages();
  ASSERT_FALSE(messages.empty());
  for (const auto& message : messages) {
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(message.GetText().rfind("$$$/VeyraLink/Progress/", 0), 0u) << message.GetText();
    EXPECT_EQ(message.GetFilePath(), path);
    EXPECT_EQ(message.GetSourceID(), kFirstID);
    EXPECT_GE(message.GetProgress(), 0.0);
  }
}

// Holds the host's UI thread inside a handler until released, so that posts wait.
class UIThreadHold {
 public:
  // Posts one message to a station of its own and waits until its handler has begun. From then on
  // the UI thread is occupied, and anything posted later queues up behind it. The content of the
  // message does not matter, since the handler ignores it.
  UIThreadHold() {
    mSubscription = Zyl::StationRegistry::Subscribe(mStation.GetStationID(), [this](const Zyl::Message&) {
      mEntered.Open();
      testwait::PassThrough(mRelease, "the test to release the host's UI thread");
    });
    Zyl::StationUtils::PostMessageToUIThread(mStation.GetStationID(), VeyraProgress("", {}, u"", Guid(), 0), false);
    testwait::PassThrough(mEntered, "the host's UI thread to enter the holding handler");
  }
  // The order matters. The gate opens first, or the flush would wait for a handler that is itself
  // waiting; the flush then lets the handler finish before the subscription and the gates it uses
  // are gone. Opening the gate again after an earlier Release changes nothing.
  ~UIThreadHold() {
    Release();
    Zyl::StationUtils::FlushUIThread();
    Zyl::StationRegistry::Unsubscribe(mSubscription);
  }
  void Release() { mRelease.Open(); }

 private:
  Zyl::StationUtils::ManagedStation mStation;
  nuvcore::threads::Gate mEntered{false}, mRelease{false};
  Zyl::SubscriptionID mSubscription = 0;
};

// Every clip's progress goes to the one progress station: none is dropped for another
// clip's or for a later one of its own, and none overtakes another.
TEST(PostProgressTest, EveryClipsProgressIsDeliveredInPostOrder) {
  ProgressRecorder recorder;
  // Seven posts for three paths, interleaved. "/c" posts 0.2 twice, so dropping a repeated message
  // as well as keeping just the latest per path would change the count.
  const std::pair<const char16_t*, double> posts[] = {{u"/a", 0.1}, {u"/b", 0.1}, {u"/a", 0.5}, {u"/c", 0.2},
                                                      {u"/b", 0.9}, {u"/c", 0.2}, {u"/a", 1.0}};
  {
    // While the hold lives, all seven posts are waiting together, which is when merging or
    // reordering could happen. Without it the UI thread might deliver each one before the next is
    // posted.
    UIThreadHold hold;
    for (const auto& [path, value] : posts) VeyraMedia::PostProgress("$$$/VeyraMedia/Test=Test", {}, path, kFirstID, value);
    hold.Release();
  }
  const auto messages = recorder.Messages();
  // The size is asserted because the loop uses the index of a message to look into posts.
  ASSERT_EQ(messages.size(), std::size(posts));
  for (std::size_t i = 0; i < messages.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(messages[i].GetFilePath(), posts[i].first);
    EXPECT_EQ(messages[i].GetProgress(), posts[i].second);
  }
}

TEST(VeyraProgressMessage, ClonesCarryEveryField) {
  const VeyraProgress message("$$$/VeyraMedia/Test=Test ^0", {u"a", u"b"}, u"/p/x.splx", kFirstID, 0.5);
  // Clone hands over a new object through its base type, and the unique_ptr takes ownership of it.
  const std::unique_ptr<Zyl::Message> clone(message.Clone());
  const auto* copy = Zyl::MessageCast<VeyraProgress>(*clone);
  // The cast gives null for another message type, so the test stops here before the fields are
  // read.
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetText(), message.GetText());
  EXPECT_EQ(copy->GetArguments(), message.GetArguments());
  EXPECT_EQ(copy->GetFilePath(), message.GetFilePath());
  EXPECT_EQ(copy->GetSourceID(), message.GetSourceID());
  EXPECT_EQ(copy->GetProgress(), 0.5);
  EXPECT_EQ(copy->GetMessageID(), VeyraProgress::GetStaticMessageID());
}

}  // namespace

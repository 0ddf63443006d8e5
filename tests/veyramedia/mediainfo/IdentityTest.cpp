// The media info object on its own, before any opening: identity table, reference
// counting through every part, weak references, its station and the fixed slots.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "Quor/MediaTypes.h"
#include "VeyraMedia/ClassIDs.h"
#include "VeyraMedia/PreferencesExports.h"
#include "Zyl/Allocator.h"
#include "Zyl/StationRegistry.h"
#include "mediainfo/VeyraMediaInfo.h"
#include "source/VeyraSource.h"
#include "FakeLinkSource.h"

namespace {

using VeyraMedia::IVeyraMediaInfo;
using VeyraMedia::VeyraMediaInfo;

// An interface identifier with the name that SCOPED_TRACE prints when a check in a loop over the
// parts fails.
struct Part {
  const char* name;
  Zyl::InterfaceID iid;
};

// The tests depend on both the length and the order of this table. Seven entries give the counts 8
// and 15 in the destruction test, and the captioning part must stay last because that test makes
// its final release through the last entry.
const Part kParts[] = {
    {"IMediaInfo", Hulm::IMediaInfo::kIID},
    {"IMediaFile", Hulm::IMediaFile::kIID},
    {"IMediaMetaData", Hulm::IMediaMetaData::kIID},
    {"ICircularDependencyOwner", Hulm::ICircularDependencyOwner::kIID},
    {"IWeakReferenceCapable", Zyl::IWeakReferenceCapable::kIID},
    {"IVeyraMediaInfo", IVeyraMediaInfo::kIID},
    {"ICaptioningSourceOwner", Hulm::ICaptioningSourceOwner::kIID},
};

// Returns a borrowed pointer: no reference is added, so it is valid only while the caller keeps
// info alive.
void* Query(VeyraMediaInfo& info, const Zyl::InterfaceID& iid) {
  // Starting from a non-null junk value means that a query which reports success without writing
  // its output cannot pass for an empty answer.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(info.QueryInterfaceNoAddRef(iid, &out), Zyl::kResult_Success);
  return out;
}

TEST(MediaInfoIdentity, EveryPartAnswersItsOwnInterfaceAndTheIdentity) {
  const auto info = VeyraMediaInfo::MakeNew();
  // The identity is the address of the IMediaInfo base. With several interface bases, the others
  // may sit at different addresses, so each expectation below casts to the exact base before the
  // pointers are compared as void*.
  void* identity = static_cast<Hulm::IMediaInfo*>(info.Get());
  EXPECT_EQ(Query(*info, ZylUnknown::kIID), identity);
  EXPECT_EQ(Query(*info, VeyraMedia::kVeyraMediaInfoClassID), identity);
  // The class identifier yields the concrete object's own address too, which holds only while the
  // IMediaInfo base lies at the very start of the object.
  EXPECT_EQ(Query(*info, VeyraMedia::kVeyraMediaInfoClassID), static_cast<void*>(info.Get()));
  EXPECT_EQ(Query(*info, Hulm::IMediaFile::kIID), static_cast<Hulm::IMediaFile*>(info.Get()));
  EXPECT_EQ(Query(*info, Hulm::IMediaMetaData::kIID), static_cast<Hulm::IMediaMetaData*>(info.Get()));
  EXPECT_EQ(Query(*info, Hulm::ICircularDependencyOwner::kIID),
            static_cast<Hulm::ICircularDependencyOwner*>(info.Get()));
  EXPECT_EQ(Query(*info, Zyl::IWeakReferenceCapable::kIID), static_cast<Zyl::IWeakReferenceCapable*>(info.Get()));
  EXPECT_EQ(Query(*info, IVeyraMediaInfo::kIID), static_cast<IVeyraMediaInfo*>(info.Get()));
  EXPECT_EQ(Query(*info, Hulm::ICaptioningSourceOwner::kIID), static_cast<Hulm::ICaptioningSourceOwner*>(info.Get()));
  EXPECT_EQ(info->StrongCount(), 1) << "QueryInterfaceNoAddRef adds nothing";
}

// Tries all 49 pairs of the seven parts, so a part whose QueryInterface did not lead back to the
// shared object would show up by name.
TEST(MediaInfoIdentity, QueriesFromEveryPartReachEveryOtherPart) {
  const auto info = VeyraMediaInfo::MakeNew();
  for (const Part& from : kParts) {
    SCOPED_TRACE(from.name);
    void* fromPart = Query(*info, from.iid);
    // The void pointer already points at the queried interface, and each of these is used here
    // through its ZylUnknown start. That makes this cast valid without knowing the concrete
    // interface type.
    auto* unknown = static_cast<ZylUnknown*>(fromPart);
    for (const Part& to : kParts) {
      SCOPED_TRACE(to.name);
      void* out = nullptr;
      ASSERT_EQ(unknown->QueryInterface(to.iid, &out), Zyl::kResult_Success);
      EXPECT_EQ(out, Query(*info, to.iid));
      // One reference belongs to info and one to the pointer just returned. The release below
      // brings the count back to 1, so each pair starts from the same state.
      EXPECT_EQ(info->StrongCount(), 2);
      EXPECT_EQ(static_cast<ZylUnknown*>(out)->Release(), 1);
    }
  }
}

TEST(MediaInfoIdentity, UnknownIdentifierAnswersEmptyWithoutAReference) {
  const auto info = VeyraMediaInfo::MakeNew();
  const Zyl::InterfaceID other{0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
  // The list mixes a made-up identifier, two interfaces that belong to source objects and a
  // default-built identifier; none of them may match a part by accident.
  for (const auto& iid : {other, Quor::ISource::kIID, Hulm::IVideoSource::kIID, Zyl::InterfaceID{}}) {
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(info->QueryInterface(iid, &out), Zyl::kResult_NoInterface);
    EXPECT_EQ(out, nullptr);
    // The junk value is set again because the first query has already cleared the output, and the
    // second must be shown to clear it by itself.
    out = reinterpret_cast<void*>(1);
    EXPECT_EQ(info->QueryInterfaceNoAddRef(iid, &out), Zyl::kResult_NoInterface);
    EXPECT_EQ(out, nullptr);
  }
  EXPECT_EQ(info->StrongCount(), 1);
}

// A missing out pointer gives kResult_Failure, not kResult_NoInterface, and must not leave behind
// a reference that nobody could release.
TEST(MediaInfoIdentity, QueryWithoutAnOutPointerFailsWithoutAReference) {
  const auto info = VeyraMediaInfo::MakeNew();
  for (const Part& part : kParts) {
    SCOPED_TRACE(part.name);
    EXPECT_EQ(info->QueryInterfaceNoAddRef(part.iid, nullptr), Zyl::kResult_Failure);
    EXPECT_EQ(info->QueryInterface(part.iid, nullptr), Zyl::kResult_Failure);
  }
  // The media info does not answer this interface, yet the result is still the plain failure, so
  // the missing out pointer takes precedence over the unknown identifier.
  EXPECT_EQ(info->QueryInterfaceNoAddRef(Quor::ISource::kIID, nullptr), Zyl::kResult_Failure);
  EXPECT_EQ(info->StrongCount(), 1);
}

// The clip's source object answers a query without an out pointer the same way.
TEST(MediaInfoIdentity, SourceObjectQueryWithoutAnOutPointerFailsWithoutAReference) {
  const auto info = VeyraMediaInfo::MakeNew();
  // The answer of the link is handed in directly with a fake link source, so the opening completes
  // without a server. It has to arrive before Wait, whose result reports how the opening ended.
  info->Opening().OnSourceFound(veyra::kConnectionStatus_Success, VeyraMediaTest::FakeLinkSource::Make());
  ASSERT_EQ(info->Opening().Wait(), Zyl::kResult_Success);
  const auto source = info->GetSource(Quor::kMediaType_Video);
  ASSERT_TRUE(source);
  void* concrete = nullptr;
  // Gets at the concrete object to read its count. No reference is added, so the pointer lives on
  // the one held in source.
  ASSERT_EQ(source->QueryInterfaceNoAddRef(VeyraMedia::kVeyraSourceClassID, &concrete), Zyl::kResult_Success);
  // The starting count is read rather than assumed, because the media info and the local reference
  // both hold the source object.
  const std::int32_t held = static_cast<VeyraMedia::VeyraSource*>(concrete)->StrongCount();
  for (const auto& iid : {Quor::ISource::kIID, Hulm::IVideoSource::kIID, VeyraMedia::kVeyraSourceClassID,
                          ZylUnknown::kIID, Hulm::IMediaInfo::kIID}) {
    SCOPED_TRACE(iid.AsStdString());
    EXPECT_EQ(source->QueryInterfaceNoAddRef(iid, nullptr), Zyl::kResult_Failure);
    EXPECT_EQ(source->QueryInterface(iid, nullptr), Zyl::kResult_Failure);
  }
  EXPECT_EQ(static_cast<VeyraMedia::VeyraSource*>(concrete)->StrongCount(), held);
}

TEST(MediaInfoIdentity, CountsOfAllPartsShareOneBrokerAndTheLastReleaseDestroys) {
  // Taken before the first object is made, so the comparison at the end covers the object, its
  // broker and its weak count. Anything allocated and kept in between would break the equality.
  const std::int64_t blocksBefore = Zyl::Allocator::LiveBlockCount();
  Zyl::WeakReference weak;
  Zyl::StationID station;
  {
    auto info = VeyraMediaInfo::MakeNew();
    weak = info->GetWeakReference();
    station = info->GetStationID();
    std::vector<ZylUnknown*> parts;
    for (const Part& part : kParts) {
      void* out = nullptr;
      ASSERT_EQ(info->QueryInterface(part.iid, &out), Zyl::kResult_Success);
      parts.push_back(static_cast<ZylUnknown*>(out));
    }
    // One reference from info plus one for each of the seven queried parts.
    EXPECT_EQ(info->StrongCount(), 8);
    // Adding through each part in turn raises the same count from 8 to 15; separate counts per
    // part would not show up in StrongCount like this.
    for (ZylUnknown* part : parts) part->AddRef();
    EXPECT_EQ(info->StrongCount(), 15);
    for (ZylUnknown* part : parts) part->Release();
    // Drops the count from 8 to 7. From here on only the raw pointers in parts keep the object
    // alive.
    info.Reset();
    ASSERT_TRUE(VeyraMediaInfo::Resolve(weak)) << "seven references are still held";
    // The last release comes through the captioning part, not the identity.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) EXPECT_GT(parts[i]->Release(), 0);
    // Six of the seven references are gone and one is left, so the object and its station must
    // still exist at this point.
    EXPECT_TRUE(Zyl::StationRegistry::IsRegistered(station));
    // A result of 0 means that the object has been destroyed, so none of the pointers in parts may
    // be used after this line.
    EXPECT_EQ(parts.back()->Release(), 0);
  }
  EXPECT_FALSE(VeyraMediaInfo::Resolve(weak));
  EXPECT_FALSE(VeyraMediaInfo::Resolve(weak)) << "a second late resolve fails too";
  EXPECT_FALSE(Zyl::StationRegistry::IsRegistered(station)) << "the station is disposed with the object";
  // The weak reference outlives the object and still holds the counting block. It has to go before
  // the live blocks are compared.
  weak.Reset();
  EXPECT_EQ(Zyl::Allocator::LiveBlockCount(), blocksBefore) << "broker and weak count freed with the last hold";
}

// Resolving yields a full strong reference: the count goes from 1 to 2, and the object survives
// the reset of the original reference until the resolved one is reset as well.
TEST(MediaInfoIdentity, WeakReferenceResolvedWhileAliveKeepsTheObject) {
  auto info = VeyraMediaInfo::MakeNew();
  const Zyl::WeakReference weak = info->GetWeakReference();
  auto resolved = VeyraMediaInfo::Resolve(weak);
  ASSERT_EQ(resolved.Get(), info.Get());
  EXPECT_EQ(info->StrongCount(), 2);
  info.Reset();
  EXPECT_EQ(resolved->StrongCount(), 1);
  EXPECT_TRUE(VeyraMediaInfo::Resolve(weak));
  resolved.Reset();
  EXPECT_FALSE(VeyraMediaInfo::Resolve(weak));
}

// A release that races resolves either destroys the object (every later resolve fails)
// or leaves it alive with the resolver's reference; never both.
TEST(MediaInfoIdentity, ReleaseRacingResolveNeverRevivesADestroyedObject) {
  // Which side wins depends on timing, so the race is repeated many times to give both outcomes a
  // chance to occur.
  for (int round = 0; round < 200; ++round) {
    auto info = VeyraMediaInfo::MakeNew();
    const Zyl::WeakReference weak = info->GetWeakReference();
    std::atomic<bool> go{false};
    Zyl::InterfaceRef<VeyraMediaInfo> resolved;
    std::jthread resolver([&] {
      // Spinning on the flag lets the new thread finish starting first, so that its resolve and
      // the reset in the main thread run as close together as possible.
      while (!go.load()) {
      }
      resolved = VeyraMediaInfo::Resolve(weak);
    });
    go.store(true);
    info.Reset();
    // The resolver thread writes to resolved, so it must have ended before the main thread reads
    // it.
    resolver.join();
    // Both outcomes are allowed. If the resolve won, its reference must be the only one left, and
    // dropping it ends the object; if it lost, the object is already gone. The final resolve fails
    // either way.
    if (resolved) {
      EXPECT_EQ(resolved->StrongCount(), 1);
      resolved.Reset();
    }
    EXPECT_FALSE(VeyraMediaInfo::Resolve(weak));
  }
}

TEST(MediaInfoIdentity, StationIsRegisteredForTheObjectsLifeAndSharedByBothSlots) {
  const auto info = VeyraMediaInfo::MakeNew();
  // GetStationID is declared by two of the interfaces, so the casts choose which slot is called
  // and show that both lead to one station.
  const Zyl::StationID station = static_cast<Hulm::IMediaInfo&>(*info).GetStationID();
  EXPECT_FALSE(station.IsEmpty());
  EXPECT_TRUE(Zyl::StationRegistry::IsRegistered(station));
  EXPECT_EQ(static_cast<Hulm::IMediaMetaData&>(*info).GetStationID(), station);
  EXPECT_NE(VeyraMediaInfo::MakeNew()->GetStationID(), station) << "every media info has a station of its own";
}

TEST(MediaInfoIdentity, ImporterIdentifierAndGetMediaInfo) {
  const auto info = VeyraMediaInfo::MakeNew();
  EXPECT_EQ(info->GetImporterID(), VeyraMedia::kVeyraMediaInfoClassID);
  {
    // GetMediaInfo hands out a counted reference to the object itself, so the inner block is
    // needed to see the count rise to 2 and fall back to 1.
    const auto self = info->GetMediaInfo();
    EXPECT_EQ(self.Get(), static_cast<Hulm::IMediaInfo*>(info.Get()));
    EXPECT_EQ(info->StrongCount(), 2);
  }
  EXPECT_EQ(info->StrongCount(), 1);
}

TEST(MediaInfoFixedSlots, AnswerTheirFixedValues) {
  const auto info = VeyraMediaInfo::MakeNew();
  Hulm::IMediaInfo& media = *info;
  Hulm::IMediaFile& file = *info;
  Hulm::IMediaMetaData& meta = *info;

  EXPECT_EQ(media.MediaInfoSlot7(), 1);
  // The values start away from zero to prove that the slot writes both outputs.
  std::int64_t first = 7, second = 9;
  EXPECT_EQ(media.MediaInfoSlot8(3, first, second), Zyl::kResult_Success);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 0);
  EXPECT_FALSE(media.MediaInfoSlot18());
  EXPECT_FALSE(media.MediaInfoSlot19());
  EXPECT_FALSE(media.MediaInfoSlot21());
  EXPECT_TRUE(media.MediaInfoSlot22());
  // This slot returns nothing, so the test only shows that calling it on an unopened media info is
  // harmless to the checks that follow.
  media.MediaInfoSlot23();
  EXPECT_TRUE(media.MediaInfoSlot25().empty());
  EXPECT_TRUE(media.MediaInfoSlot26());

  file.MediaFileSlot8();
  file.MediaFileSlot9();
  EXPECT_EQ(file.MediaFileSlot11(), Zyl::kResult_Failure);

  for (bool answer : {meta.MetaDataSlot5(), meta.MetaDataSlot13(), meta.MetaDataSlot16(), meta.MetaDataSlot23(),
                      meta.MetaDataSlot26()}) {
    EXPECT_FALSE(answer);
  }
  for (Zyl::ResultCode code : {meta.MetaDataSlot6(), meta.MetaDataSlot18(), meta.MetaDataSlot19(),
                               meta.MetaDataSlot21()}) {
    EXPECT_EQ(code, Zyl::kResult_NotSupported);
  }
  EXPECT_EQ(meta.MetaDataSlot8(), 0);
  EXPECT_TRUE(meta.MetaDataSlot9().empty());
  EXPECT_TRUE(meta.MetaDataSlot10().empty());
  EXPECT_TRUE(meta.MetaDataSlot11().empty());
  EXPECT_TRUE(meta.MetaDataSlot22().empty());
}

TEST(MediaInfoFixedSlots, Slot17ReleasesBothReferences) {
  const auto info = VeyraMediaInfo::MakeNew();
  const auto other = VeyraMediaInfo::MakeNew();
  // Two references to one other object, so the count shows how many the slot consumed: 1 + 2 = 3
  // before the call.
  Zyl::InterfaceRef<ZylUnknown> a(static_cast<Hulm::IMediaInfo*>(other.Get()));
  Zyl::InterfaceRef<ZylUnknown> b(static_cast<Hulm::IMediaInfo*>(other.Get()));
  EXPECT_EQ(other->StrongCount(), 3);
  EXPECT_EQ(static_cast<Hulm::IMediaMetaData&>(*info).MetaDataSlot17(a, b), Zyl::kResult_NotSupported);
  EXPECT_EQ(other->StrongCount(), 3) << "the slot released its own copies";
  // Moving hands over both references instead of copying them. The slot ends up releasing them,
  // and only the reference in other remains.
  EXPECT_EQ(static_cast<Hulm::IMediaMetaData&>(*info).MetaDataSlot17(std::move(a), std::move(b)),
            Zyl::kResult_NotSupported);
  EXPECT_EQ(other->StrongCount(), 1);
}

// A media info that was never opened: what a host would see from a failed opening.
TEST(MediaInfoWithoutLink, QueriesAnswerTheirEmptyDefaults) {
  const auto info = VeyraMediaInfo::MakeNew();
  EXPECT_FALSE(info->IsValid());
  EXPECT_FALSE(info->GetSource(Quor::kMediaType_Video));
  EXPECT_FALSE(info->GetSource(Quor::kMediaType_Audio));
  EXPECT_TRUE(info->GetDisplayName().empty());
  EXPECT_TRUE(info->GetSourceInfoText().empty());
  EXPECT_TRUE(info->GetFilePath().empty());
  EXPECT_EQ(info->GetTickCount(), nuvmediatypes::kTime_Zero);
  EXPECT_EQ(info->GetWorkInPoint(), nuvmediatypes::kTime_Zero);
  EXPECT_EQ(info->GetWorkOutPoint(), nuvmediatypes::kTime_Zero);
  EXPECT_FALSE(info->IsDropFrame());
  EXPECT_EQ(info->GetSourceInfo(), veyra::SourceInfo());
  EXPECT_EQ(info->GetContentIdentifier(), nuvcore::utility::Guid::Nil());
  Quor::BinaryData data;
  info->GetContentStateData(data);
  // A nil identifier is still written as its full 16 bytes and not as empty data. The size is
  // asserted first because the next line reads that many bytes.
  ASSERT_EQ(data.GetSize(), 16u);
  EXPECT_EQ(std::count(data.GetData(), data.GetData() + 16, 0), 16) << "the nil identifier's bytes";
  // The packet starts with content, since an empty one could not show whether a failed read had
  // cleared it.
  Quor::BinaryData packet(reinterpret_cast<const std::uint8_t*>("x"), 1);
  const Quor::BinaryData before = packet;
  EXPECT_EQ(info->ReadXMP(0, 0, 0, packet), Zyl::kResult_Failure);
  EXPECT_EQ(packet, before) << "the output is left untouched";
}

// Unlike the queries above, these have no default to fall back on without a source object. They
// throw, and the setter does so as well, so a caller must have a successful opening first.
TEST(MediaInfoWithoutLink, SourceObjectQueriesThrowNullInterface) {
  const auto info = VeyraMediaInfo::MakeNew();
  EXPECT_THROW(info->GetPixelAspectRatio(), Zyl::NullInterfaceException);
  EXPECT_THROW(info->GetFieldType(), Zyl::NullInterfaceException);
  EXPECT_THROW(info->GetUsePreviewFiles(), Zyl::NullInterfaceException);
  EXPECT_THROW(info->SetUsePreviewFiles(true), Zyl::NullInterfaceException);
  EXPECT_THROW(info->GetStartTime(), Zyl::NullInterfaceException);
}

TEST(MediaInfoWithoutLink, Slot24AnswersWhatSlot14Answers) {
  const auto info = VeyraMediaInfo::MakeNew();
  Quor::BinaryData fourteen, twentyFour;
  info->GetContentStateData(fourteen);
  info->MediaInfoSlot24(twentyFour);
  // The sizes must agree before memcmp runs, because it reads the first size from both buffers.
  ASSERT_EQ(fourteen.GetSize(), twentyFour.GetSize());
  EXPECT_EQ(0, std::memcmp(fourteen.GetData(), twentyFour.GetData(), fourteen.GetSize()));
  // A non-nil starting value shows that the call really writes its output, as the expected
  // identifier is nil here.
  nuvcore::utility::Guid written{1, 2, 3, {4}};
  EXPECT_EQ(static_cast<Hulm::IMediaMetaData&>(*info).GetContentIdentifier(written), Zyl::kResult_Success);
  EXPECT_EQ(written, static_cast<Hulm::IMediaFile&>(*info).GetContentIdentifier());
}

// Slots whose behaviour a later part of the plug-in builds: they answer "not supported"
// (result codes) or false / empty, change nothing and send nothing.
TEST(MediaInfoLaterSlots, AnUnopenedMediaInfoAnswersItsDefaults) {
  const auto info = VeyraMediaInfo::MakeNew();
  const nuvcore::utility::Guid item{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  EXPECT_FALSE(info->IsSourceLinked(item));
  EXPECT_FALSE(info->DoesSourceContainLink());
  // HasCircularDependency exists in two interfaces, so both slots are called through explicit
  // casts.
  EXPECT_FALSE(static_cast<Hulm::ICircularDependencyOwner&>(*info).HasCircularDependency(item));
  EXPECT_FALSE(static_cast<IVeyraMediaInfo&>(*info).HasCircularDependency(item));
  EXPECT_TRUE(info->GetMaximumRenderQuality()) << "no link source: nothing asks for less";
  EXPECT_FALSE(info->GetCaptioningSource());
  EXPECT_EQ(info->RefreshFile(u"/nowhere.splx"), Zyl::kResult_Success) << "told by a deleted message";

  Quor::BinaryData prefs(reinterpret_cast<const std::uint8_t*>("prefs"), 5);
  const Quor::BinaryData prefsBefore = prefs;
  // A second media info serves purely as a countable object: it reveals whether the context
  // reference passed to the edit is released again.
  const auto context = VeyraMediaInfo::MakeNew();
  EXPECT_EQ(info->EditRenderSettings(prefs, 0, 0, Zyl::InterfaceRef<ZylUnknown>(static_cast<Hulm::IMediaInfo*>(context.Get()))),
            Zyl::kResult_Success)
      << "no render options text: nothing to edit";
  EXPECT_EQ(context->StrongCount(), 1) << "the context reference is released";
  EXPECT_EQ(prefs, prefsBefore);

  Zyl::InterfaceRef<Hulm::IMediaInfo> out;
  // The failure does not leave the preferences alone. They are rewritten with the media info's own
  // identifier even though nothing could be opened, as the last check shows.
  EXPECT_EQ(info->Duplicate(out, prefs), Zyl::kResult_FileNotFound) << "no file to open again";
  EXPECT_FALSE(out);
  EXPECT_EQ(VeyraMedia::PrefsToSourceID(prefs), nuvcore::utility::Guid::Nil()) << "rewritten with the (nil) identifier";
}

// The flag starts as false and needs no opened link, so a media info can be configured before or
// without an opening.
TEST(MediaInfoSettings, ConformAudioIsStoredAsGiven) {
  const auto info = VeyraMediaInfo::MakeNew();
  EXPECT_FALSE(info->GetConformAudio());
  info->SetConformAudio(true);
  EXPECT_TRUE(info->GetConformAudio());
  info->SetConformAudio(false);
  EXPECT_FALSE(info->GetConformAudio());
}

}  // namespace

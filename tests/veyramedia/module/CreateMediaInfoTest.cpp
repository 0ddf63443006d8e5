// The media module's CreateMediaInfo (slots 15 and 16): choosing the source by the
// selector or by the preferences blob, opening, and the rewriting of the blob.
#include <gtest/gtest.h>

#include <random>

#include "MediaInfoLinkFixture.h"
#include "VeyraMedia/Exports.h"
#include "VeyraMedia/PreferencesExports.h"
#include "linkwire/VitrelRenderOptions.h"
#include "mediainfo/VeyraMediaInfo.h"
#include "module/VeyraMediaModule.h"

namespace {

using InfoTest::kFirstID;
using InfoTest::kMissingID;
using InfoTest::kSecondID;
using nuvcore::utility::Guid;
using nuvcore::utility::UTF16String;
using veyra::Operation;

// Fixture that holds one reference to the module for the length of a test. The selector is global
// state outside the fixture, which is why TearDown clears it even for tests that install none.
class CreateMediaInfo : public InfoTest::LinkTest {
 protected:
  void SetUp() override {
    LinkTest::SetUp();
    mModule = VeyraMedia::VeyraMediaModule::Acquire();
  }
  void TearDown() override {
    // An installed selector captures this fixture by address, so it has to be gone before the
    // fixture is destroyed. Otherwise a later test could call into a dead object.
    VeyraMedia::SetSelectSource({});
    mModule.Reset();
    LinkTest::TearDown();
  }

  // Calls slot 16 the way a host does.
  Zyl::ResultCode Call(Zyl::InterfaceRef<Hulm::IMediaInfo>& out, UTF16String& path, Quor::BinaryData& prefs,
                       bool hasPrefs) {
    // hasPrefs decides the way taken: true reads the identifier from prefs, false asks the
    // selector. Both path and prefs are in-out arguments, so tests look at them again after the
    // call.
    return mModule->CreateMediaInfo(out, path, 0, prefs, 0, 0, 0, 0, 0, 0, 0, hasPrefs, false);
  }

  // Installs a selector that answers `code` and chooses `id` (and `rewrittenPath` when
  // not empty); counts its calls.
  void InstallSelector(Zyl::ResultCode code, Guid id, UTF16String rewrittenPath = {}) {
    // The path is recorded before it is rewritten, so mSelectorSawPath holds what the module
    // passed in. The identifier is written even when `code` is a failure, which lets the refusal
    // test show that it is then ignored.
    VeyraMedia::SetSelectSource([this, code, id, rewrittenPath](UTF16String& path, Guid& sourceID) {
      ++mSelectorCalls;
      mSelectorSawPath = path;
      if (!rewrittenPath.empty()) path = rewrittenPath;
      sourceID = id;
      return code;
    });
  }

  // An empty blob becomes an empty string without its data pointer being touched. Strings also
  // give readable differences when a comparison fails.
  static std::string Bytes(const Quor::BinaryData& data) {
    return data.HasData() ? std::string(reinterpret_cast<const char*>(data.GetData()), data.GetSize()) : std::string();
  }

  Zyl::InterfaceRef<Ketl::IMediaModule> mModule;
  int mSelectorCalls = 0;
  UTF16String mSelectorSawPath;
};

TEST_F(CreateMediaInfo, SelectorChoosesTheSourceAndTheBlobHoldsItsIdentifier) {
  auto path = WriteProject("edit.splx", "Splica");
  InstallSelector(Zyl::kResult_Success, kSecondID);
  Zyl::InterfaceRef<Hulm::IMediaInfo> out;
  Quor::BinaryData prefs;
  // The blob is empty and hasPrefs is false, so the identifier can come only from the selector.
  // The display name and the blob below must both show kSecondID.
  ASSERT_EQ(Call(out, path, prefs, false), Zyl::kResult_Success);
  EXPECT_EQ(mSelectorCalls, 1);
  EXPECT_EQ(mSelectorSawPath, path);
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->IsValid());
  EXPECT_EQ(Bytes(prefs), Bytes(VeyraMedia::SourceIDToPrefs(kSecondID)));
  EXPECT_EQ(out->GetDisplayName(), u"Second/edit.splx");
}

TEST_F(CreateMediaInfo, SelectorMayRewriteThePath) {
  const auto real = WriteProject("real.splx", "Splica");
  // No project is written under this name, so success shows that the rewritten path was the one
  // opened. The caller's own path variable must then hold the rewritten value too.
  UTF16String path = PathOf("placeholder.splx");
  InstallSelector(Zyl::kResult_Success, kFirstID, real);
  Zyl::InterfaceRef<Hulm::IMediaInfo> out;
  Quor::BinaryData prefs;
  ASSERT_EQ(Call(out, path, prefs, false), Zyl::kResult_Success);
  EXPECT_EQ(path, real);
  EXPECT_EQ(out->GetFilePath(), real);
}

TEST_F(CreateMediaInfo, BlobWithPrefsOpensItsIdentifierWithoutTheSelector) {
  auto path = WriteProject("edit.splx", "Splica");
  // The selector would choose kFirstID while the blob names kSecondID, so the display name tells
  // which of the two was used.
  InstallSelector(Zyl::kResult_Success, kFirstID);
  Zyl::InterfaceRef<Hulm::IMediaInfo> out;
  Quor::BinaryData prefs = VeyraMedia::SourceIDToPrefs(kSecondID);
  ASSERT_EQ(Call(out, path, prefs, true), Zyl::kResult_Success);
  EXPECT_EQ(mSelectorCalls, 0);
  EXPECT_EQ(out->GetDisplayName(), u"Second/edit.splx");
}

TEST_F(CreateMediaInfo, EmptyPathAnswersFileNotFoundBeforeTheSelector) {
  // A willing selector is installed, so the count of 0 below shows that the path is checked before
  // the selector is asked.
  InstallSelector(Zyl::kResult_Success, kFirstID);
  UTF16String path;
  Zyl::InterfaceRef<Hulm::IMediaInfo> out;
  Quor::BinaryData prefs;
  EXPECT_EQ(Call(out, path, prefs, false), Zyl::kResult_FileNotFound);
  EXPECT_EQ(mSelectorCalls, 0);
  EXPECT_EQ(AllCalls(), 0u);
}

TEST_F(CreateMediaInfo, PrefsFlagWithAnEmptyBlobAnswersFailureWithoutTheSelector) {
  auto path = WriteProject("edit.splx", "Splica");
  InstallSelector(Zyl::kResult_Success, kFirstID);
  Zyl::InterfaceRef<Hulm::IMediaInfo> out;
  Quor::BinaryData prefs;
  // A set flag with nothing in the blob is an error of its own. The module does not fall back to
  // the selector, although one is installed and would succeed.
  EXPECT_EQ(Call(out, path, prefs, true), Zyl::kResult_Failure);
  EXPECT_EQ(mSelectorCalls, 0);
  EXPECT_EQ(AllCalls(), 0u);
}

TEST_F(CreateMediaInfo, WithoutASelectorAnswersFailureAndLeavesTheBlob) {
  auto path = WriteProject("edit.splx", "Splica");
  Zyl::InterfaceRef<Hulm::IMediaInfo> out;
  // The blob holds a usable identifier, but with hasPrefs false it is not consulted. The call
  // fails, and the blob comes back as it was.
  Quor::BinaryData prefs = VeyraMedia::SourceIDToPrefs(kFirstID);
  const Quor::BinaryData before = prefs;
  EXPECT_EQ(Call(out, path, prefs, false), Zyl::kResult_Failure);
  EXPECT_EQ(prefs, before);
  EXPECT_EQ(AllCalls(), 0u);
}

TEST_F(CreateMediaInfo, SelectorsRefusalIsAnsweredUnchanged) {
  auto path = WriteProject("edit.splx", "Splica");
  // An arbitrary code that the module has no reason to produce itself, so finding it in the answer
  // shows that the selector's code is passed through as it is.
  const Zyl::ResultCode refusal = static_cast<Zyl::ResultCode>(0xa0ff1234u);
  InstallSelector(refusal, kFirstID);
  Zyl::InterfaceRef<Hulm::IMediaInfo> out;
  Quor::BinaryData prefs = VeyraMedia::SourceIDToPrefs(kSecondID);
  const Quor::BinaryData before = prefs;
  EXPECT_EQ(Call(out, path, prefs, false), refusal);
  // The selector has written kFirstID before refusing, yet the blob still names kSecondID: a
  // refused choice must not reach the caller's preferences.
  EXPECT_EQ(prefs, before);
  EXPECT_FALSE(out);
  EXPECT_EQ(AllCalls(), 0u);
}

// On every failure the out reference keeps what it held.
TEST_F(CreateMediaInfo, FailuresLeaveTheOutReference) {
  const auto project = WriteProject("edit.splx", "Splica");
  const auto unknownKind = Write("notes.txt", "text");
  // A directory with a project's extension: the name exists and its kind is known, so only a check
  // for a regular file can turn it away.
  std::filesystem::create_directories(Folder() / "folder.splx");
  const auto earlier = VeyraMedia::VeyraMediaInfo::MakeNew();
  struct Case {
    const char* name;
    UTF16String path;
    Guid id;
    Zyl::ResultCode code;
  };
  // The first three rows carry a good identifier and fail because of the path. The last has a good
  // project and fails because of the identifier, which is discovered only on opening and so gives
  // OpenFailed.
  const Case cases[] = {
      {"missing file", PathOf("missing.splx"), kFirstID, Zyl::kResult_FileNotFound},
      {"directory", PathOf("folder.splx"), kFirstID, Zyl::kResult_FileNotFound},
      {"unknown kind", unknownKind, kFirstID, Zyl::kResult_Failure},
      {"unknown source", project, kMissingID, Zyl::kResult_OpenFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Taking the raw pointer adds a reference to `earlier`, and this `out` gives it back at the
    // end of each round.
    Zyl::InterfaceRef<Hulm::IMediaInfo> out(static_cast<Hulm::IMediaInfo*>(earlier.Get()));
    UTF16String path = c.path;
    Quor::BinaryData prefs = VeyraMedia::SourceIDToPrefs(c.id);
    const Quor::BinaryData before = prefs;
    EXPECT_EQ(Call(out, path, prefs, true), c.code);
    EXPECT_EQ(out.Get(), static_cast<Hulm::IMediaInfo*>(earlier.Get()));
    EXPECT_EQ(prefs, before) << "the blob is rewritten only after a successful opening";
  }
  // Only the test's own reference is left after four failed calls, so no failure path has released
  // or added one too many.
  EXPECT_EQ(earlier->StrongCount(), 1);
}

TEST_F(CreateMediaInfo, SuccessReleasesWhatTheOutReferenceHeld) {
  auto path = WriteProject("edit.splx", "Splica");
  const auto earlier = VeyraMedia::VeyraMediaInfo::MakeNew();
  Zyl::InterfaceRef<Hulm::IMediaInfo> out(static_cast<Hulm::IMediaInfo*>(earlier.Get()));
  Quor::BinaryData prefs = VeyraMedia::SourceIDToPrefs(kFirstID);
  ASSERT_EQ(Call(out, path, prefs, true), Zyl::kResult_Success);
  EXPECT_NE(out.Get(), static_cast<Hulm::IMediaInfo*>(earlier.Get()));
  // `out` is still alive here, so a count of 1 shows that the call itself released the old object
  // when it stored the new one.
  EXPECT_EQ(earlier->StrongCount(), 1);
}

TEST_F(CreateMediaInfo, EditorProjectBlobKeepsOnlyTheIdentifier) {
  auto path = WriteProject("edit.splx", "Splica");
  Zyl::InterfaceRef<Hulm::IMediaInfo> out;
  Quor::BinaryData prefs =
      VeyraMedia::BuildPrefsWithApplicationSpecificRenderOptions(kFirstID.AsString(), veyra::VitrelRenderOptions().AsString());
  // 72 bytes is the identifier alone: 36 UTF-16 units of Guid text at two bytes each. A larger
  // blob shows that options text really follows it, so the later shrinking to 72 proves that the
  // text was dropped.
  ASSERT_GT(prefs.GetSize(), 72u);
  ASSERT_EQ(Call(out, path, prefs, true), Zyl::kResult_Success);
  EXPECT_EQ(prefs.GetSize(), 72u);
  EXPECT_EQ(VeyraMedia::PrefsToSourceID(prefs), kFirstID);
}

TEST_F(CreateMediaInfo, CompositionBlobGetsTheDefaultOptionsText) {
  auto path = WriteProject("comp.vtp", "Vitrel");
  Zyl::InterfaceRef<Hulm::IMediaInfo> out;
  // The blob starts with the identifier only. For a composition the opening appends the text of
  // default options, where an editor project would keep the bare 72 bytes.
  Quor::BinaryData prefs = VeyraMedia::SourceIDToPrefs(kFirstID);
  ASSERT_EQ(Call(out, path, prefs, true), Zyl::kResult_Success);
  EXPECT_EQ(VeyraMedia::PrefsToSourceID(prefs), kFirstID);
  EXPECT_EQ(VeyraMedia::PrefsToApplicationSpecificRenderOptions(prefs), veyra::VitrelRenderOptions().AsString());
}

TEST_F(CreateMediaInfo, CompositionBlobKeepsItsOptionsInWrittenForm) {
  auto path = WriteProject("comp.vtpx", "Vitrel");
  veyra::VitrelRenderOptions options;
  options.renderGuideLayers = true;
  options.artisanQuality = 3;
  // The same options with the members in another order and blanks: read, then written anew.
  const UTF16String loose =
      u"{ \"SerializerWrappedObject\" : { \"artisanQuality\": 3, \"renderguidelayers\": true,"
      u" \"version\": 4, \"applicationID\": \"Vitrel\" } }";
  Zyl::InterfaceRef<Hulm::IMediaInfo> out;
  Quor::BinaryData prefs = VeyraMedia::BuildPrefsWithApplicationSpecificRenderOptions(kFirstID.AsString(), loose);
  ASSERT_EQ(Call(out, path, prefs, true), Zyl::kResult_Success);
  veyra::VitrelRenderOptions read;
  VeyraMedia::ApplicationSpecificRenderOptionsToVitrelRenderOptions(
      VeyraMedia::PrefsToApplicationSpecificRenderOptions(prefs), read);
  EXPECT_EQ(read, options);
  // Comparing the whole text, and not just the values read from it, shows that the blob was
  // written anew in the order and spacing of AsString.
  EXPECT_EQ(VeyraMedia::PrefsToApplicationSpecificRenderOptions(prefs), options.AsString());
}

TEST_F(CreateMediaInfo, UnreadableOptionsTextIsKept) {
  auto path = WriteProject("comp.vtp", "Vitrel");
  Zyl::InterfaceRef<Hulm::IMediaInfo> out;
  // A text that cannot be parsed does not stop the opening and is not replaced by defaults, so
  // settings this module cannot read are not lost.
  Quor::BinaryData prefs = VeyraMedia::BuildPrefsWithApplicationSpecificRenderOptions(kFirstID.AsString(), u"{not json");
  ASSERT_EQ(Call(out, path, prefs, true), Zyl::kResult_Success);
  EXPECT_EQ(VeyraMedia::PrefsToApplicationSpecificRenderOptions(prefs), u"{not json");
}

// Blobs of every size a host may hand in: nothing is read past their end and the
// answer is the opening's (an identifier that cannot be read names no source).
TEST_F(CreateMediaInfo, BlobsOfAnySize) {
  auto path = WriteProject("edit.splx", "Splica");
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 random(5);
  // The sizes crowd around the 72 bytes of an identifier: one below, exact, one above with half a
  // UTF-16 unit, and two above with a whole one. The last size, 1 << 20, is 1048576 bytes.
  for (const std::size_t size : {1u, 2u, 35u, 71u, 72u, 73u, 74u, 1000u, 1u << 20}) {
    SCOPED_TRACE(size);
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    Quor::BinaryData prefs(bytes.data(), bytes.size());
    Zyl::InterfaceRef<Hulm::IMediaInfo> out;
    EXPECT_EQ(Call(out, path, prefs, true), Zyl::kResult_OpenFailed);
    EXPECT_FALSE(out);
  }
  // A valid identifier followed by anything opens that identifier.
  Quor::BinaryData valid = VeyraMedia::BuildPrefsWithApplicationSpecificRenderOptions(kSecondID.AsString(), u"\xfffe junk");
  Zyl::InterfaceRef<Hulm::IMediaInfo> out;
  EXPECT_EQ(Call(out, path, valid, true), Zyl::kResult_Success);
  EXPECT_EQ(VeyraMedia::PrefsToSourceID(valid), kSecondID);
  EXPECT_EQ(valid.GetSize(), 72u);
}

TEST_F(CreateMediaInfo, EveryStepFailingAnswersOpenFailed) {
  auto path = WriteProject("edit.splx", "Splica");
  // The steps an opening goes through. One at a time is made to fail, and whichever it is, the
  // host sees the same OpenFailed and no object.
  for (const Operation step : {Operation::CreateVeyraServer, Operation::Connect, Operation::OpenProject,
                               Operation::GetSource}) {
    SCOPED_TRACE(std::string(veyra::OperationName(step)));
    veyra::FaultInjection::Set(step, veyra::Fault::Status(veyra::kConnectionStatus_TransportFailed));
    Zyl::InterfaceRef<Hulm::IMediaInfo> out;
    Quor::BinaryData prefs = VeyraMedia::SourceIDToPrefs(kFirstID);
    EXPECT_EQ(Call(out, path, prefs, true), Zyl::kResult_OpenFailed);
    EXPECT_FALSE(out);
    // Clears the fault before the next round, so that each round fails in its own step and not in
    // an earlier one still set.
    veyra::FaultInjection::ClearAll();
  }
}

TEST_F(CreateMediaInfo, Slot15CallsSlot16) {
  auto path = WriteProject("edit.splx", "Splica");
  Zyl::InterfaceRef<Hulm::IMediaInfo> out;
  Quor::BinaryData prefs = VeyraMedia::SourceIDToPrefs(kFirstID);
  ASSERT_EQ(mModule->CreateMediaInfoDefault(out, path, 0, prefs, 0, 0, 0, 0, 0, 0, 0, true, true),
            Zyl::kResult_Success);
  EXPECT_TRUE(out->IsValid());
}

TEST_F(CreateMediaInfo, EveryKindOfProjectThroughTheModule) {
  const UTF16String paths[] = {
      WriteProject("comp.vtp", "Vitrel"), WriteProject("edit.splx", "Splica"), WriteProject("doc.rzd", "Rastel"),
      WriteProject("photos.qmcat", "Glimra"), Write("cut.xml", InfoTest::FcpXML("Cut", kFirstID))};
  // Each path is copied because CreateMediaInfo takes it by non-const reference and may rewrite
  // it.
  for (UTF16String path : paths) {
    SCOPED_TRACE(nuvcore::utility::ToStdString(std::u16string_view(path)));
    // No blob is given, so the selector supplies the identifier for every kind, and the blob must
    // hold it afterwards whether or not options text follows.
    InstallSelector(Zyl::kResult_Success, kFirstID);
    Zyl::InterfaceRef<Hulm::IMediaInfo> out;
    Quor::BinaryData prefs;
    ASSERT_EQ(Call(out, path, prefs, false), Zyl::kResult_Success);
    EXPECT_TRUE(out->IsValid());
    EXPECT_EQ(VeyraMedia::PrefsToSourceID(prefs), kFirstID);
  }
}

}  // namespace

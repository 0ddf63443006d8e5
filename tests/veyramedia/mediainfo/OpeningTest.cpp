// Opening a linked clip against the in-process render server: every row of the server
// table, a failure injected at each step, the checks made before any link traffic, late
// answers after the media info is gone, and remote assets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/make_shared.hpp>

#include "WaitLimit.h"
#include "VeyraMedia/OpenUbiqaAsset.h"
#include "Zyl/HashValue.h"
#include "Zyl/MixHash.h"
#include "MediaInfoLinkFixture.h"
#include "mediainfo/VeyraMediaInfo.h"
#include "source/VeyraSource.h"

namespace {

using InfoTest::kFirstID;
using InfoTest::kMissingID;
using InfoTest::kSecondID;
using veyra::Fault;
using veyra::FaultInjection;
using veyra::Operation;
using VeyraMedia::MediaInfoOpening;
using VeyraMedia::VeyraMediaInfo;

// One row of the server table: the file to write and the calls its opening makes.
struct Row {
  const char* name;
  const char* file;
  const char* application;  // empty: a Final Cut Pro XML file
  // The order matters: the failure test treats the entries after a given index as calls that must
  // not happen, and the last entry tells whether the item came from a project or through a file
  // server.
  std::vector<Operation> chain;
  // The tests ask for kSecondID in every row. Rows ending in OpenFile still expect kFirstID,
  // because OpenFile is given a file but no item identifier.
  nuvcore::utility::Guid opened;  // the item the chain ends at
};

// The rows are built once, on the first call, and live until the program ends, so the returned
// reference stays valid.
const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      {"Vitrel", "comp.vtp", "Vitrel",
       {Operation::CreateVeyraServer, Operation::Connect, Operation::OpenProject, Operation::GetSource}, kSecondID},
      {"VitrelX", "comp.vtpx", "Vitrel",
       {Operation::CreateVeyraServer, Operation::Connect, Operation::OpenProject, Operation::GetSource}, kSecondID},
      {"Splica", "edit.splx", "Splica",
       {Operation::CreateVeyraServer, Operation::Connect, Operation::OpenProject, Operation::GetSource}, kSecondID},
      {"FinalCutPro", "seq.xml", "",
       {Operation::CreateVeyraServer, Operation::CreateFileServerLink, Operation::OpenFile}, kFirstID},
      {"Rastel", "ART.RZD", "Rastel", {Operation::CreateVeyraServer, Operation::GetFileServer, Operation::OpenFile},
       kFirstID},
      {"Glimra", "photos.qmcat", "Glimra",
       {Operation::CreateVeyraServer, Operation::Connect, Operation::OpenProject, Operation::GetSource}, kSecondID},
  };
  return rows;
}

class Opening : public InfoTest::LinkTest, public testing::WithParamInterface<Row> {
 protected:
  nuvcore::utility::UTF16String WriteRow(const Row& row) {
    // An empty application name selects the XML writer, whose single sequence carries kFirstID;
    // other rows get a project file naming their application. Either way the result is the path to
    // open.
    if (*row.application == '\0') return Write(row.file, InfoTest::FcpXML("Sequence 01", kFirstID));
    return WriteProject(row.file, row.application);
  }
};

// Every row opens the item through exactly its own chain of calls.
TEST_P(Opening, OpensTheItemThroughItsChain) {
  const Row& row = GetParam();
  const auto path = WriteRow(row);
  Zyl::InterfaceRef<VeyraMediaInfo> info;
  ASSERT_EQ(VeyraMediaInfo::Create(info, path, kSecondID), Zyl::kResult_Success);
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->IsValid());
  EXPECT_EQ(info->GetFilePath(), path);
  ASSERT_TRUE(info->CopyLinkSource());
  EXPECT_EQ(info->CopyLinkSource()->GetID(), row.opened);
  // Walks through all operations, not just the row's own, so a call made by a wrong branch is
  // caught as well. For the FinalCutPro row three operations must count 1 and the others 0.
  for (std::size_t i = 0; i < veyra::kOperationCount; ++i) {
    const auto operation = static_cast<Operation>(i);
    const bool inChain = std::find(row.chain.begin(), row.chain.end(), operation) != row.chain.end();
    SCOPED_TRACE(std::string(veyra::OperationName(operation)));
    EXPECT_EQ(Calls(operation), inChain ? 1u : 0u);
  }
  const bool throughFileServer = row.chain.back() == Operation::OpenFile;
  // A project is kept only on the route that opened one; after OpenFile the link project must be
  // empty.
  EXPECT_EQ(static_cast<bool>(info->CopyLinkProject()), !throughFileServer);
  // Create can return while the last callback is still finishing and holding its own reference.
  // Without this wait the count below could be read too early and come out above 1.
  veyra::LinkClient::WaitForIdle();
  EXPECT_EQ(info->StrongCount(), 1) << "once the last callback has returned, only the caller holds the media info";
}

// A failure at any step ends the opening with 0xa00703e9, without a hang, without a
// further call, and with everything freed.
TEST_P(Opening, FailureAtEachStepEndsWithOpenFailed) {
  const Row& row = GetParam();
  const auto path = WriteRow(row);
  // Each step is broken twice, once per kind of fault, so a four-step row makes 8 openings and a
  // three-step row 6.
  for (std::size_t step = 0; step < row.chain.size(); ++step) {
    for (const Fault& fault : {Fault::Status(veyra::kConnectionStatus_Failed), Fault::Empty()}) {
      SCOPED_TRACE(std::string(veyra::OperationName(row.chain[step])) +
                   (fault.action == Fault::Action::kEmpty ? " empty" : " failed"));
      // Faults and counters outlast a single opening. Without clearing both, an earlier step's
      // fault would end this round too soon, and the counts of 1 and 0 checked below would include
      // earlier rounds.
      FaultInjection::ClearAll();
      veyra::CallCounters::Reset();
      FaultInjection::Set(row.chain[step], fault);
      {
        Zyl::InterfaceRef<VeyraMediaInfo> info;
        EXPECT_EQ(VeyraMediaInfo::Create(info, path, kSecondID), Zyl::kResult_OpenFailed);
        ASSERT_TRUE(info) << "the failed media info is handed out too";
        EXPECT_FALSE(info->IsValid());
        // With the fault at step 1 of the Splica row, Connect, the calls OpenProject and GetSource
        // must stay at 0, while Connect itself was made once and not retried.
        for (std::size_t later = step + 1; later < row.chain.size(); ++later) EXPECT_EQ(Calls(row.chain[later]), 0u);
        EXPECT_EQ(Calls(row.chain[step]), 1u);
      }
      // The media info is already gone here. Waiting lets callbacks still under way finish before
      // the next round resets the counters.
      veyra::LinkClient::WaitForIdle();
    }
  }
}

// The row's name becomes the last part of the test's name, so it has to be unique and made of
// letters, digits or underscores, which is why `name` is kept apart from the file name.
INSTANTIATE_TEST_SUITE_P(EveryServer, Opening, testing::ValuesIn(Rows()),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

using OpeningChecks = InfoTest::LinkTest;

TEST_F(OpeningChecks, MissingFileDirectoryAndEmptyPathAnswerFileNotFoundWithoutTraffic) {
  // The directory carries an extension that the server table knows, so it is refused for not being
  // a file and not for its name.
  std::filesystem::create_directories(Folder() / "folder.splx");
  const nuvcore::utility::UTF16String paths[] = {PathOf("missing.splx"), PathOf("folder.splx"), u""};
  for (const auto& path : paths) {
    SCOPED_TRACE(nuvcore::utility::ToStdString(path));
    // Starting from a filled reference makes an overwrite visible; with an empty one, an untouched
    // reference and a cleared one would look the same.
    const auto held = VeyraMediaInfo::MakeNew();
    Zyl::InterfaceRef<VeyraMediaInfo> info = held;
    EXPECT_EQ(VeyraMediaInfo::Create(info, path, kFirstID), Zyl::kResult_FileNotFound);
    EXPECT_EQ(info.Get(), held.Get()) << "the out reference is not touched";
  }
  EXPECT_EQ(AllCalls(), 0u);
}

TEST_F(OpeningChecks, FileOfNoKnownKindAnswersFailureWithoutTraffic) {
  // other.xml shares its extension with the Final Cut Pro row but holds a bare project element, so
  // the extension alone must not be enough to accept an XML file.
  for (const char* name : {"notes.txt", "clip.mov", "other.xml", "noextension"}) {
    SCOPED_TRACE(name);
    const auto path = Write(name, "<project/>");
    Zyl::InterfaceRef<VeyraMediaInfo> info;
    EXPECT_EQ(VeyraMediaInfo::Create(info, path, kFirstID), Zyl::kResult_Failure);
    // This differs from a missing file, where the out reference stays as it was: here the caller
    // receives a media info, though not a valid one.
    EXPECT_TRUE(info) << "the new media info is left in the out reference";
    EXPECT_FALSE(info->IsValid());
  }
  EXPECT_EQ(AllCalls(), 0u);
}

TEST_F(OpeningChecks, ItemThatTheProjectLacksEndsWithOpenFailed) {
  const auto path = WriteProject("edit.splx", "Splica");
  Zyl::InterfaceRef<VeyraMediaInfo> info;
  EXPECT_EQ(VeyraMediaInfo::Create(info, path, kMissingID), Zyl::kResult_OpenFailed);
  // The count shows that the chain got as far as its last step, so the failure comes from the
  // answer to GetSource and not from an earlier call.
  EXPECT_EQ(Calls(Operation::GetSource), 1u);
  EXPECT_FALSE(info->IsValid());
}

TEST_F(OpeningChecks, ProjectOfAnotherApplicationEndsWithOpenFailed) {
  // The extension belongs to Splica while the content names Vitrel, so the file is taken up by its
  // name and fails later, in the opening.
  const auto path = WriteProject("wrong.splx", "Vitrel");
  Zyl::InterfaceRef<VeyraMediaInfo> info;
  EXPECT_EQ(VeyraMediaInfo::Create(info, path, kFirstID), Zyl::kResult_OpenFailed);
}

TEST_F(OpeningChecks, DamagedProjectFileEndsWithOpenFailed) {
  // The texts run from no content, through broken JSON and JSON of the wrong shape, to an object
  // that names the right application and nothing else. All share one path, each overwriting the
  // one before.
  for (const char* text : {"", "{", "[1, 2]", "{\"application\": \"Splica\"}", "garbage"}) {
    SCOPED_TRACE(text);
    const auto path = Write("damaged.splx", text);
    Zyl::InterfaceRef<VeyraMediaInfo> info;
    EXPECT_EQ(VeyraMediaInfo::Create(info, path, kFirstID), Zyl::kResult_OpenFailed);
  }
}

// Faults written into the project file act on the server side.
TEST_F(OpeningChecks, ServerSideFaultFromTheProjectFile) {
  // Nothing is set through FaultInjection here; the status for GetSource travels inside the file,
  // so the failure reaches the client as an ordinary answer of the server.
  const auto path = WriteProject("edit.splx", "Splica", "{\"GetSource\": {\"status\": -4}}");
  Zyl::InterfaceRef<VeyraMediaInfo> info;
  EXPECT_EQ(VeyraMediaInfo::Create(info, path, kFirstID), Zyl::kResult_OpenFailed);
}

TEST_F(OpeningChecks, TwoCreatesMakeTwoServersAndTwoLinkSources) {
  const auto path = WriteProject("edit.splx", "Splica");
  Zyl::InterfaceRef<VeyraMediaInfo> first, second;
  ASSERT_EQ(VeyraMediaInfo::Create(first, path, kFirstID), Zyl::kResult_Success);
  ASSERT_EQ(VeyraMediaInfo::Create(second, path, kFirstID), Zyl::kResult_Success);
  // Opening the same file and item twice shares nothing: each opening has its own server, media
  // info and link source. Only the document identifier agrees.
  EXPECT_EQ(Calls(Operation::CreateVeyraServer), 2u);
  EXPECT_NE(first.Get(), second.Get());
  EXPECT_NE(first->CopyLinkSource(), second->CopyLinkSource());
  EXPECT_EQ(first->GetDocumentID(), second->GetDocumentID());
}

TEST_F(OpeningChecks, OpensFromSeveralThreadsAtOnce) {
  const auto path = WriteProject("edit.splx", "Splica");
  constexpr int kThreads = 6;
  // The codes start as failures, so a thread that never stored its result is noticed. Each thread
  // writes only its own element, and the vector is not resized meanwhile, so no lock is needed.
  std::vector<Zyl::ResultCode> codes(kThreads, Zyl::kResult_Failure);
  std::vector<std::jthread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      Zyl::InterfaceRef<VeyraMediaInfo> info;
      // Even indices ask for kSecondID and odd ones for kFirstID, three threads each, so that
      // openings of different items overlap.
      codes[i] = VeyraMediaInfo::Create(info, path, i % 2 ? kFirstID : kSecondID);
    });
  }
  // The join has to come before the codes are read. Left to the jthread destructors it would
  // happen at the end of the test, after the checks.
  for (auto& thread : threads) thread.join();
  for (const auto code : codes) EXPECT_EQ(code, Zyl::kResult_Success);
  EXPECT_EQ(Calls(Operation::GetSource), static_cast<std::uint64_t>(kThreads));
}

TEST_F(OpeningChecks, HostKindDoesNotChangeTheChain) {
  const auto path = WriteProject("edit.splx", "Splica");
  for (const std::int32_t kind : {1, 5, 8, 11}) {
    SCOPED_TRACE(kind);
    Tov::SetApplicationType(kind);
    Zyl::InterfaceRef<VeyraMediaInfo> info;
    EXPECT_EQ(VeyraMediaInfo::Create(info, path, kFirstID), Zyl::kResult_Success);
  }
}

// ---- Late answers ----

// The chain's later callbacks hold the media info only weakly: when the host has let it
// go, a late answer is dropped, nothing more is called and nothing is leaked.
TEST_F(OpeningChecks, AnswersAfterTheMediaInfoWasReleasedDoNothing) {
  const auto path = WriteProject("edit.splx", "Splica");
  // CreateVeyraServer is left out because its callback holds the media info counted; the next test
  // covers it.
  for (const Operation held : {Operation::Connect, Operation::OpenProject, Operation::GetSource}) {
    SCOPED_TRACE(std::string(veyra::OperationName(held)));
    FaultInjection::ClearAll();
    veyra::CallCounters::Reset();
    FaultInjection::Set(held, Fault::Late());
    auto info = VeyraMediaInfo::MakeNew();
    const Zyl::WeakReference weak = info->GetWeakReference();
    // Start is used instead of Create because Create would wait for the outcome, which cannot come
    // while the answer is held back. Start reports success once the chain is under way.
    ASSERT_EQ(info->Opening().Start(path, kFirstID), Zyl::kResult_Success);
    // The chain must have reached the held call before the media info is let go. Otherwise it
    // could end at an earlier step and the counts below would differ.
    testwait::Until([] { return veyra::FaultInjection::HeldCount() >= 1; }, "one held answer of the link");
    veyra::LinkClient::WaitForIdle();
    // Drops the one counted reference. The weak reference was taken earlier, while there was still
    // an object to ask for it.
    info.Reset();
    EXPECT_FALSE(VeyraMediaInfo::Resolve(weak)) << "only weak callbacks are left, so the media info is gone";
    // Destroying the media info's session or project may already have answered the
    // held call (with a failure); either way the answer finds the media info gone.
    FaultInjection::ReleaseHeld();
    veyra::LinkClient::WaitForIdle();
    // With Connect held, neither later call is made. With OpenProject held, it counts 1 and
    // GetSource 0. With GetSource held, both count 1, since the calls were made before their
    // answers were kept back.
    EXPECT_EQ(Calls(Operation::GetSource), held == Operation::GetSource ? 1u : 0u);
    EXPECT_EQ(Calls(Operation::OpenProject), held == Operation::Connect ? 0u : 1u);
  }
}

// The first callback holds the media info counted, so the media info lives until the
// server was created even when nobody else holds it, and the chain goes on weakly.
TEST_F(OpeningChecks, FirstCallbackKeepsTheMediaInfoAlive) {
  const auto path = WriteProject("edit.splx", "Splica");
  FaultInjection::Set(Operation::CreateVeyraServer, Fault::Late());
  // The second held answer stops the chain right after the first handler, which gives a fixed
  // point at which to see that the counted hold has ended.
  FaultInjection::Set(Operation::Connect, Fault::Late());
  auto info = VeyraMediaInfo::MakeNew();
  const Zyl::WeakReference weak = info->GetWeakReference();
  ASSERT_EQ(info->Opening().Start(path, kFirstID), Zyl::kResult_Success);
  testwait::Until([] { return veyra::FaultInjection::HeldCount() >= 1; }, "one held answer of the link");
  info.Reset();
  // Resolve's result is a temporary that goes at the end of the statement, so the check itself
  // does not keep the media info alive.
  EXPECT_TRUE(VeyraMediaInfo::Resolve(weak)) << "held by the server creation's callback";
  // Delivers the server creation's answer. Its handler then calls Connect, whose own answer is
  // held in turn, hence the second wait for a held answer.
  EXPECT_EQ(FaultInjection::ReleaseHeld(), 1u);
  testwait::Until([] { return veyra::FaultInjection::HeldCount() >= 1; }, "one held answer of the link");
  // The first callback must have finished and given up its counted reference before the weak one
  // is tried below.
  veyra::LinkClient::WaitForIdle();
  EXPECT_EQ(Calls(Operation::Connect), 1u) << "the first handler ran with the media info alive";
  EXPECT_FALSE(VeyraMediaInfo::Resolve(weak)) << "the connect callback holds it only weakly";
  EXPECT_EQ(FaultInjection::ReleaseHeld(), 1u);
  veyra::LinkClient::WaitForIdle();
  EXPECT_EQ(Calls(Operation::OpenProject), 0u) << "the connect answer found it gone";
}

TEST_F(OpeningChecks, ClientShutdownDuringOpeningEndsWithOpenFailed) {
  const auto path = WriteProject("edit.splx", "Splica");
  FaultInjection::Set(Operation::OpenProject, Fault::Late());
  // Starts as the opposite of the expected result, so the final check passes only if Create really
  // returned a failure.
  Zyl::ResultCode code = Zyl::kResult_Success;
  std::jthread opener([&] {
    Zyl::InterfaceRef<VeyraMediaInfo> info;
    code = VeyraMediaInfo::Create(info, path, kFirstID);
  });
  // The shutdown must come while Create is blocked on the project's answer; a shutdown before the
  // chain got there would test something else.
  testwait::Until([] { return veyra::FaultInjection::HeldCount() >= 1; }, "one held answer of the link");
  veyra::LinkClient::Shutdown();
  // Returns only if the shutdown let the waiting Create through. Joining first also makes it
  // correct to read `code`, which the other thread writes.
  opener.join();
  EXPECT_EQ(code, Zyl::kResult_OpenFailed);
}

// ---- Link objects that throw ----

// Link objects whose calls throw, as a broken link client might: a chain step that
// throws still ends the opening, so the waiting thread is let through.
class ThrowingVitrelServer : public veyra::VitrelServer {
 public:
  void Connect(ConnectCallback, veyra::ServerConnectionType) override { throw std::runtime_error("connect refused"); }
  const char* GetApplicationName() const override { return "Vitrel"; }
};

class ThrowingServer : public veyra::Server {
 public:
  // An int does not derive from std::exception, so a handler catching only that type would let it
  // escape; the step needs a catch for everything.
  void OpenProject(ProjectCallback, const nuvcore::filesupport::File&) override { throw 7; }
  void OpenUbiqaAsset(SourceCallback, const veyra::UbiqaAssetRequestInfo&) override { throw 7; }
  void SetProgressCallback(ProgressCallback) override {}
};

class ThrowingProject : public veyra::Project {
 public:
  void GetSource(SourceCallback, nuvcore::utility::Guid) override { throw std::bad_alloc(); }
  void IsSourceLinked(BoolCallback, nuvcore::utility::Guid) override { throw std::bad_alloc(); }
  void GetItemsAsXML(XMLCallback, std::vector<nuvcore::utility::Guid>) override { throw std::bad_alloc(); }
  nuvcore::filesupport::File GetFile() const override { return nuvcore::filesupport::File(u"/p/edit.splx"); }
};

class ThrowingFileServer : public veyra::FileServer {
 public:
  void OpenFile(OpenFileCallback, const nuvcore::filesupport::File&) override { throw std::logic_error("no file"); }
};

TEST_F(OpeningChecks, StepWhoseLinkCallThrowsEndsTheOpeningWithOpenFailed) {
  struct Case {
    const char* name;
    // A plain function pointer suffices because the lambdas capture nothing; `ok` is static and
    // can be used inside them without a capture.
    void (*deliver)(MediaInfoOpening&);
  };
  static constexpr veyra::ConnectionStatus ok = veyra::kConnectionStatus_Success;
  const Case cases[] = {
      {"Connect throws std::runtime_error",
       [](MediaInfoOpening& opening) { opening.OnVitrelServerCreated(ok, boost::make_shared<ThrowingVitrelServer>()); }},
      {"OpenProject throws a non-standard exception",
       [](MediaInfoOpening& opening) { opening.OnServerConnected(ok, boost::make_shared<ThrowingServer>()); }},
      {"GetSource throws std::bad_alloc",
       [](MediaInfoOpening& opening) { opening.OnProjectOpened(ok, boost::make_shared<ThrowingProject>()); }},
      {"OpenFile throws std::logic_error",
       [](MediaInfoOpening& opening) { opening.OnFileServerReady(ok, boost::make_shared<ThrowingFileServer>()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto info = VeyraMediaInfo::MakeNew();
    // The handler is called directly on this thread with a successful answer, as if the previous
    // step had just finished, so the first thing to go wrong is the throwing call it makes.
    EXPECT_NO_THROW(c.deliver(info->Opening()));
    // Wait blocks until the opening has an outcome. A handler that swallowed the exception without
    // recording a failure would hang here and not merely return a wrong code.
    EXPECT_EQ(info->Opening().Wait(), Zyl::kResult_OpenFailed) << "the gate is open";
    EXPECT_FALSE(info->IsValid());
  }
  EXPECT_EQ(AllCalls(), 0u) << "nothing reached the link client";
}

// ---- Remote assets ----

using RemoteAsset = InfoTest::LinkTest;

// The identifier worked out step by step: the fixed text's 34 bytes, then the record's
// 328 bytes, each counted into word 3 before it is mixed.
nuvcore::utility::Guid ExpectedRemoteAssetID(const veyra::UbiqaAssetRequestInfo& request) {
  Zyl::HashValue state;
  const std::string text = "VeyraMedia::VeyraMediaInfo::Create";
  EXPECT_EQ(text.size(), 34u);
  // Word 3 serves as a running byte count: 34 after the text, then 34 + 328 = 362 after the
  // record. The additions precede the mixing, and that order has to be kept for the hash to match.
  state.words[3] += static_cast<std::uint32_t>(text.size());
  Zyl::MixHash::MixInData(state, text.data(), text.size());
  // The record is hashed as raw memory, so its layout and its unused bytes are part of the
  // identifier; changing a field's size or position changes the result.
  const auto* bytes = reinterpret_cast<const unsigned char*>(&request);
  state.words[3] += 328;
  Zyl::MixHash::MixInData(state, bytes, 328);
  EXPECT_EQ(state.words[3], 362u);
  return Zyl::HashValueToGuid(state);
}

TEST_F(RemoteAsset, OpensThroughAVitrelServerWithAHashedIdentifier) {
  const auto path = WriteProject("asset.vtp", "Vitrel");
  const auto request =
      veyra::UbiqaAssetRequestInfo::Make(kSecondID, nuvcore::utility::ToStdString(std::u16string_view(path)), 7);
  Zyl::InterfaceRef<VeyraMediaInfo> info;
  ASSERT_EQ(VeyraMediaInfo::Create(info, request), Zyl::kResult_Success);
  EXPECT_TRUE(info->IsRemoteAsset());
  // Two identifiers are in play: the media info answers the hash of the request as its source ID
  // and, in text form, as its file path, while the link source keeps the asset's own kSecondID.
  const auto id = MediaInfoOpening::RemoteAssetSourceID(request);
  EXPECT_EQ(id, ExpectedRemoteAssetID(request));
  EXPECT_EQ(info->GetSourceID(), id);
  EXPECT_EQ(info->GetFilePath(), id.AsString());
  EXPECT_EQ(info->CopyLinkSource()->GetID(), kSecondID);
  EXPECT_FALSE(info->CopyLinkProject());
  EXPECT_TRUE(info->GetDisplayName().empty()) << "neither a project nor a file server";
  EXPECT_EQ(Calls(Operation::OpenUbiqaAsset), 1u);
  // A remote asset is asked of the server directly, so no project is opened, which is also why the
  // link project is empty.
  EXPECT_EQ(Calls(Operation::OpenProject), 0u);
}

TEST_F(RemoteAsset, IdentifierIsTheHashOfTheFixedTextAndTheRecord) {
  veyra::UbiqaAssetRequestInfo unfilled;
  // The three records cover an ordinary location, a long one of 255 characters with a negative
  // last argument, and a record nobody filled in; the hash must take all of them.
  for (const auto& request : {veyra::UbiqaAssetRequestInfo::Make(kFirstID, "/p/a.vtp", 1),
                              veyra::UbiqaAssetRequestInfo::Make(kSecondID, std::string(255, 'x'), -1), unfilled}) {
    SCOPED_TRACE(std::string(request.Location()));
    const auto id = MediaInfoOpening::RemoteAssetSourceID(request);
    EXPECT_EQ(id, ExpectedRemoteAssetID(request));
    // 362 is 0x16a, that is 1 * 256 + 106, which gives the bytes 00 00 01 6a. The total is the
    // same for each request because the whole fixed-size record is hashed, however short the
    // location.
    const std::uint8_t countBytes[] = {0x00, 0x00, 0x01, 0x6a};
    EXPECT_TRUE(std::equal(std::begin(countBytes), std::end(countBytes), id.Data4.begin() + 4))
        << "Data4 ends with the byte count 362, most significant first: " << id.AsStdString();
  }
}

TEST_F(RemoteAsset, IdentifierDependsOnEveryByteOfTheRequest) {
  const auto a = veyra::UbiqaAssetRequestInfo::Make(kFirstID, "/p/a.vtp", 1);
  auto b = a;
  EXPECT_EQ(MediaInfoOpening::RemoteAssetSourceID(a), MediaInfoOpening::RemoteAssetSourceID(b));
  b.revision = 2;
  EXPECT_NE(MediaInfoOpening::RemoteAssetSourceID(a), MediaInfoOpening::RemoteAssetSourceID(b));
  // Goes back to the first request so that the reserved byte is the only difference in the next
  // comparison.
  b = a;
  b.reserved[23] = 1;
  EXPECT_NE(MediaInfoOpening::RemoteAssetSourceID(a), MediaInfoOpening::RemoteAssetSourceID(b));
  EXPECT_FALSE(MediaInfoOpening::RemoteAssetSourceID(a).IsNil());
}

TEST_F(RemoteAsset, MissingAssetOrUnfilledRequestEndsWithOpenFailed) {
  const auto path = WriteProject("asset.vtp", "Vitrel");
  const std::string location = nuvcore::utility::ToStdString(std::u16string_view(path));
  // In turn: an item the existing project lacks, a file that does not exist, a location of 300
  // characters, and a record left at its defaults. Each gets as far as a media info, which is
  // handed out despite the failure.
  for (const auto& request : {veyra::UbiqaAssetRequestInfo::Make(kMissingID, location),
                              veyra::UbiqaAssetRequestInfo::Make(kFirstID, "/nowhere/asset.vtp"),
                              veyra::UbiqaAssetRequestInfo::Make(kFirstID, std::string(300, 'x')),
                              veyra::UbiqaAssetRequestInfo()}) {
    Zyl::InterfaceRef<VeyraMediaInfo> info;
    EXPECT_EQ(VeyraMediaInfo::Create(info, request), Zyl::kResult_OpenFailed);
    EXPECT_TRUE(info);
  }
}

// The export's out reference: on success it holds the new media info and what it held
// before is released; on failure it is left as it was, empty or not.
TEST_F(RemoteAsset, TheExportReplacesTheOutReferenceOnlyOnSuccess) {
  const auto path = WriteProject("asset.vtp", "Vitrel");
  const std::string location = nuvcore::utility::ToStdString(std::u16string_view(path));
  const auto first = veyra::UbiqaAssetRequestInfo::Make(kFirstID, location, 1);
  const auto second = veyra::UbiqaAssetRequestInfo::Make(kSecondID, location, 2);
  const auto missing = veyra::UbiqaAssetRequestInfo::Make(kMissingID, location);
  // A remote asset's media info answers its identifier as its file path.
  const auto sourceID = [](const Zyl::InterfaceRef<Hulm::IMediaInfo>& out) {
    return out ? out->GetFilePath() : nuvcore::utility::UTF16String();
  };

  Zyl::InterfaceRef<Hulm::IMediaInfo> out;
  EXPECT_EQ(VeyraMedia::OpenUbiqaAsset(out, missing), Zyl::kResult_OpenFailed);
  EXPECT_FALSE(out) << "a failure leaves an empty reference empty";

  ASSERT_EQ(VeyraMedia::OpenUbiqaAsset(out, first), Zyl::kResult_Success);
  ASSERT_TRUE(out);
  EXPECT_EQ(sourceID(out), MediaInfoOpening::RemoteAssetSourceID(first).AsString());

  // This extra hold keeps the first media info alive after `out` moves on, so its address stays
  // comparable and its count can still be read.
  const Zyl::InterfaceRef<Hulm::IMediaInfo> earlier = out;  // the test's own hold: 2 in all
  EXPECT_EQ(VeyraMedia::OpenUbiqaAsset(out, missing), Zyl::kResult_OpenFailed);
  EXPECT_EQ(out.Get(), earlier.Get()) << "a failure leaves a held media info in place";

  ASSERT_EQ(VeyraMedia::OpenUbiqaAsset(out, second), Zyl::kResult_Success);
  EXPECT_NE(out.Get(), earlier.Get());
  EXPECT_EQ(sourceID(out), MediaInfoOpening::RemoteAssetSourceID(second).AsString());
  // What the out reference held was released: only the test's hold is left.
  EXPECT_EQ(earlier->AddRef(), 2);
  // AddRef and Release answer the new count. With only `earlier` left, adding one gives 2 and
  // releasing it gives 1; had `out` kept its old hold, the answers would be 3 and 2.
  EXPECT_EQ(earlier->Release(), 1);
  EXPECT_EQ(sourceID(earlier), MediaInfoOpening::RemoteAssetSourceID(first).AsString());
}

}  // namespace

// The opening chain on its own, held by a component beside its MediaInfoLink as a media
// info holds it, driven step by step through link objects whose
// callbacks the test keeps: what each step stores and asks for next, a failed step
// ending the chain, and an answer that comes after its owner is gone doing nothing.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <optional>

#include "ComponentOwner.h"
#include "FakeLinkSource.h"
#include "link/MediaInfoOpening.h"
#include "mediainfo/MediaInfoLink.h"

namespace {

using VeyraMedia::MediaInfoLink;
using VeyraMedia::MediaInfoOpening;

constexpr veyra::ConnectionStatus kOK = veyra::kConnectionStatus_Success;
const nuvcore::utility::Guid kItem{0x6f1c0c1e, 0x3a34, 0x4c8e, {0x9a, 0x55, 0x0d, 0x7c, 0x2b, 0x1e, 0x4f, 0x10}};

// A link and its opening chain, held by a component the way a media info holds them.
struct OpeningParts {
  OpeningParts(const Zyl::BrokeredReferenceCount& references, ZylUnknown& identity)
      : opening(link, identity, references) {}
  MediaInfoLink link;
  MediaInfoOpening opening;
};
using Owner = componentowner::ComponentOwner<OpeningParts>;

// Link objects that keep the callback of their call for the test to answer.
class KeptSplicaServer : public veyra::SplicaServer {
 public:
  void Connect(ConnectCallback callback, veyra::ServerConnectionType) override { connect = std::move(callback); }
  const char* GetApplicationName() const override { return "Splica"; }
  ConnectCallback connect;
};

class KeptServer : public veyra::Server {
 public:
  void OpenProject(ProjectCallback callback, const nuvcore::filesupport::File& file) override {
    open = std::move(callback);
    opened = file.FullPath();
  }
  void OpenUbiqaAsset(SourceCallback, const veyra::UbiqaAssetRequestInfo&) override {}
  void SetProgressCallback(ProgressCallback callback) override { progress = std::move(callback); }
  ProjectCallback open;
  std::optional<nuvcore::utility::UTF16String> opened;
  ProgressCallback progress;
};

class KeptProject : public veyra::Project {
 public:
  void GetSource(SourceCallback callback, nuvcore::utility::Guid sourceID) override {
    find = std::move(callback);
    asked = sourceID;
  }
  void IsSourceLinked(BoolCallback, nuvcore::utility::Guid) override {}
  void GetItemsAsXML(XMLCallback, std::vector<nuvcore::utility::Guid>) override {}
  nuvcore::filesupport::File GetFile() const override { return nuvcore::filesupport::File(u"/p/edit.splx"); }
  SourceCallback find;
  std::optional<nuvcore::utility::Guid> asked;
};

// Fills the address as Start does, without a server.
void Address(MediaInfoLink& link) {
  link.filePath = u"/p/edit.splx";
  link.sourceID = kItem;
}

TEST(MediaInfoOpeningTest, EachStepStoresItsLinkObjectAndAsksForTheNext) {
  const auto owner = Owner::Create();
  Address(owner->parts.link);
  const auto typed = boost::make_shared<KeptSplicaServer>();
  owner->parts.opening.OnSplicaServerCreated(kOK, typed);
  EXPECT_EQ(owner->parts.link.typedServer, typed);
  ASSERT_TRUE(typed->connect) << "the created server is connected next";

  const auto server = boost::make_shared<KeptServer>();
  typed->connect(kOK, server);
  EXPECT_EQ(owner->parts.link.Copy(&MediaInfoLink::linkServer), server);
  EXPECT_TRUE(server->progress) << "the server's progress reports are taken";
  ASSERT_TRUE(server->open);
  EXPECT_EQ(server->opened, u"/p/edit.splx");

  const auto project = boost::make_shared<KeptProject>();
  server->open(kOK, project);
  EXPECT_EQ(owner->parts.link.Copy(&MediaInfoLink::linkProject), project);
  ASSERT_TRUE(project->find);
  EXPECT_EQ(project->asked, kItem);

  const auto source = VeyraMediaTest::FakeLinkSource::Make();
  project->find(kOK, source);
  EXPECT_EQ(owner->parts.link.Copy(&MediaInfoLink::linkSource), source);
  EXPECT_TRUE(owner->parts.link.sourceObject);
  EXPECT_EQ(owner->parts.opening.Wait(), Zyl::kResult_Success);
}

TEST(MediaInfoOpeningTest, AFailedStepEndsTheChainWithWhatItDelivered) {
  const auto owner = Owner::Create();
  Address(owner->parts.link);
  const auto typed = boost::make_shared<KeptSplicaServer>();
  owner->parts.opening.OnSplicaServerCreated(kOK, typed);
  const auto server = boost::make_shared<KeptServer>();
  typed->connect(veyra::kConnectionStatus_Failed, server);
  EXPECT_EQ(owner->parts.opening.Wait(), Zyl::kResult_OpenFailed);
  EXPECT_FALSE(server->open) << "nothing is asked of a server that failed to connect";
  EXPECT_EQ(owner->parts.link.Copy(&MediaInfoLink::linkServer), server);
  EXPECT_FALSE(owner->parts.link.sourceObject);
}

TEST(MediaInfoOpeningTest, AnAnswerAfterItsOwnerIsGoneDoesNothing) {
  auto owner = Owner::Create();
  Address(owner->parts.link);
  const auto typed = boost::make_shared<KeptSplicaServer>();
  owner->parts.opening.OnSplicaServerCreated(kOK, typed);
  ASSERT_TRUE(typed->connect);
  const Zyl::WeakReference weak = owner->GetWeakReference();
  owner.Reset();
  ASSERT_FALSE(weak.Resolve());
  const auto server = boost::make_shared<KeptServer>();
  EXPECT_NO_THROW(typed->connect(kOK, server));
  EXPECT_FALSE(server->open);
  EXPECT_FALSE(server->progress);
}

}  // namespace

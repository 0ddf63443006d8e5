// The opening chain on its own, held by a small component owner beside its
// MediaInfoLink as a media info holds it, driven step by step through link objects whose
// callbacks the test keeps: what each step stores and asks for next, a failed step
// ending the chain, and an answer that comes after its owner is gone doing nothing.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <optional>

#include "FakeLinkSource.h"
#include "Zyl/BrokeredReferenceCount.h"
#include "Zyl/IWeakReferenceCapable.h"
#include "link/MediaInfoOpening.h"
#include "mediainfo/MediaInfoLink.h"

namespace {

using VeyraMedia::MediaInfoLink;
using VeyraMedia::MediaInfoOpening;
using Zyl::InterfaceID;
using Zyl::InterfaceRef;

constexpr veyra::ConnectionStatus kOK = veyra::kConnectionStatus_Success;
const nuvcore::utility::Guid kItem{0x6f1c0c1e, 0x3a34, 0x4c8e, {0x9a, 0x55, 0x0d, 0x7c, 0x2b, 0x1e, 0x4f, 0x10}};

// A component that holds a link and its opening chain the way a media info does.
class Owner : public Zyl::IWeakReferenceCapable {
 public:
  static InterfaceRef<Owner> Create() {
    return Zyl::BrokeredReferenceCount::Create<Owner, Zyl::IWeakReferenceCapable>();
  }
  std::int32_t AddRef() override { return mReferences.AddRef(); }
  std::int32_t Release() override { return mReferences.Release(); }
  Zyl::ResultCode QueryInterface(const InterfaceID& iid, void** out) override {
    const auto result = QueryInterfaceNoAddRef(iid, out);
    if (Zyl::Succeeded(result)) AddRef();
    return result;
  }
  Zyl::ResultCode QueryInterfaceNoAddRef(const InterfaceID& iid, void** out) override {
    if (iid == ZylUnknown::kIID || iid == Zyl::IWeakReferenceCapable::kIID) {
      *out = static_cast<Zyl::IWeakReferenceCapable*>(this);
      return Zyl::kResult_Success;
    }
    *out = nullptr;
    return Zyl::kResult_NoInterface;
  }
  Zyl::WeakReference GetWeakReference() override { return mReferences.GetWeakReference(); }

 private:
  friend class Zyl::BrokeredReferenceCount;
  explicit Owner(const Zyl::WeakReference& references) : mReferences(references) {}
  ~Owner() override = default;

  // First member: destroyed last.
  Zyl::BrokeredReferenceCount mReferences;

 public:
  MediaInfoLink link;
  MediaInfoOpening opening{link, *static_cast<Zyl::IWeakReferenceCapable*>(this), mReferences};
};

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
  Address(owner->link);
  const auto typed = boost::make_shared<KeptSplicaServer>();
  owner->opening.OnSplicaServerCreated(kOK, typed);
  EXPECT_EQ(owner->link.typedServer, typed);
  ASSERT_TRUE(typed->connect) << "the created server is connected next";

  const auto server = boost::make_shared<KeptServer>();
  typed->connect(kOK, server);
  EXPECT_EQ(owner->link.Copy(&MediaInfoLink::linkServer), server);
  EXPECT_TRUE(server->progress) << "the server's progress reports are taken";
  ASSERT_TRUE(server->open);
  EXPECT_EQ(server->opened, u"/p/edit.splx");

  const auto project = boost::make_shared<KeptProject>();
  server->open(kOK, project);
  EXPECT_EQ(owner->link.Copy(&MediaInfoLink::linkProject), project);
  ASSERT_TRUE(project->find);
  EXPECT_EQ(project->asked, kItem);

  const auto source = VeyraMediaTest::FakeLinkSource::Make();
  project->find(kOK, source);
  EXPECT_EQ(owner->link.Copy(&MediaInfoLink::linkSource), source);
  EXPECT_TRUE(owner->link.sourceObject);
  EXPECT_EQ(owner->opening.Wait(), Zyl::kResult_Success);
}

TEST(MediaInfoOpeningTest, AFailedStepEndsTheChainWithWhatItDelivered) {
  const auto owner = Owner::Create();
  Address(owner->link);
  const auto typed = boost::make_shared<KeptSplicaServer>();
  owner->opening.OnSplicaServerCreated(kOK, typed);
  const auto server = boost::make_shared<KeptServer>();
  typed->connect(veyra::kConnectionStatus_Failed, server);
  EXPECT_EQ(owner->opening.Wait(), Zyl::kResult_OpenFailed);
  EXPECT_FALSE(server->open) << "nothing is asked of a server that failed to connect";
  EXPECT_EQ(owner->link.Copy(&MediaInfoLink::linkServer), server);
  EXPECT_FALSE(owner->link.sourceObject);
}

TEST(MediaInfoOpeningTest, AnAnswerAfterItsOwnerIsGoneDoesNothing) {
  auto owner = Owner::Create();
  Address(owner->link);
  const auto typed = boost::make_shared<KeptSplicaServer>();
  owner->opening.OnSplicaServerCreated(kOK, typed);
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

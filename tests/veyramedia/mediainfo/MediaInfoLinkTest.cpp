// What a media info is linked to: the link objects let go of in the order the media
// info's destruction gives them up (source object, link source, link project, link
// server, file server), and counted copies that outlive the reference they were taken of.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <string>
#include <vector>

#include "FakeLinkSource.h"
#include "mediainfo/MediaInfoLink.h"
#include "source/VeyraSource.h"

namespace {

using VeyraMedia::MediaInfoLink;
using Released = std::vector<std::string>;

// Each fake writes its name into `released` when it is destroyed.
class RecordedSource : public VeyraMediaTest::FakeLinkSource {
 public:
  RecordedSource(Released& released, std::string name) : mReleased(released), mName(std::move(name)) {}
  ~RecordedSource() override { mReleased.push_back(mName); }

 private:
  // Held by reference, so the vector has to outlive each fake. Both tests declare `released`
  // before the link, and locals are destroyed in reverse order, so even a fake freed at the end of
  // a test still finds the vector alive.
  Released& mReleased;
  std::string mName;
};

class RecordedProject : public veyra::Project {
 public:
  explicit RecordedProject(Released& released) : mReleased(released) {}
  ~RecordedProject() override { mReleased.push_back("link project"); }
  // The callbacks are dropped unanswered; these tests exercise ownership only and start no link
  // call on the project.
  void GetSource(SourceCallback, nuvcore::utility::Guid) override {}
  void IsSourceLinked(BoolCallback, nuvcore::utility::Guid) override {}
  void GetItemsAsXML(XMLCallback, std::vector<nuvcore::utility::Guid>) override {}
  nuvcore::filesupport::File GetFile() const override { return nuvcore::filesupport::File(u"/p/edit.splx"); }

 private:
  Released& mReleased;
};

class RecordedServer : public veyra::Server {
 public:
  explicit RecordedServer(Released& released) : mReleased(released) {}
  ~RecordedServer() override { mReleased.push_back("link server"); }
  void OpenProject(ProjectCallback, const nuvcore::filesupport::File&) override {}
  void OpenUbiqaAsset(SourceCallback, const veyra::UbiqaAssetRequestInfo&) override {}
  void SetProgressCallback(ProgressCallback) override {}

 private:
  Released& mReleased;
};

class RecordedFileServer : public veyra::FileServer {
 public:
  explicit RecordedFileServer(Released& released) : mReleased(released) {}
  ~RecordedFileServer() override { mReleased.push_back("file server"); }
  void OpenFile(OpenFileCallback, const nuvcore::filesupport::File&) override {}

 private:
  Released& mReleased;
};

TEST(MediaInfoLinkTest, LinkObjectsAreLetGoOfInTheOrderOfTheMediaInfosDestruction) {
  Released released;
  MediaInfoLink link;
  {
    // The inner block ends this local hold before the release below. If it lived on, the source
    // object would survive ReleaseLinkObjects and its name would be missing from the front of the
    // list.
    Zyl::InterfaceRef<VeyraMedia::VeyraSource> sourceObject;
    VeyraMedia::VeyraSource::CreateSource(sourceObject, boost::make_shared<RecordedSource>(released, "source object"),
                                          0);
    link.sourceObject = sourceObject;
  }
  // Each object is made in place, so the link holds the sole reference and letting go of it runs
  // the destructor at once.
  link.linkSource = boost::make_shared<RecordedSource>(released, "link source");
  link.linkProject = boost::make_shared<RecordedProject>(released);
  link.linkServer = boost::make_shared<RecordedServer>(released);
  link.fileServer = boost::make_shared<RecordedFileServer>(released);
  link.ReleaseLinkObjects();
  // Comparing whole vectors checks the order and also that each destructor ran exactly once.
  EXPECT_EQ(released, (Released{"source object", "link source", "link project", "link server", "file server"}));
  EXPECT_FALSE(link.sourceObject);
}

TEST(MediaInfoLinkTest, ACopyOutlivesTheReferenceItWasTakenOf) {
  Released released;
  MediaInfoLink link;
  link.linkSource = boost::make_shared<RecordedSource>(released, "link source");
  // This makes a second holder of the source. When the link's field is overwritten below, the
  // count goes from 2 to 1 and the destructor does not run.
  const boost::shared_ptr<veyra::Source> copy = link.Copy(&MediaInfoLink::linkSource);
  {
    // The lock covers just the assignment and is given back at the end of the block, before Copy
    // is called again.
    const nuvcore::threads::ScopedLock lock(link.lock);
    link.linkSource = boost::make_shared<RecordedSource>(released, "replacement");
  }
  EXPECT_TRUE(released.empty()) << "the copy still holds the old link source";
  // The old source is still alive through `copy`, so its address cannot have been reused and
  // unequal pointers do prove that the link now answers the replacement.
  EXPECT_NE(copy, link.Copy(&MediaInfoLink::linkSource));
}

}  // namespace

// The host tool lists a project's items over the link itself, before the import: a
// spawned render server killed while it opens the project refused nothing, so the list is
// asked again of the next server instead of failing the import as a damaged project.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "LinkProjectItems.h"
#include "ScratchFolder.h"
#include "veyra/FaultInjection.h"
#include "veyra/LinkClient.h"

namespace {

// VEYRA_LINK=spawn for the test, as it was before afterwards.
class SpawnedLink {
 public:
  SpawnedLink() {
    if (const char* value = std::getenv("VEYRA_LINK")) mOld = value;
    ::setenv("VEYRA_LINK", "spawn", 1);
  }
  ~SpawnedLink() {
    if (mOld) {
      ::setenv("VEYRA_LINK", mOld->c_str(), 1);
    } else {
      ::unsetenv("VEYRA_LINK");
    }
  }

 private:
  std::optional<std::string> mOld;
};

TEST(LinkProjectItemsTest, AServerKilledWhileItOpensTheProjectIsAskedAgainOnTheNext) {
  const SpawnedLink spawn;
  const scratch::ScratchFolder folder("items");
  const std::string path = (folder / "cut.splx").string();
  std::ofstream(path) << R"({"application": "Splica", "sources": [
    {"id": "6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10", "name": "Main Cut", "duration": 2}]})";
  // The first answer to OpenProject is held here until its link ends: the server dies with it.
  veyra::Fault held;
  held.action = veyra::Fault::Action::kLate;
  held.times = 1;
  veyra::FaultInjection::Set(veyra::Operation::OpenProject, held);
  veyrahost::LinkProjectItems listed;
  std::jthread listing([&] { listed = veyrahost::LinkProjectItems::List(path); });
  veyra::FaultInjection::WaitForHeld(1);
  const int server = veyra::LinkClient::ServerProcessID();
  ASSERT_GT(server, 0);
  ASSERT_EQ(::kill(server, SIGKILL), 0);
  listing.join();
  veyra::FaultInjection::ClearAll();
  veyra::LinkClient::Shutdown();
  ASSERT_TRUE(listed.Listed()) << listed.Error();
  EXPECT_FALSE(listed.Refused());
  ASSERT_EQ(listed.Items().size(), 1u);
  EXPECT_EQ(listed.Items().front().name, "Main Cut");
}

}  // namespace

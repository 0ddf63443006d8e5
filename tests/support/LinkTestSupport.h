#pragma once
// Helpers for the link tests: project files in a temporary folder, a probe that
// records the callbacks a call receives, and a fixture that resets the link client.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>

#include "WaitLimit.h"
#include "renderserver/RenderServer.h"
#include "veyra/CallCounters.h"
#include "veyra/FaultInjection.h"
#include "veyra/GlimraServer.h"
#include "veyra/LinkClient.h"
#include "veyra/RastelServer.h"
#include "veyra/SplicaServer.h"
#include "veyra/VitrelServer.h"

namespace linktest {

// Records every call of a callback: how often, on which thread, with which arguments.
template <class... Args>
class Probe {
 public:
  // A callback that records into this probe (which must outlive the call).
  auto Callback() {
    return [this](Args... args) { Record(std::move(args)...); };
  }
  // Waits until the callback has come once and answers its arguments; after the limit,
  // a failure and empty arguments.
  std::tuple<Args...> Wait() {
    std::unique_lock lock(mMutex);
    if (!testwait::WaitFor(mCalled, lock, [&] { return mCount > 0; }, [] { return std::string("the callback to be called"); })) return {};
    return *mArgs;
  }
  // Waits at most `limit` for the callback; empty when it did not come. The limit only
  // turns a hang into a failure: a call that works answers long before it.
  std::optional<std::tuple<Args...>> WaitAtMost(std::chrono::seconds limit) {
    std::unique_lock lock(mMutex);
    if (!mCalled.wait_for(lock, limit, [&] { return mCount > 0; })) return std::nullopt;
    return mArgs;
  }
  int Count() const {
    std::lock_guard lock(mMutex);
    return mCount;
  }
  bool OnLinkThread() const {
    std::lock_guard lock(mMutex);
    return mOnLinkThread;
  }
  std::thread::id Thread() const {
    std::lock_guard lock(mMutex);
    return mThread;
  }

 private:
  void Record(Args... args) {
    std::lock_guard lock(mMutex);
    ++mCount;
    if (!mArgs) mArgs.emplace(std::move(args)...);
    mOnLinkThread = veyra::LinkClient::IsLinkClientThread();
    mThread = std::this_thread::get_id();
    mCalled.notify_all();
  }
  mutable std::mutex mMutex;
  std::condition_variable mCalled;
  int mCount = 0;
  std::optional<std::tuple<Args...>> mArgs;
  bool mOnLinkThread = false;
  std::thread::id mThread;
};

// A callback that keeps its probe alive, for a call that may still be unanswered when
// the test ends (a hang the test reports).
template <class P>
auto KeepingCallback(const std::shared_ptr<P>& probe) {
  return [probe](auto... args) { probe->Callback()(std::move(args)...); };
}

// A folder for project files, removed afterwards.
class TempFolder {
 public:
  TempFolder() {
    static std::atomic<int> counter{0};
    mPath = std::filesystem::temp_directory_path() /
            ("veyra-link-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)));
    std::filesystem::create_directories(mPath);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(mPath, ignored);
  }
  std::string Write(const std::string& name, const std::string& text) const {
    const auto path = mPath / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
  std::string PathOf(const std::string& name) const { return (mPath / name).string(); }

 private:
  std::filesystem::path mPath;
};

inline nuvcore::filesupport::File FileOf(const std::string& path) {
  return nuvcore::filesupport::File(nuvcore::utility::ToUTF16(path));
}

// Resets faults and counters around every test and closes what a test left open.
class LinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    veyra::renderserver::RegisterInProcessRenderServer();
    veyra::FaultInjection::ClearAll();
    veyra::FaultInjection::ReleaseHeld();
    veyra::CallCounters::Reset();
  }
  void TearDown() override {
    veyra::FaultInjection::ClearAll();
    veyra::FaultInjection::ReleaseHeld();
    veyra::LinkClient::WaitForIdle();
  }
};

// Blocking helpers for the steps a test needs before the one it checks.
template <class Server>
boost::shared_ptr<Server> CreateServer() {
  Probe<veyra::ConnectionStatus, boost::shared_ptr<Server>> probe;
  if constexpr (std::is_same_v<Server, veyra::RastelServer> || std::is_same_v<Server, veyra::GlimraServer>)
    Server::CreateVeyraServer(probe.Callback());
  else
    Server::CreateVeyraServer(probe.Callback(), 0);
  auto [status, server] = probe.Wait();
  EXPECT_EQ(status, 0);
  return server;
}

template <class Server>
boost::shared_ptr<veyra::Server> ConnectServer() {
  const auto typed = CreateServer<Server>();
  if (!typed) return nullptr;
  Probe<veyra::ConnectionStatus, boost::shared_ptr<veyra::Server>> probe;
  typed->Connect(probe.Callback(), -1);
  auto [status, server] = probe.Wait();
  EXPECT_EQ(status, 0);
  return server;
}

inline std::pair<veyra::ConnectionStatus, boost::shared_ptr<veyra::Project>> OpenProject(veyra::Server& server, const std::string& path) {
  Probe<veyra::ConnectionStatus, boost::shared_ptr<veyra::Project>> probe;
  server.OpenProject(probe.Callback(), FileOf(path));
  auto [status, project] = probe.Wait();
  return {status, project};
}

inline boost::shared_ptr<veyra::Source> FindSource(veyra::Project& project, const std::string& id) {
  Probe<veyra::ConnectionStatus, boost::shared_ptr<veyra::Source>> probe;
  project.GetSource(probe.Callback(), nuvcore::utility::Guid(std::string_view(id)));
  auto [status, source] = probe.Wait();
  EXPECT_EQ(status, 0);
  return source;
}

// A Splica project with one sequence (id kSequenceID) and optional extra source members.
inline constexpr const char* kSequenceID = "6f1c0c1e-3a34-4c8e-9a55-0d7c2b1e4f10";

inline std::string SplicaProject(const std::string& extraMembers = {}, const std::string& topMembers = {}) {
  return std::string(R"({"application": "Splica", "sources": [{"id": ")") + kSequenceID +
         R"(", "name": "Sequence 01", "duration": 10, "frameRate": 24, "frame": {"x": 0, "y": 0, "width": 320, "height": 180},
            "audio": {"sampleRate": 48000, "channels": [100, 101], "tones": [440, 660], "amplitude": 0.25})" +
         (extraMembers.empty() ? "" : ", " + extraMembers) + "}]" + (topMembers.empty() ? "" : ", " + topMembers) + "}";
}

// Opens the project's sequence through a Splica server.
struct OpenedSource {
  boost::shared_ptr<veyra::Server> server;
  boost::shared_ptr<veyra::Project> project;
  boost::shared_ptr<veyra::Source> source;
};

inline OpenedSource OpenSequence(const std::string& path, const std::string& id = kSequenceID) {
  OpenedSource opened;
  opened.server = ConnectServer<veyra::SplicaServer>();
  if (!opened.server) return opened;
  auto [status, project] = OpenProject(*opened.server, path);
  EXPECT_EQ(status, 0);
  opened.project = project;
  if (project) opened.source = FindSource(*project, id);
  return opened;
}

}  // namespace linktest

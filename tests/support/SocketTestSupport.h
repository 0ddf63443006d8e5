#pragma once
// Helpers for the tests of the socket link: socket paths of their own, the link's
// trace lines, and settings of the environment for one test.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <initializer_list>
#include <mutex>
#include <string>
#include <unistd.h>

#include "LinkTestSupport.h"
#include "linkwire/SocketPlace.h"
#include "nuvcore/debug/Trace.h"

namespace linktest {

// A socket path in the private folder that no other test (or test process) uses.
inline std::string UniqueSocketPath(const std::string& tag) {
  static std::atomic<int> counter{0};
  return veyra::wire::PrivateSocketFolder() + "/test-" + std::to_string(::getpid()) + "-" + tag + "-" + std::to_string(counter++) + ".sock";
}

// Collects the trace lines of the given categories, to read the reasons of refusals.
class TraceLines {
 public:
  explicit TraceLines(std::initializer_list<const char*> categories = {"VeyraLink"}) {
    for (const char* category : categories) nuvcore::debug::SetTraceLevel(category, 0);
    mSink = nuvcore::debug::AddTraceSink([this](std::string_view line) {
      std::lock_guard lock(mMutex);
      mText += std::string(line);
    });
  }
  ~TraceLines() { nuvcore::debug::RemoveTraceSink(mSink); }
  TraceLines(const TraceLines&) = delete;
  TraceLines& operator=(const TraceLines&) = delete;
  std::string Text() {
    std::lock_guard lock(mMutex);
    return mText;
  }
  bool Has(const std::string& text) { return Text().find(text) != std::string::npos; }

 private:
  std::mutex mMutex;
  std::string mText;
  int mSink = 0;
};

// Sets an environment variable for one test and puts back what it was.
class EnvironmentSetting {
 public:
  EnvironmentSetting(std::string name, const std::string& value, std::string restore = {}) : mName(std::move(name)) {
    if (const char* old = std::getenv(mName.c_str())) {
      mOld = old;
      mHad = true;
    } else if (!restore.empty()) {
      mOld = std::move(restore);
      mHad = true;
    }
    ::setenv(mName.c_str(), value.c_str(), 1);
  }
  ~EnvironmentSetting() {
    if (mHad) {
      ::setenv(mName.c_str(), mOld.c_str(), 1);
    } else {
      ::unsetenv(mName.c_str());
    }
  }
  EnvironmentSetting(const EnvironmentSetting&) = delete;
  EnvironmentSetting& operator=(const EnvironmentSetting&) = delete;

 private:
  std::string mName;
  std::string mOld;
  bool mHad = false;
};

// Sets VEYRA_LINK for one test (before the link is used) and puts it back.
class LinkSetting : public EnvironmentSetting {
 public:
  explicit LinkSetting(const std::string& value) : EnvironmentSetting("VEYRA_LINK", value, "inproc") {}
};

// The status CreateVeyraServer answers, or 1 (with a failure) when it does not in 20 s.
inline veyra::ConnectionStatus CreateStatus() {
  Probe<veyra::ConnectionStatus, boost::shared_ptr<veyra::SplicaServer>> probe;
  veyra::SplicaServer::CreateVeyraServer(probe.Callback(), 0);
  const auto answer = probe.WaitAtMost(std::chrono::seconds(20));
  if (!answer) {
    ADD_FAILURE() << "CreateVeyraServer did not answer in 20 s";
    return 1;
  }
  return std::get<0>(*answer);
}

}  // namespace linktest

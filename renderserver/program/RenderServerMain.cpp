// veyra-render-server: serves the reference render server engine over a Unix stream
// socket until it is told to stop (SIGTERM, SIGINT, SIGHUP) or, when started by a
// link client, until that client's process goes away (its lifeline closes).
//
//   veyra-render-server --socket PATH [--ready-fd N] [--lifeline-fd N]
//
// --ready-fd: writes "ready\n" there once it listens, or "error: REASON\n" when it cannot.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <pthread.h>
#include <string>
#include <sys/signalfd.h>
#include <unistd.h>
#include <vector>

#include "linkwire/UniqueFd.h"
#include "renderserver/RenderServer.h"
#include "renderserver/SocketServer.h"

namespace {

struct Arguments {
  std::string socket;
  int readyFd = -1;
  int lifelineFd = -1;
};

int Usage(const std::string& problem) {
  std::cerr << "veyra-render-server: " << problem << "\n"
            << "usage: veyra-render-server --socket PATH [--ready-fd N] [--lifeline-fd N]\n";
  return 2;
}

bool ParseDescriptor(const char* text, int& descriptor) {
  try {
    std::size_t used = 0;
    descriptor = std::stoi(text, &used);
    return used == std::strlen(text) && descriptor >= 0;
  } catch (const std::exception&) {
    return false;
  }
}

void Tell(int readyFd, const std::string& line) {
  if (readyFd < 0) return;
  [[maybe_unused]] const auto written = ::write(readyFd, line.data(), line.size());
  ::close(readyFd);
}

}  // namespace

int main(int argc, char** argv) {
  veyra::renderserver::TraceMediaLibraryMessages();
  Arguments arguments;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--help") return Usage("serves the render server engine over a Unix socket"), 0;
    if (i + 1 >= argc) return Usage(option + " needs a value");
    const char* value = argv[++i];
    bool understood = false;
    if (option == "--socket") {
      arguments.socket = value;
      understood = true;
    } else if (option == "--ready-fd") {
      understood = ParseDescriptor(value, arguments.readyFd);
    } else if (option == "--lifeline-fd") {
      understood = ParseDescriptor(value, arguments.lifelineFd);
    }
    if (!understood) return Usage("unknown option or bad value: " + option + " " + value);
  }
  if (arguments.socket.empty()) return Usage("--socket PATH is required");

  // Stop signals are read from a signalfd by the accept loop, never taken by whichever
  // thread runs; the loop also ends when the lifeline reaches its end.
  sigset_t stops;
  sigemptyset(&stops);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&stops, signal);
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  const veyra::wire::UniqueFd signals(::signalfd(-1, &stops, SFD_CLOEXEC));
  if (!signals.IsValid()) {
    const std::string reason = std::string("signalfd(): ") + std::strerror(errno);
    Tell(arguments.readyFd, "error: " + reason + "\n");
    std::cerr << "veyra-render-server: " << reason << "\n";
    return 1;
  }
  std::vector<int> stopDescriptors = {signals.Get()};
  if (arguments.lifelineFd >= 0) stopDescriptors.push_back(arguments.lifelineFd);

  const auto engine = veyra::renderserver::CreateEngine();
  std::unique_ptr<veyra::renderserver::SocketServer> server;
  try {
    server = std::make_unique<veyra::renderserver::SocketServer>(engine, veyra::renderserver::SocketServerOptions{arguments.socket, {}});
  } catch (const std::exception& error) {
    Tell(arguments.readyFd, std::string("error: ") + error.what() + "\n");
    std::cerr << "veyra-render-server: " << error.what() << "\n";
    return 1;
  }
  Tell(arguments.readyFd, "ready\n");
  int code = 0;
  try {
    server->Run(stopDescriptors);
  } catch (const std::exception& error) {
    std::cerr << "veyra-render-server: " << error.what() << "\n";
    code = 1;
  }
  // Every connection closes and its thread is joined, the socket is removed, and the
  // engine's threads finish what they were doing before the process ends.
  server.reset();
  engine->Shutdown();
  return code;
}

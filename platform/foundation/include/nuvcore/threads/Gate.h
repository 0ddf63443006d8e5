#pragma once
// A gate that threads pass once it is open. It stays open until closed.
// Thread-safe: any thread may open, close or pass.
#include <condition_variable>
#include <mutex>

namespace nuvcore::threads {

class Gate {
 public:
  explicit Gate(bool open = false) : mOpen(open) {}
  Gate(const Gate&) = delete;
  Gate& operator=(const Gate&) = delete;

  void Open();
  void Close();
  bool IsOpen() const;
  // Waits until the gate is open; milliseconds -1 waits without limit.
  // Answers true when the gate was open, false when the time ran out.
  bool PassThrough(int milliseconds = -1);

 private:
  mutable std::mutex mMutex;
  std::condition_variable mOpened;
  bool mOpen;
};

}  // namespace nuvcore::threads

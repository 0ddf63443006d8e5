#pragma once
// A one-line progress bar on standard error, drawn only when standard error is a
// terminal; otherwise it prints nothing. Single-threaded.
#include <cstdint>
#include <string>

namespace veyrahost {

class ProgressBar {
 public:
  ProgressBar(std::string label, std::uint64_t total);
  ~ProgressBar();  // ends the line
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // Redraws with `done` of the total (clamped to the total).
  void Update(std::uint64_t done);

 private:
  std::string mLabel;
  std::uint64_t mTotal;
  bool mDraw;
  int mLastPercent = -1;
};

}  // namespace veyrahost

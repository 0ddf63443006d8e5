/*
 * Draws a bar that overwrites its own line, and does so only when the whole percentage changes, so
 * frequent calls to Update cost little output.
 */
#include "ProgressBar.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace veyrahost {

// A total of 0 becomes 1, which keeps Update from dividing by zero.
ProgressBar::ProgressBar(std::string label, std::uint64_t total)
    : mLabel(std::move(label)), mTotal(std::max<std::uint64_t>(total, 1)), mDraw(::isatty(STDERR_FILENO) == 1) {}

ProgressBar::~ProgressBar() {
  // Nothing drawn means no line to end; the initial -1 also lets a first 0% be drawn.
  if (mDraw && mLastPercent >= 0) std::fputc('\n', stderr);
}

void ProgressBar::Update(std::uint64_t done) {
  if (!mDraw) return;
  const auto percent = static_cast<int>(std::min(done, mTotal) * 100 / mTotal);
  if (percent == mLastPercent) return;
  mLastPercent = percent;
  constexpr int kWidth = 30;
  // At 50% this gives 15 marks and 15 spaces. The literal below must hold at least kWidth marks,
  // since the precision only cuts it.
  const int filled = percent * kWidth / 100;
  std::fprintf(stderr, "\r%s [%.*s%*s] %3d%%", mLabel.c_str(), filled, "##############################",
               kWidth - filled, "", percent);
  std::fflush(stderr);
}

}  // namespace veyrahost

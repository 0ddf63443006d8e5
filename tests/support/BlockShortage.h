#pragma once
// Makes the blocks the render server sends undeliverable to this process while it
// lives: either the process is held at its open-file limit (a block's descriptor cannot
// be taken) or every block mapping fails with ENOMEM (as at vm.max_map_count). Both end
// with it, also when an assertion ends the test early. Not thread-safe; one at a time.
#include <cerrno>
#include <cstdint>
#include <optional>

#include "DescriptorLimit.h"
#include "veyra/FaultInjection.h"

namespace processresources {

class BlockShortage {
 public:
  explicit BlockShortage(bool descriptors) {
    if (descriptors) {
      mLimit.emplace();
    } else {
      veyra::FaultInjection::FailBlockMappings(kFailedMappings, ENOMEM);
    }
  }
  ~BlockShortage() { veyra::FaultInjection::FailBlockMappings(0, 0); }
  BlockShortage(const BlockShortage&) = delete;
  BlockShortage& operator=(const BlockShortage&) = delete;

  // Whether the shortage is in force (a descriptor limit may not be had).
  bool Held() const { return !mLimit || mLimit->Held(); }

 private:
  static constexpr std::uint32_t kFailedMappings = 1000;
  std::optional<DescriptorLimit> mLimit;
};

}  // namespace processresources

#pragma once
// A heap block that the binary-data handles share. Create makes an empty block;
// Allocate sizes it. Not thread-safe for writing; share it only once filled.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace nuvcore::utility {

class RecycledMemory {
 public:
  static std::shared_ptr<RecycledMemory> Create() { return std::make_shared<RecycledMemory>(); }

  // Replaces the buffer with one of the given size (contents zero). Size 0 leaves no buffer.
  void Allocate(std::size_t size) { mBytes.assign(size, 0); }
  std::uint8_t* GetData() { return mBytes.empty() ? nullptr : mBytes.data(); }
  const std::uint8_t* GetData() const { return mBytes.empty() ? nullptr : mBytes.data(); }
  std::size_t GetSize() const { return mBytes.size(); }

 private:
  std::vector<std::uint8_t> mBytes;
};

}  // namespace nuvcore::utility

#include "xlane/SharedBlock.h"

namespace xlane {

boost::shared_ptr<SharedBlock> SharedBlock::Create(std::string_view name, std::size_t size) {
  SharedMemoryFile file = SharedMemoryFile::Create(name, size);
  MappedRegion region = MappedRegion::Map(file, true);
  return boost::shared_ptr<SharedBlock>(new SharedBlock(std::move(file), std::move(region), size));
}

}  // namespace xlane

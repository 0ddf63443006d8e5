/*
 * Creates a named shared-memory file, maps it, then moves the mapping into a reference-counted
 * block with the requested size.
 */
#include "xlane/SharedBlock.h"

#include "xlane/SharedMemoryFile.h"

namespace xlane {

boost::shared_ptr<SharedBlock> SharedBlock::Create(std::string_view name, std::size_t size) {
  MappedRegion region = MappedRegion::Map(SharedMemoryFile::Create(name, size), true);
  return boost::shared_ptr<SharedBlock>(new SharedBlock(std::move(region), size));
}

}  // namespace xlane

#pragma once
// How a project comes to be loaded; a 32-bit enumeration.
#include <cstdint>

namespace Hulm {

enum ProjectLoadType : std::int32_t {
  kProjectLoadType_New = 0,     // a new, empty project
  kProjectLoadType_Open = 1,    // a project file opened for editing
  kProjectLoadType_Import = 2,  // items brought into another project
};

}  // namespace Hulm

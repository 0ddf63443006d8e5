#pragma once
#include <cstdint>

namespace nuvcore::geom {

// A rectangle as origin and size (x, y, width, height).
template <class T>
struct RectT {
  T x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const RectT&, const RectT&) = default;
};

}  // namespace nuvcore::geom

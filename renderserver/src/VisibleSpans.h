#pragma once
// Which clip item shows where, on tracks stacked one over the other: the spans of a
// sequence in which one clip item alone makes the picture. Pure; any thread.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace veyra::renderserver {

// Frames start to end, end excluded.
struct FrameSpan {
  std::int64_t start = 0;
  std::int64_t end = 0;
};

struct TrackSpans {
  struct Item {
    FrameSpan span;
    std::size_t index = 0;  // the caller's number for the clip item
  };
  std::vector<Item> items;          // clip items, in document order
  std::vector<FrameSpan> blended;   // spans that no clip item makes alone: transitions, generators
};

struct VisibleSpan {
  FrameSpan span;
  std::size_t index = 0;
};

// `tracks` lowest first. A track hides what lies below it wherever it has a clip item or
// a blended span; a blended span shows no clip item alone, so it is in no answered span;
// where clip items of one track overlap, the earlier one in document order shows.
// Answers disjoint spans, by start.
std::vector<VisibleSpan> VisibleSpans(const std::vector<TrackSpans>& tracks);

}  // namespace veyra::renderserver

/*
 * Walks the tracks from the top down with one map of the frames already taken. For each clip item,
 * the gaps left in that map become answered spans, and then the item's frames join the map, so
 * later items and lower tracks lose them. Blended spans are taken before the items of their own
 * track and so cut those too. The pieces are sorted by start at the end.
 */
#include "VisibleSpans.h"

#include <algorithm>
#include <map>

namespace veyra::renderserver {
namespace {

// Disjoint spans of frames already taken by higher tracks: start -> end.
class TakenFrames {
 public:
  // The parts of `span` not taken yet, appended to `out` with `index`.
  void AppendFree(const FrameSpan& span, std::size_t index, std::vector<VisibleSpan>& out) const {
    std::int64_t at = span.start;
    // Starts one entry back, as a span that begins before `at` may reach over it. With 10 to 20
    // taken, 5 to 30 gives 5 to 10 and 20 to 30.
    auto it = mTaken.upper_bound(at);
    if (it != mTaken.begin()) --it;
    for (; it != mTaken.end() && it->first < span.end; ++it) {
      if (it->second <= at) continue;
      if (it->first > at) out.push_back({{at, it->first}, index});
      at = std::max(at, it->second);
    }
    if (at < span.end) out.push_back({{at, span.end}, index});
  }

  void Take(FrameSpan span) {
    if (span.start >= span.end) return;
    auto it = mTaken.upper_bound(span.start);
    // Touching spans merge as well: with 0 to 10 taken, taking 10 to 15 leaves the one entry 0 to
    // 15.
    if (it != mTaken.begin() && std::prev(it)->second >= span.start) --it;
    while (it != mTaken.end() && it->first <= span.end) {
      span.start = std::min(span.start, it->first);
      span.end = std::max(span.end, it->second);
      it = mTaken.erase(it);
    }
    mTaken.emplace(span.start, span.end);
  }

 private:
  std::map<std::int64_t, std::int64_t> mTaken;
};

}  // namespace

std::vector<VisibleSpan> VisibleSpans(const std::vector<TrackSpans>& tracks) {
  std::vector<VisibleSpan> visible;
  TakenFrames taken;
  for (auto track = tracks.rbegin(); track != tracks.rend(); ++track) {
    for (const FrameSpan& blended : track->blended) taken.Take(blended);
    for (const TrackSpans::Item& item : track->items) {
      taken.AppendFree(item.span, item.index, visible);
      taken.Take(item.span);
    }
  }
  std::sort(visible.begin(), visible.end(),
            [](const VisibleSpan& a, const VisibleSpan& b) { return a.span.start < b.span.start; });
  return visible;
}

}  // namespace veyra::renderserver

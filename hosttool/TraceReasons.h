#pragma once
// Keeps the last level-0 trace line of some categories while it lives, to say why a
// call of the plug-in failed: its result code names no reason, the lines do. When the
// user asked for no trace output (VEYRA_TRACE unset), the categories are switched on
// at level 0 and trace lines are kept off standard error; otherwise the user's
// settings stay as they are.
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace veyrahost {

class TraceReasons {
 public:
  // Keeps the lines of `categories` ("VeyraLink", ...) whose text starts with one of
  // `starts` (any text when empty); a line that starts with one of `clears` forgets the
  // one kept (what it explained is over).
  TraceReasons(std::initializer_list<std::string_view> categories, std::initializer_list<std::string_view> starts = {},
               std::initializer_list<std::string_view> clears = {});
  ~TraceReasons();
  TraceReasons(const TraceReasons&) = delete;
  TraceReasons& operator=(const TraceReasons&) = delete;

  // The text of the last line kept, without its line end; empty when none came.
  std::string Last() const;

 private:
  void Hear(std::string_view line);

  std::vector<std::string> mPrefixes;
  std::vector<std::string> mStarts;
  std::vector<std::string> mClears;
  mutable std::mutex mMutex;
  std::string mLast;
  int mSink = 0;
};

// Why the link to the render server is broken now, for the sentence of a failure: the
// link's own line when it broke, or the plug-in's when the clip could not be opened
// again afterwards; empty while no break stands (none came, or the render server was
// restarted or reached again and the clip opened again since).
class LinkBreakReasons : public TraceReasons {
 public:
  LinkBreakReasons();
};

// `sentence` (ending in a full stop) with the reason added before its full stop:
// "Frame 3 could not be rendered: the render server closed the connection."; the
// sentence as it is when the reason is empty or already in it.
std::string WithReason(const std::string& sentence, const std::string& reason);

}  // namespace veyrahost

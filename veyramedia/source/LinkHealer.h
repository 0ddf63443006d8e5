#pragma once
// LinkHealer: what the sources of a linked clip ask when the link to the render server
// that renders them was lost (the server died, or its socket closed): the clip opened
// again on a server (a new one, for the server the link client starts), through the
// same opening chain as at its import. One per clip, shared by the clip's source
// objects (its own, its sub-clips') and its media info, so that one loss opens the clip
// once however many of them find it; each of them then takes the new link source.
// Thread-safe.
#include <boost/shared_ptr.hpp>
#include <functional>
#include <string>

#include "veyra/Source.h"

namespace VeyraMedia {

class LinkHealer {
 public:
  // What a heal gives: the clip's link source now, or empty with the reason the clip
  // could not be opened again (the server cannot be reached, the item is gone, ...).
  struct Outcome {
    boost::shared_ptr<veyra::Source> source;
    std::string failure;
  };
  using Continuation = std::function<void(const Outcome&)>;

  virtual ~LinkHealer() = default;

  // The clip's link source that replaced `lost` (a link source whose link was lost),
  // opening the clip again when none has yet. `then` runs once, with no lock of the
  // caller's held: at once on this thread when the answer is known, otherwise on the
  // link-client thread that ends the opening. Never blocks. Any thread.
  virtual void HealThen(const boost::shared_ptr<veyra::Source>& lost, Continuation then) = 0;

  // HealThen, waiting for the outcome. Blocks, without limit (every step of the opening
  // gets its one answer); never on a link-client thread. Any other thread.
  Outcome Heal(const boost::shared_ptr<veyra::Source>& lost);
};

}  // namespace VeyraMedia

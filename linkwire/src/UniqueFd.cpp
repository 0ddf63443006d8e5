/*
 * Closes the held descriptor, if any, before adopting the new one.
 */
#include "linkwire/UniqueFd.h"

#include <unistd.h>

namespace veyra::wire {

void UniqueFd::Reset(int descriptor) {
  if (mDescriptor >= 0) ::close(mDescriptor);
  mDescriptor = descriptor;
}

}  // namespace veyra::wire

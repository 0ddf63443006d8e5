#pragma once
// The reference count of the user-interface objects held by boost::intrusive_ptr (nodes,
// drawing suppliers). The count is atomic; the object is deleted when it drops to zero.
#include <boost/intrusive_ptr.hpp>

#include "Zyl/AtomicValue.h"

namespace nuvui::ui {

class IntrusiveCounted {
 public:
  IntrusiveCounted(const IntrusiveCounted&) = delete;
  IntrusiveCounted& operator=(const IntrusiveCounted&) = delete;

  friend void intrusive_ptr_add_ref(const IntrusiveCounted* object) { object->mCount.Increment(); }
  friend void intrusive_ptr_release(const IntrusiveCounted* object) {
    if (object->mCount.Decrement() == 0) delete object;
  }

 protected:
  IntrusiveCounted() = default;
  virtual ~IntrusiveCounted() = default;

 private:
  mutable Zyl::AtomicValue mCount{0};
};

}  // namespace nuvui::ui

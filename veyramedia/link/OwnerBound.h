#pragma once
// Callbacks whose answer belongs to a long-lived owner (a media info while it opens)
// hold the owner weakly: on arrival they try to obtain a strong reference, and when
// the owner is gone they drop the answer, writing nothing and opening nothing.
//
//   project->GetSource(BindToOwner(WeakOwner<VeyraMediaInfo>(info->GetWeakReference(), kVeyraMediaInfoClassID),
//       [](VeyraMediaInfo& owner, veyra::ConnectionStatus status, boost::shared_ptr<veyra::Source> source) {
//         owner.OnSource(status, source);   // stores under the owner's mutex, then next step or gate
//       }), sourceID);
//
// The handler runs on the callback's (link-client) thread while the strong reference
// is held, so the owner cannot be destroyed under it; the reference is released when
// the handler returns. The handler takes the owner's mutex itself for what it stores.
#include <utility>

#include "Zyl/BrokeredReferenceCount.h"
#include "Zyl/IWeakReferenceCapable.h"

namespace VeyraMedia {

// A callback of any argument list that calls handler(owner, args...) with the owner
// that resolve() answers, or does nothing when that answer is empty. resolve() answers
// something that tests false when the owner is gone and dereferences to the owner
// otherwise (a counted reference held for the handler's run). Both are called as
// const and copied with the callback. Thread-safe when resolve() and handler are.
template <class Resolve, class Handler>
auto BindToOwner(Resolve resolve, Handler handler) {
  return [resolve = std::move(resolve), handler = std::move(handler)](auto&&... args) {
    const auto owner = resolve();
    if (!owner) return;
    handler(*owner, std::forward<decltype(args)>(args)...);
  };
}

// The resolve function of a component held by a weak reference: the owner's concrete
// class, reached by querying its class identifier (Zyl::BrokeredReferenceCount::Resolve).
template <class Owner>
auto WeakOwner(Zyl::WeakReference weak, const Zyl::InterfaceID& classID) {
  return [weak = std::move(weak), classID] { return Zyl::BrokeredReferenceCount::Resolve<Owner>(weak, classID); };
}

}  // namespace VeyraMedia

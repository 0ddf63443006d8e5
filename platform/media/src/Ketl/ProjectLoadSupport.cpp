/*
 * Bundles a project, its load type and a load status into one object that is passed on as a plain
 * ZylUnknown. A receiver has to query it for Hulm::IProjectLoadSupport to get at the three values.
 */
#include "Ketl/ProjectLoadSupport.h"

#include "Zyl/CountedComponent.h"

namespace Ketl {

namespace {

// Fixed at creation; thread-safe.
class LoadSupport final : public Zyl::CountedComponent<LoadSupport, Hulm::IProjectLoadSupport> {
 public:
  LoadSupport(Zyl::InterfaceRef<Hulm::IProject> project, Hulm::ProjectLoadType loadType,
              Zyl::InterfaceRef<Hulm::IProjectLoadStatus> status)
      : mProject(std::move(project)), mLoadType(loadType), mStatus(std::move(status)) {}

  Zyl::InterfaceRef<Hulm::IProject> GetProject() override { return mProject; }
  Hulm::ProjectLoadType GetLoadType() override { return mLoadType; }
  Zyl::InterfaceRef<Hulm::IProjectLoadStatus> GetLoadStatus() override { return mStatus; }

 private:
  // The members are const, so the getters need no lock; the status object itself can still change
  // to complete while it is held here.
  const Zyl::InterfaceRef<Hulm::IProject> mProject;
  const Hulm::ProjectLoadType mLoadType;
  const Zyl::InterfaceRef<Hulm::IProjectLoadStatus> mStatus;
};

}  // namespace

Zyl::InterfaceRef<ZylUnknown> ProjectLoadSupport::Create(const Zyl::InterfaceRef<Hulm::IProject>& project,
                                                         Hulm::ProjectLoadType loadType,
                                                         const Zyl::InterfaceRef<Hulm::IProjectLoadStatus>& status) {
  // Without a project or a status nothing is made, so GetProject and GetLoadStatus never answer an
  // empty reference.
  if (!project || !status) return {};
  return Zyl::InterfaceRef<ZylUnknown>(new LoadSupport(project, loadType, status));
}

}  // namespace Ketl

/*
 * Builds a project in one step from a parsed document: first the tree of a root item over its
 * items, then the project's own property store. Both get the same station. Afterwards the tree
 * pointer is fixed, and the property calls go straight to the store.
 */
#include "XmlProject.h"

#include "XmlProjectItem.h"
#include "XmlRootItem.h"

namespace Hulm {

namespace {

// The root's name is the value of the "path" property. Without one it stays empty, and if several
// were present the last would win. Items keep the order of the document.
Zyl::InterfaceRef<IProjectItem> MakeRoot(const ProjectItemsDocument& document, const Zyl::StationID& station) {
  ProjectItemVector items;
  items.reserve(document.items.size());
  for (const auto& item : document.items) items.push_back(XmlProjectItem::Create(item, station));
  nuvcore::utility::UTF16String name;
  for (const auto& property : document.properties) {
    if (property.key.View() == u"path") name = nuvcore::utility::UTF8to16(nuvcore::utility::View(property.value.GetText()));
  }
  return XmlRootItem::Create(std::move(name), std::move(items));
}

}  // namespace

Zyl::InterfaceRef<IProject> XmlProject::Create(const ProjectItemsDocument& document, const Zyl::StationID& station) {
  return Zyl::InterfaceRef<IProject>(new XmlProject(document, station));
}

// The store gets -1 where XmlProjectItem passes its item number; the root item itself answers 0.
// "path" is added here like the other properties, so it can be read as a property as well as
// through the root's name.
XmlProject::XmlProject(const ProjectItemsDocument& document, const Zyl::StationID& station)
    : mRoot(MakeRoot(document, station)), mProperties(station, -1) {
  for (const auto& property : document.properties) mProperties.Add(property.key, property.value, property.readOnly);
}

Zyl::ResultCode XmlProject::CompleteLoad(const Zyl::InterfaceRef<IProjectLoadSupport>& support, bool& outModified) {
  // The support must belong to this very project, compared by pointer. Both failure returns come
  // before outModified is written, so the caller's value is then unchanged.
  if (!support || support->GetProject().Get() != static_cast<IProject*>(this)) return Zyl::kResult_Failure;
  const auto status = support->GetLoadStatus();
  if (!status) return Zyl::kResult_Failure;
  // Everything was read when the project was made; finishing changes nothing in it.
  outModified = false;
  status->MarkComplete();
  return Zyl::kResult_Success;
}

bool XmlProject::GetValue(const nuvcore::utility::ImmutableString& key, SerializeableValue& outValue) {
  return mProperties.GetValue(key, outValue);
}

Zyl::ResultCode XmlProject::SetValue(const nuvcore::utility::ImmutableString& key, const SerializeableValue& value,
                                     std::uint32_t flags) {
  return mProperties.SetValue(key, value, flags);
}

void XmlProject::CompleteSet(bool quiet) { mProperties.CompleteSet(quiet); }

bool XmlProject::WouldOverrideReadOnly(const nuvcore::utility::ImmutableString& key, const SerializeableValue& value,
                                       std::uint32_t flags) {
  return mProperties.WouldOverrideReadOnly(key, value, flags);
}

Zyl::StationID XmlProject::GetStationID() { return mProperties.GetStationID(); }

}  // namespace Hulm

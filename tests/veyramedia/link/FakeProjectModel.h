/*
 * Builds an in-memory object graph for an import to walk: the back-end's CreateObjectFromXML hands
 * out a project, the project its root, the root its items, and the items keep the values and calls
 * they receive. Each object comes from a static Create, lives on the heap and deletes itself when
 * its last reference goes. Which interfaces an object answers is fixed at creation and takes
 * effect in QueryInterfaceNoAddRef. The recorded fields are members of the objects themselves, so
 * a test must still hold a reference when it reads them.
 */
#pragma once
// Project model objects for tests whose items lack an interface that the back-end's
// items always have: an item with or without its root, GUID and property sides, a
// root item that may be no container, a project, and a back-end that hands it out.
// Each records what was written to it. Counted atomically; used from one test thread.
#include <atomic>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Hulm/IBackend.h"
#include "Hulm/IProject.h"
#include "Hulm/IProjectItemContainer.h"
#include "Hulm/IProjectItemGuid.h"
#include "Hulm/IProjectItemRoot.h"
#include "Hulm/IPropertyContainer.h"

namespace importtest {

// Reference count shared by the four classes below. The derived type is a template argument
// because this base has no virtual destructor, so the delete has to go through the real type. The
// count starts at zero: a new object has no owner until the first AddRef.
template <class Derived>
class Counted {
 public:
  std::int32_t Count() const { return mCount.load(); }

 protected:
  std::int32_t AddRefCount() { return ++mCount; }
  std::int32_t ReleaseCount() {
    // Kept in a local because mCount is gone once the object is deleted. From 2 the call returns 1
    // and the object stays; from 1 it deletes the object and returns 0.
    const std::int32_t remaining = --mCount;
    if (remaining == 0) delete static_cast<Derived*>(this);
    return remaining;
  }
  // Common end of the QueryInterfaceNoAddRef methods. A null `out` is a failure with nothing
  // written; otherwise `out` is written in both cases, so an interface that is not offered leaves
  // null there and not an old pointer.
  static Zyl::ResultCode Answer(void* found, void** out) {
    if (!out) return Zyl::kResult_Failure;
    *out = found;
    return found ? Zyl::kResult_Success : Zyl::kResult_NoInterface;
  }

 private:
  std::atomic<std::int32_t> mCount{0};
};

// Written out in each class because Counted does not derive from the interfaces and so cannot
// override their methods. QueryInterface adds a reference only after a success; a refused query
// leaves the count as it was.
#define IMPORTTEST_COUNTING                                                                  \
  std::int32_t AddRef() override { return AddRefCount(); }                                   \
  std::int32_t Release() override { return ReleaseCount(); }                                 \
  Zyl::ResultCode QueryInterface(const Zyl::InterfaceID& iid, void** out) override {         \
    const Zyl::ResultCode result = QueryInterfaceNoAddRef(iid, out);                         \
    if (Zyl::Succeeded(result)) AddRef();                                                    \
    return result;                                                                           \
  }

// A project item; `sides` says which of its interfaces it answers.
class FakeItem final : public Hulm::IProjectItemRoot,
                       public Hulm::IProjectItem,
                       public Hulm::IProjectItemGuid,
                       public Hulm::IPropertyContainer,
                       public Counted<FakeItem> {
 public:
  // All sides are on by default, so `{}` makes a complete item and `{.guid = false}` one that
  // lacks just the GUID interface.
  struct Sides {
    bool root = true;
    bool guid = true;
    bool properties = true;
  };

  // Answers the item as the interface an import sees; a test casts back to FakeItem to read what
  // was recorded.
  static Zyl::InterfaceRef<Hulm::IProjectItem> Create(std::int64_t itemID, nuvcore::utility::Guid guid, Sides sides) {
    return Zyl::InterfaceRef<Hulm::IProjectItem>(new FakeItem(itemID, guid, sides));
  }

  IMPORTTEST_COUNTING
  Zyl::ResultCode QueryInterfaceNoAddRef(const Zyl::InterfaceID& iid, void** out) override {
    // Stays null unless an ID below matches. Each cast names its interface because the bases lie
    // at different addresses within the object, and the void pointer must hold the address of the
    // one asked for.
    void* found = nullptr;
    // Answered whatever the sides say, so an item can be put into a ProjectItemVector even with
    // all three switched off.
    if (iid == Hulm::IProjectItem::kIID) found = static_cast<Hulm::IProjectItem*>(this);
    // The root side is answered under ZylUnknown's ID, so an item made with root false refuses
    // that query as well.
    if (iid == ZylUnknown::kIID && mSides.root) found = static_cast<Hulm::IProjectItemRoot*>(this);
    if (iid == Hulm::IProjectItemGuid::kIID && mSides.guid) found = static_cast<Hulm::IProjectItemGuid*>(this);
    if (iid == Hulm::IPropertyContainer::kIID && mSides.properties) found = static_cast<Hulm::IPropertyContainer*>(this);
    return Answer(found, out);
  }

  std::int64_t GetItemID() override { return mItemID; }
  nuvcore::utility::UTF16String GetName() override { return u"fake"; }
  nuvcore::utility::Guid GetGuid() override { return mGuid; }

  // An unknown key answers false and leaves outValue as the caller had it.
  bool GetValue(const nuvcore::utility::ImmutableString& key, Hulm::SerializeableValue& outValue) override {
    const auto found = values.find(key.ToStdString());
    if (found == values.end()) return false;
    outValue = found->second;
    return true;
  }
  // Overwrites an earlier value of the same key, but adds a new entry to `calls` each time. The
  // entry holds key and flags, such as "SetValue <key> 0", and not the value, which is found in
  // `values`.
  Zyl::ResultCode SetValue(const nuvcore::utility::ImmutableString& key, const Hulm::SerializeableValue& value,
                           std::uint32_t flags) override {
    values[key.ToStdString()] = value;
    calls.push_back("SetValue " + key.ToStdString() + " " + std::to_string(flags));
    return Zyl::kResult_Success;
  }
  void CompleteSet(bool quiet) override { calls.push_back(std::string("CompleteSet ") + (quiet ? "true" : "false")); }
  // Records the question and answers no, so these items never stand in the way of a write.
  bool WouldOverrideReadOnly(const nuvcore::utility::ImmutableString& key, const Hulm::SerializeableValue&,
                             std::uint32_t flags) override {
    calls.push_back("WouldOverrideReadOnly " + key.ToStdString() + " " + std::to_string(flags));
    return false;
  }
  Zyl::StationID GetStationID() override { return Zyl::StationID(std::string_view("fake-item-station")); }

  // Keyed by plain strings so that a test can compare the whole map with an expected one, which
  // also catches a key too many.
  std::map<std::string, Hulm::SerializeableValue> values;
  // One list for SetValue, CompleteSet and WouldOverrideReadOnly, so that their order relative to
  // each other can be checked.
  std::vector<std::string> calls;

 private:
  FakeItem(std::int64_t itemID, nuvcore::utility::Guid guid, Sides sides) : mItemID(itemID), mGuid(guid), mSides(sides) {}
  ~FakeItem() override = default;
  // Counted deletes the object, and the destructor is private so that nobody else can.
  friend class Counted<FakeItem>;

  const std::int64_t mItemID;
  const nuvcore::utility::Guid mGuid;
  const Sides mSides;
};

// The root item: a container of the given items, or (container false) none.
class FakeRoot final : public Hulm::IProjectItem, public Hulm::IProjectItemContainer, public Counted<FakeRoot> {
 public:
  // With `container` false the items are still held, but the container interface is refused, so a
  // caller cannot reach them.
  static Zyl::InterfaceRef<Hulm::IProjectItem> Create(Hulm::ProjectItemVector items, bool container) {
    return Zyl::InterfaceRef<Hulm::IProjectItem>(new FakeRoot(std::move(items), container));
  }
  IMPORTTEST_COUNTING
  Zyl::ResultCode QueryInterfaceNoAddRef(const Zyl::InterfaceID& iid, void** out) override {
    void* found = nullptr;
    if (iid == Hulm::IProjectItem::kIID || iid == ZylUnknown::kIID) found = static_cast<Hulm::IProjectItem*>(this);
    if (iid == Hulm::IProjectItemContainer::kIID && mContainer) found = static_cast<Hulm::IProjectItemContainer*>(this);
    return Answer(found, out);
  }
  nuvcore::utility::UTF16String GetName() override { return u"root"; }
  // Appends, so entries already in the caller's vector stay in front and keep their order.
  void GetItems(Hulm::ProjectItemVector& ioItems) override { ioItems.insert(ioItems.end(), mItems.begin(), mItems.end()); }

 private:
  FakeRoot(Hulm::ProjectItemVector items, bool container) : mItems(std::move(items)), mContainer(container) {}
  ~FakeRoot() override = default;
  friend class Counted<FakeRoot>;

  const Hulm::ProjectItemVector mItems;
  const bool mContainer;
};

// A project whose marked-for-import property holds `marked` (none when absent).
class FakeProject final : public Hulm::IProject, public Hulm::IPropertyContainer, public Counted<FakeProject> {
 public:
  // `marked` without a value makes GetValue answer false; `properties` false goes further and
  // refuses the property interface altogether.
  static Zyl::InterfaceRef<Hulm::IProject> Create(Zyl::InterfaceRef<Hulm::IProjectItem> root,
                                                  std::optional<std::string> marked, bool properties = true) {
    return Zyl::InterfaceRef<Hulm::IProject>(new FakeProject(std::move(root), std::move(marked), properties));
  }
  IMPORTTEST_COUNTING
  Zyl::ResultCode QueryInterfaceNoAddRef(const Zyl::InterfaceID& iid, void** out) override {
    void* found = nullptr;
    if (iid == Hulm::IProject::kIID || iid == ZylUnknown::kIID) found = static_cast<Hulm::IProject*>(this);
    if (iid == Hulm::IPropertyContainer::kIID && mHasProperties) found = static_cast<Hulm::IPropertyContainer*>(this);
    return Answer(found, out);
  }
  Zyl::ResultCode CompleteLoad(const Zyl::InterfaceRef<Hulm::IProjectLoadSupport>& support, bool&) override {
    // -1 records a call without a support object, which differs from the initial -100 of a project
    // whose CompleteLoad was not called.
    loadType = support ? support->GetLoadType() : -1;
    return Zyl::kResult_Success;
  }
  Zyl::InterfaceRef<Hulm::IProjectItem> GetRootItem() override { return mRoot; }
  // The key is ignored: whichever property is asked for, the answer is the marked text.
  bool GetValue(const nuvcore::utility::ImmutableString&, Hulm::SerializeableValue& outValue) override {
    if (!mMarked) return false;
    outValue = Hulm::SerializeableValue(nuvcore::utility::ToUTF8String(*mMarked));
    return true;
  }
  // Refuses the write and records nothing, and WouldOverrideReadOnly answers true to match: the
  // project's properties cannot be changed.
  Zyl::ResultCode SetValue(const nuvcore::utility::ImmutableString&, const Hulm::SerializeableValue&,
                           std::uint32_t) override {
    return Zyl::kResult_Failure;
  }
  void CompleteSet(bool) override {}
  bool WouldOverrideReadOnly(const nuvcore::utility::ImmutableString&, const Hulm::SerializeableValue&,
                             std::uint32_t) override {
    return true;
  }
  Zyl::StationID GetStationID() override { return {}; }

  std::int32_t loadType = -100;

 private:
  FakeProject(Zyl::InterfaceRef<Hulm::IProjectItem> root, std::optional<std::string> marked, bool properties)
      : mRoot(std::move(root)), mMarked(std::move(marked)), mHasProperties(properties) {}
  ~FakeProject() override = default;
  friend class Counted<FakeProject>;

  const Zyl::InterfaceRef<Hulm::IProjectItem> mRoot;
  const std::optional<std::string> mMarked;
  const bool mHasProperties;
};

// Hands out the given object (or nothing) for every text, and records the texts.
class FakeBackend final : public Hulm::IBackend, public Counted<FakeBackend> {
 public:
  // Answers the concrete type and not the interface, so a test can read `texts` without a cast. An
  // empty object makes CreateObjectFromXML fail.
  static Zyl::InterfaceRef<FakeBackend> Create(Zyl::InterfaceRef<ZylUnknown> object) {
    return Zyl::InterfaceRef<FakeBackend>(new FakeBackend(std::move(object)));
  }
  IMPORTTEST_COUNTING
  Zyl::ResultCode QueryInterfaceNoAddRef(const Zyl::InterfaceID& iid, void** out) override {
    return Answer(iid == Hulm::IBackend::kIID || iid == ZylUnknown::kIID ? static_cast<Hulm::IBackend*>(this) : nullptr,
                  out);
  }
  Zyl::ResultCode CreateObjectFromXML(const nuvcore::utility::UTF8String& xml,
                                      const nuvcore::utility::ImmutableString& typeName,
                                      Zyl::InterfaceRef<ZylUnknown>& outObject,
                                      Zyl::InterfaceRef<ZylUnknown>& outReport) override {
    // Recorded before the result is known, so a text that ends in a failure is listed too. Entries
    // with the same index in both vectors belong to the same call.
    texts.push_back(nuvcore::utility::ToStdString(nuvcore::utility::View(xml)));
    typeNames.push_back(typeName.ToStdString());
    outObject = mObject;
    outReport = mObject;  // a second reference that the caller must let go at once
    return mObject ? Zyl::kResult_Success : Zyl::kResult_Failure;
  }
  Zyl::StationID GetStationID() override { return {}; }

  std::vector<std::string> texts;
  std::vector<std::string> typeNames;

 private:
  explicit FakeBackend(Zyl::InterfaceRef<ZylUnknown> object) : mObject(std::move(object)) {}
  ~FakeBackend() override = default;
  friend class Counted<FakeBackend>;

  // The back-end's own reference: the object lives at least as long as the back-end that hands it
  // out.
  const Zyl::InterfaceRef<ZylUnknown> mObject;
};

#undef IMPORTTEST_COUNTING

}  // namespace importtest

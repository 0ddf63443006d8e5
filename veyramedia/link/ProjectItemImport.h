#pragma once
// The host side of importing project items: the back-end makes a host project of the
// items XML, the project's load is completed, and every item that the project's root
// item holds is tagged with its origin or as not to be imported. Runs on the calling
// thread; any thread, holding no lock.
#include <cstdint>
#include <string_view>
#include <vector>

#include "Hulm/IProjectItemContainer.h"
#include "Zyl/Results.h"
#include "nuvcore/utility/Strings.h"

namespace VeyraMedia {

// The item numbers of a marked-for-import text, in order: decimal signed 64-bit
// integers (a leading + or - allowed) separated by white space. Reading stops at the
// end or at the first word that is not such an integer (a number beyond the 64-bit
// range included).
std::vector<std::int64_t> ReadMarkedItemList(std::u8string_view text);

// Makes the host project of `xml` through Hulm::GetBackend, has its root item add the
// items it holds to ioItems, and tags every entry of ioItems (those it held before too). Answers 0, or 0xa00f0001 with ioItems untouched when the
// back-end makes no project of the text. Throws Zyl::NullInterfaceException without a
// back-end or when the root item is no container (ioItems untouched), and for an item
// that has properties but no root interface (the items before it tagged).
Zyl::ResultCode ImportProjectItems(const nuvcore::utility::UTF8String& xml, const nuvcore::utility::UTF16String& path,
                                   Hulm::ProjectItemVector& ioItems);

}  // namespace VeyraMedia

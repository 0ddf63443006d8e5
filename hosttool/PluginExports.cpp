/*
 * Looks up the plug-in's functions by mangled name and stores their addresses as typed pointers.
 * Symbol throws at the first name it lacks, so a caller of Bind gets a full table or none.
 */
#include "PluginExports.h"

#include "PluginLibrary.h"

namespace veyrahost {
namespace {

// Function is deduced from the member passed as `out`, so the cast follows the header's
// declaration. A mangled name carries the parameter types but not the return type, so a changed
// return type would still bind.
template <class Function>
void BindExport(const PluginLibrary& library, Function& out, const char* mangledName) {
  out = reinterpret_cast<Function>(library.Symbol(mangledName));
}

}  // namespace

PluginExports PluginExports::Bind(const PluginLibrary& library) {
  PluginExports e;
  // Each number counts the letters of the name after it (10 for VeyraMedia, 10 for Initialize);
  // the final v means no parameters.
  BindExport(library, e.Initialize, "_ZN10VeyraMedia10InitializeEv");
  BindExport(library, e.Shutdown, "_ZN10VeyraMedia8ShutdownEv");
  BindExport(library, e.GetProgressStation, "_ZN10VeyraMedia18GetProgressStationEv");
  BindExport(library, e.AllowVeyraToOwnProjectType, "_ZN10VeyraMedia26AllowVeyraToOwnProjectTypeEv");
  BindExport(library, e.SetSelectSource,
             "_ZN10VeyraMedia15SetSelectSourceERKN5boost8functionIFiRNSt7__cxx1112basic_stringIDsSt11char_"
             "traitsIDsEN7nuvcore7utility19SmallBlockAllocator9AllocatorIDsEEEERNS7_4GuidEEEE");
  BindExport(library, e.SelectSource,
             "_ZN10VeyraMedia12SelectSourceERNSt7__cxx1112basic_stringIDsSt11char_traitsIDsEN7nuvcore7utility19"
             "SmallBlockAllocator9AllocatorIDsEEEERNS5_4GuidE");
  BindExport(library, e.IsMediaVeyra, "_ZN10VeyraMedia12IsMediaVeyraEN3Zyl12InterfaceRefIN4Hulm6IMediaEEE");
  BindExport(library, e.GetProjectItemsFromProject,
             "_ZN10VeyraMedia26GetProjectItemsFromProjectENSt7__cxx1112basic_stringIDsSt11char_traitsIDsEN7nuvcore7"
             "utility19SmallBlockAllocator9AllocatorIDsEEEESt6vectorINS5_4GuidESaISB_EERSA_IN3Zyl12InterfaceRefIN4Hulm"
             "12IProjectItemEEENS7_ISI_EEE");
  // B5cxx11 is the tag GCC adds for a returned std::string of its newer ABI.
  BindExport(library, e.PrefsToSourceIDAsString, "_ZN10VeyraMedia23PrefsToSourceIDAsStringB5cxx11EN4Quor10BinaryDataE");
  BindExport(library, e.PrefsToApplicationSpecificRenderOptions,
             "_ZN10VeyraMedia39PrefsToApplicationSpecificRenderOptionsB5cxx11EN4Quor10BinaryDataE");
  return e;
}

}  // namespace veyrahost

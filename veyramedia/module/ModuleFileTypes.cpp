/*
 * Builds the list of project file types that a host is offered from a fixed table, choosing rows
 * by the kind of host. Each entry combines a row's code and pattern with a label localised during
 * the call and one set of flags shared by the whole table. Entries are added at the end of the
 * caller's list, so what it held before stays in front.
 */
#include "module/ModuleFileTypes.h"

#include "Tov/ApplicationType.h"
#include "nuvcore/config/Localizer.h"

namespace VeyraMedia {

const std::array<ModuleFileTypeRow, 7> kModuleFileTypeRows{{
    {0x56747250, "$$$/VeyraMedia/vitrelProjectsExtension=Orvane Vitrel Projects (*.vtp)", u"*.vtp"},
    {0x56747258, "$$$/VeyraMedia/vitrelxProjectsExtension=Orvane Vitrel Projects (*.vtpx)", u"*.vtpx"},
    {0x53706C50, "$$$/VeyraMedia/Splica7ProjectsExtension=Orvane Splica Projects (*.splx)", u"*.splx"},
    {0x52737444, "$$$/VeyraMedia/RastleProjectsExtension=Rastel Document (*.rzd)", u"*.rzd"},
    {0x476C6D43, "$$$/VeyraMedia/GlimraProjectsExtension=Glimra Catalog (*.qmcat)", u"*.qmcat"},
    {0x00525A44, "$$$/VeyraMedia/RastelProjectsExtension=Rastel Document (*.rzd)", u"*.rzd"},
    {0x46435058, "$$$/VeyraMedia/FinalCutProXMLProjectsExtension=Final Cut Pro XML (*.xml)", u"*.xml"},
}};

namespace {

// rowNumber counts from 1 to match the header's row list, so row 3 reads element 2. Callers must
// pass 1 to 7.
void AppendRow(Ketl::FileTypeList& ioFileTypes, std::size_t rowNumber) {
  const auto& row = kModuleFileTypeRows[rowNumber - 1];
  Ketl::FileTypeEntry entry;
  entry.code = row.code;
  nuvcore::config::Localizer::Get().Localize(entry.label, row.labelKey);
  entry.pattern = nuvcore::utility::UTF16String(row.pattern);
  entry.flags = kModuleFileTypeFlags;
  ioFileTypes.push_back(std::move(entry));
}

}  // namespace

void AppendModuleFileTypes(Ketl::FileTypeList& ioFileTypes, std::int32_t hostKind,
                           const boost::function<bool()>& ownProjectTypeAllowed) {
  // The kind is tested first so that other hosts never reach the callback. Kind 8, for example,
  // gets rows 1, 2, 3 and 4 without a question.
  if (hostKind != Tov::kApplicationTypeVitrel || ownProjectTypeAllowed()) {
    AppendRow(ioFileTypes, 1);
    AppendRow(ioFileTypes, 2);
  }
  if (hostKind != Tov::kApplicationTypeSplica || ownProjectTypeAllowed()) AppendRow(ioFileTypes, 3);
  if (hostKind == 8) AppendRow(ioFileTypes, 4);
  if (hostKind == 11) {
    AppendRow(ioFileTypes, 5);
    AppendRow(ioFileTypes, 6);
    AppendRow(ioFileTypes, 7);
  }
}

}  // namespace VeyraMedia

#pragma once
// The plug-in's translations, embedded at build time from resources/strings.

namespace VeyraMedia {

// Adds every embedded string table to nuvcore::config::Localizer, once per process.
// Any thread.
void InstallStringTables();

}  // namespace VeyraMedia

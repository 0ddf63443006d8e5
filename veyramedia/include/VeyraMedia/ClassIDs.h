#pragma once
// Fixed identifiers of the plug-in's classes and of the host classes it creates.
#include "Ketl/MediaModuleRegistry.h"
#include "nuvcore/utility/Guid.h"

namespace VeyraMedia {

// "3b2470de-b96a-4661-b0d9-b960f6da938b": the media module class (VeyraMediaModule).
inline constexpr nuvcore::utility::Guid kVeyraMediaModuleClassID{
    0x3b2470de, 0xb96a, 0x4661, {0xb0, 0xd9, 0xb9, 0x60, 0xf6, 0xda, 0x93, 0x8b}};

// "d9127481-5fe5-45d3-8550-6582328d94ff": the media info class (VeyraMediaInfo). A media
// info answers queries for it with itself and reports it as its importer identifier.
inline constexpr nuvcore::utility::Guid kVeyraMediaInfoClassID{
    0xd9127481, 0x5fe5, 0x45d3, {0x85, 0x50, 0x65, 0x82, 0x32, 0x8d, 0x94, 0xff}};

// "4cd4c482-65f0-426c-b2c6-2cb951dd3a96": the source object class (VeyraSource).
inline constexpr nuvcore::utility::Guid kVeyraSourceClassID{
    0x4cd4c482, 0x65f0, 0x426c, {0xb2, 0xc6, 0x2c, 0xb9, 0x51, 0xdd, 0x3a, 0x96}};

// The host's media-module registry class.
inline constexpr nuvcore::utility::Guid kMediaModuleRegistryClassID = Ketl::kMediaModuleRegistryClassID;

}  // namespace VeyraMedia

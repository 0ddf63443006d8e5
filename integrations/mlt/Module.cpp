// The MLT module "veyra": registers the producer and its metadata. Loading the module
// only registers them; the plug-in is loaded, and its render server started, when the
// first clip is opened.
#include <framework/mlt.h>

#include <climits>
#include <cstdio>

#include "VeyraProducer.h"

namespace {

void* CreateProducer(mlt_profile profile, mlt_service_type, const char*, const void* resource) {
  return veyramlt::CreateVeyraProducer(profile, static_cast<const char*>(resource));
}

// The producer's description (producer_veyra.yml), read from MLT's data folder as MLT's
// own modules read theirs.
mlt_properties Metadata(mlt_service_type, const char*, void* file) {
  char path[PATH_MAX];
  std::snprintf(path, sizeof path, "%s/veyra/%s", mlt_environment("MLT_DATA"), static_cast<const char*>(file));
  return mlt_properties_parse_yaml(path);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) MLT_REPOSITORY {
  MLT_REGISTER(mlt_service_producer_type, "veyra", CreateProducer);
  MLT_REGISTER_METADATA(mlt_service_producer_type, "veyra", Metadata, const_cast<char*>("producer_veyra.yml"));
}

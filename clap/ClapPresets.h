// The factory presets for CLAP hosts: the preset discovery factory, whose
// one provider lists them as presets inside the module (factory content),
// and the lookup behind the preset-load extension. A preset's load key is its
// name.
#pragma once

#include "interfaces/ClapInterface.h"

namespace ClapPresets
{

// The plug-in's CLAP ID, which the presets name as theirs.
constexpr const char pluginId[] = "com.tolvane-amps.zrv4";

// The factory for clap_entry.get_factory, for CLAP_PRESET_DISCOVERY_FACTORY_ID
// and its draft name.
const clap_preset_discovery_factory* discoveryFactory();

// The factory preset that a location names (kind plug-in, no location, its
// name as load key), or -1.
int presetAt(uint32_t locationKind, const char* location, const char* loadKey);

} // namespace ClapPresets

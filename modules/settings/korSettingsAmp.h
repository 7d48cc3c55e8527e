// The amp family of the settings-only modules: filed under Amps, proposing
// the cabinet the amps' table gives (never taking one).
#pragma once
#include "modules/amp/korAmpFrame.h"
#include "modules/settings/korSettingsModule.h"

struct korSettingsAmp : korAmpTraits {
    static constexpr const char* cabinet(const char* name) { return korAmpCabinet(name); }
};

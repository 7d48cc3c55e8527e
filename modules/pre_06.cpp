// pre_06: a preamp with two gain controls. No modelling of its own: it keeps
// and reports its settings and passes the audio unchanged.
#include "modules/settings/korSettingsModule.h"

KOR_SETTINGS_MODULE(pre_06, korSettingsPreamp, 24,
    korKnob(106), korKnob(107), korKnob(244, 1), korKnob(245, 2), korKnob(246, 3),
    korLevel(249, 28));

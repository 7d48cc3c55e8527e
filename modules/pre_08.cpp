// pre_08: a preamp with presence (247, also 199). No modelling of its own: it
// keeps and reports its settings and passes the audio unchanged.
#include "modules/settings/korSettingsModule.h"

KOR_SETTINGS_MODULE(pre_08, korSettingsPreamp, 24,
    korKnob(106), korKnob(244, 1), korKnob(245, 2), korKnob(246, 3), korKnob(247, 199),
    korLevel(249, 28));

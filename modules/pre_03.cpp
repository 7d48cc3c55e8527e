// pre_03: a preamp with two gains and tremolo depth (166) and speed (167). No
// modelling of its own: it keeps and reports its settings and passes the audio
// unchanged.
#include "modules/settings/korSettingsModule.h"

KOR_SETTINGS_MODULE(pre_03, korSettingsPreamp, 32,
    korKnob(106), korKnob(107), korKnob(166), korKnob(167), korKnob(244, 1), korKnob(245, 2),
    korKnob(246, 3), korLevel(249, 28));

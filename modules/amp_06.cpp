// amp_06: an amp with two gains, tremolo depth (166) and speed (167) and
// presence. No modelling of its own: it keeps and reports its settings and
// passes the audio unchanged.
#include "modules/settings/korSettingsAmp.h"

KOR_SETTINGS_MODULE(amp_06, korSettingsAmp, 40,
    korKnob(23), korKnob(106), korKnob(107), korKnob(166), korKnob(167), korKnob(244), korKnob(245),
    korKnob(246), korKnob(247), korLevel(248));

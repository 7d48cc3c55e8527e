// amp_09: an amp with three gains, tremolo depth (166) and speed (167), bass,
// treble and presence. No modelling of its own: it keeps and reports its
// settings and passes the audio unchanged.
#include "modules/settings/korSettingsAmp.h"

KOR_SETTINGS_MODULE(amp_09, korSettingsAmp, 36,
    korKnob(106), korKnob(107), korKnob(108), korKnob(166), korKnob(167), korKnob(244),
    korKnob(246), korKnob(247), korLevel(248));

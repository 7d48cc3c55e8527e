// amp_03: an amp with a channel switch (4) and presence. No modelling of its
// own: it keeps and reports its settings and passes the audio unchanged.
#include "modules/settings/korSettingsAmp.h"

KOR_SETTINGS_MODULE(amp_03, korSettingsAmp, 32,
    korSwitch(4), korKnob(23), korKnob(106), korKnob(244), korKnob(245), korKnob(246), korKnob(247),
    korLevel(248));

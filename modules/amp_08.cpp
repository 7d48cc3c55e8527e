// amp_08: a two-channel amp (bool 4) with deep (19) and bright (20) switches
// and a bass, mid and treble set per channel. No modelling of its own: it
// keeps and reports its settings and passes the audio unchanged.
#include "modules/settings/korSettingsAmp.h"

KOR_SETTINGS_MODULE(amp_08, korSettingsAmp, 48,
    korChannelSwitch(4), korSwitch(19), korSwitch(20), korKnob(23), korKnob(106),
    korChannelKnob(244, 1), korChannelKnob(245, 2), korChannelKnob(246, 3), korLevel(248, 28));

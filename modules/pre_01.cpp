// pre_01: the first plain preamp: gain, a three-band tone stack and the output
// level. No modelling of its own: it keeps and reports its settings and passes
// the audio unchanged.
#include "modules/settings/korSettingsModule.h"

KOR_SETTINGS_MODULE(pre_01, korSettingsPreamp, 20,
    korKnob(0), korKnob(244, 1), korKnob(245, 2), korKnob(246, 3), korLevel(249, 28));

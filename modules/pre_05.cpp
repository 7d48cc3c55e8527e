// pre_05: a preamp with a volume boost switch (20). No modelling of its own:
// it keeps and reports its settings and passes the audio unchanged.
#include "modules/settings/korSettingsModule.h"

KOR_SETTINGS_MODULE(pre_05, korSettingsPreamp, 24,
    korSwitch(20), korKnob(106), korKnob(244, 1), korKnob(245, 2), korKnob(246, 3),
    korLevel(249, 28));

// pre_04: a preamp with a bright switch (19). No modelling of its own: it
// keeps and reports its settings and passes the audio unchanged.
#include "modules/settings/korSettingsModule.h"

KOR_SETTINGS_MODULE(pre_04, korSettingsPreamp, 24,
    korSwitch(19), korKnob(106), korKnob(244, 1), korKnob(245, 2), korKnob(246, 3),
    korLevel(249, 28));

// Level meters utl_levels and utl_stereo_levels (modules/tools/korLevelMeterModule.h).
#include "modules/tools/korLevelMeterModule.h"

KOR_MODULE_REGISTER(utl_levels);
KOR_MODULE_REGISTER(utl_stereo_levels);

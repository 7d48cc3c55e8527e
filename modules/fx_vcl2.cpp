// fx_vcl2: the two-channel valve opto compressor of the catalogue (see
// modules/settings/korFxVcl2.h).
#include "modules/settings/korFxVcl2.h"

KOR_MODULE_REGISTER(fx_vcl2);

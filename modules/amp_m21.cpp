// amp_m21: the three-channel amplifier of modules/amp/korAmpM21.h on the
// amp frame, registered in the catalogue.
#include "modules/amp/korAmpM21.h"

KOR_MODULE_REGISTER(amp_m21);

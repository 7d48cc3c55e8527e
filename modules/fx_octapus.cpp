/*
 * Registers the fx_octapus module, whose definition comes from the included header.
 */
#include "modules/modulation/korOctapusModule.h"

KOR_MODULE_REGISTER(fx_octapus);

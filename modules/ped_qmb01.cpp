/*
 * Registers the ped_qmb01 module, whose definition comes from the included header.
 */
#include "modules/pedal/korQmb01Module.h"

KOR_MODULE_REGISTER(ped_qmb01);

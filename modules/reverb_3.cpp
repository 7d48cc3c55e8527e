/*
 * Registers the reverb_3 module; its processing and impulse loading live in the header.
 */
#include "modules/reverb/korReverb3Module.h"

KOR_MODULE_REGISTER(reverb_3);

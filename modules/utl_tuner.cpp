// Single-string tuner (modules/tools/korTunerModule.h).
#include "modules/tools/korTunerModule.h"

KOR_MODULE_REGISTER(utl_tuner);

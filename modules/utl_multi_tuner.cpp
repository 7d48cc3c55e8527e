// Six-string tuner (modules/tools/korMultiTunerModule.h).
#include "modules/tools/korMultiTunerModule.h"

KOR_MODULE_REGISTER(utl_multi_tuner);

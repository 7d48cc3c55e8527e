/*
 * Names the standalone host, leaving a null target alone.
 */
#include "standalone/korFormatWrapperLive.h"

std::string* korFormatWrapperLive::getHostName(std::string* out) {
    if (out) *out = "Live Host";
    return out;
}

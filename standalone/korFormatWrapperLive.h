// The standalone host's format wrapper: the host callbacks of a host that
// has no automation of its own.
#pragma once
#include <string>

#include "primitives/korAudioPlugin/engine/korFormatWrapper.h"

class korFormatWrapperLive : public korFormatWrapper {
public:
    korFormatWrapperLive() = default;

    void automateBool(int32_t, bool) override {}
    void automateInt(int32_t, int32_t, int32_t, int32_t) override {}
    void automateFloat(int32_t, float, float, float) override {}
    std::string* getHostName(std::string* out) override;
    void beginEdit(int32_t) override {}
    void endEdit(int32_t) override {}
};

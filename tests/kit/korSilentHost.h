// A host wrapper that answers nothing and records nothing: for tests that
// only need the product's engines made and gone (createOurNativePlug,
// destroyEngines) and their calls forwarded.
#pragma once
#include <cstdint>
#include <string>

#include "primitives/korAudioPlugin/engine/korFormatWrapper.h"

class korSilentHost : public korFormatWrapper {
public:
    void automateBool(int32_t, bool) override {}
    void automateInt(int32_t, int32_t, int32_t, int32_t) override {}
    void automateFloat(int32_t, float, float, float) override {}
    std::string* getHostName(std::string* out) override { return out; }
    void beginEdit(int32_t) override {}
    void endEdit(int32_t) override {}
};

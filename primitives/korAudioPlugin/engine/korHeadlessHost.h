// A format wrapper with no host behind it: automation and edit gestures go
// nowhere. For programs that run an engine on their own, such as the factory
// bank generator and the tests that play its programs.
#pragma once
#include <string>

#include "primitives/korAudioPlugin/engine/korFormatWrapper.h"

class korHeadlessHost : public korFormatWrapper {
public:
    explicit korHeadlessHost(std::string name) : m_name(std::move(name)) {}
    void automateBool(int32_t, bool) override {}
    void automateInt(int32_t, int32_t, int32_t, int32_t) override {}
    void automateFloat(int32_t, float, float, float) override {}
    std::string* getHostName(std::string* out) override {
        if (out) *out = m_name;
        return out;
    }
    void beginEdit(int32_t) override {}
    void endEdit(int32_t) override {}

private:
    std::string m_name;
};

// Records the messages modules post for the player ("module: text"), in
// place of the default sink, for as long as it lives.
#pragma once
#include <string>
#include <vector>

#include "modules/frame/korModuleServices.h"

class korModuleMessageRecorder : public Ux_korModuleMessageSink {
public:
    korModuleMessageRecorder() { korSetModuleMessageSink(this); }
    ~korModuleMessageRecorder() override { korSetModuleMessageSink(nullptr); }
    korModuleMessageRecorder(const korModuleMessageRecorder&) = delete;
    korModuleMessageRecorder& operator=(const korModuleMessageRecorder&) = delete;
    void postModuleMessage(const std::string& module, const std::string& text) override {
        texts.push_back(module + ": " + text);
    }
    std::vector<std::string> texts;
};

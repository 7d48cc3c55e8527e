// The X display and the built plug-in that a suite of editor tests shares
// (the display's held connection keeps the server from resetting between
// one test's windows and the next one's). Open it in SetUpTestSuite and
// close it in TearDownTestSuite.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "kit/display/korTestDisplay.h"
#include "korVstTestHost.h"

struct korVstEditorSuite {
    korTestDisplay* display = nullptr;
    korTestPluginLibrary* library = nullptr;

    void open() {
        display = new korTestDisplay;
        std::string why;
        ASSERT_TRUE(display->open(why)) << why;
        library = new korTestPluginLibrary(KOR_VST_PLUGIN_FILE);
    }
    void close() {
        delete library;
        library = nullptr;
        delete display;
        display = nullptr;
    }
};

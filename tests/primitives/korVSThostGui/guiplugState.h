// What the editor fake plug-in (guiplug.cpp) writes down, as the tests read
// it through its exported guiState().
#pragma once
#include <cstdint>

extern "C" {
struct GuiState {
    int32_t opens;
    int32_t closes;
    int32_t idles;
    int32_t idlesWhileClosed;  // effEditIdle with no editor open
    int32_t closesWhileClosed; // effEditClose with no editor open
    int32_t effCloses;
    unsigned long parent;      // the window id effEditOpen got
    unsigned long child;       // the X window the editor made in it
    float params[8];
    int32_t setParameterCalls;
    int32_t namedPrograms;     // programs 0 .. namedPrograms-1 have names
};
}

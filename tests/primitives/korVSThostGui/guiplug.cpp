// A fake plug-in for the editor window tests. GUI_EDITOR: it has an editor of
// GUI_WIDTH x GUI_HEIGHT that puts one X window of its own (its own
// connection to the X server) into the window effEditOpen hands it, and
// counts opens, closes and idle calls; GUI_RESIZE asks for another size
// after opening. Without GUI_EDITOR it has four parameters whose display
// texts the simplified editor shows: parameter 0 always says "%s%n", the
// others their value in percent ("50.0 %"); GUI_LONG_TEXT writes its names
// as 100 bytes without a terminator. GUI_PROGRAMS names that many programs.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>

#include "guiplugState.h"
#include "platform/vst/korVstAbi.h"

#ifndef GUI_WIDTH
#define GUI_WIDTH 300
#endif
#ifndef GUI_HEIGHT
#define GUI_HEIGHT 200
#endif
#ifndef GUI_PROGRAMS
#define GUI_PROGRAMS 0
#endif

namespace {
AEffect g_effect;
GuiState g_state;
audioMasterCallback g_master = nullptr;
Display* g_display = nullptr;
ERect g_rect;
constexpr int32_t kParams = 4;

void copy(void* ptr, const char* text) { std::strcpy(static_cast<char*>(ptr), text); }

intptr_t dispatcher(AEffect* e, int32_t opcode, int32_t index, intptr_t value, void* ptr, float) {
    (void)value;
    switch (opcode) {
        case effGetEffectName:
        case effGetProductString:
#ifdef GUI_EDITOR
            copy(ptr, "Editor Fake");
#else
            copy(ptr, "Slider Fake");
#endif
            return 1;
        case effGetParamName: {
#ifdef GUI_LONG_TEXT
            // 100 bytes and no terminator, as careless plug-ins write.
            std::memset(ptr, 'N', 100);
            return 0;
#endif
            static const char* const names[kParams] = {"Format", "Drive", "Tone", "Level"};
            if (index >= 0 && index < kParams) copy(ptr, names[index]);
            return 0;
        }
        case effGetParamLabel:
            copy(ptr, index == 0 ? "fmt" : "%");
            return 0;
        case effGetParamDisplay:
            if (index == 0)
                copy(ptr, "%s%n");
            else if (index > 0 && index < kParams)
                std::snprintf(static_cast<char*>(ptr), 16, "%.1f %%", g_state.params[index] * 100.0);
            return 0;
        case effGetProgramNameIndexed:
            if (index >= 0 && index < GUI_PROGRAMS) {
                std::snprintf(static_cast<char*>(ptr), 24, "Program %d", index);
                return 1;
            }
            return 0;
        case effEditGetRect:
            g_rect = {0, 0, GUI_HEIGHT, GUI_WIDTH};
            *static_cast<ERect**>(ptr) = &g_rect;
            return 1;
        case effEditOpen: {
            ++g_state.opens;
            g_state.parent = reinterpret_cast<unsigned long>(ptr);
            g_display = XOpenDisplay(nullptr);
            if (!g_display) return 0;
            g_state.child = XCreateSimpleWindow(g_display, g_state.parent, 0, 0, GUI_WIDTH, GUI_HEIGHT, 0, 0,
                                                0x2a6f97);
            XMapWindow(g_display, g_state.child);
            XSync(g_display, False);
#ifdef GUI_RESIZE
            if (g_master) g_master(e, audioMasterSizeWindow, GUI_RESIZE_W, GUI_RESIZE_H, nullptr, 0.0f);
#endif
            return 1;
        }
        case effEditClose:
            if (!g_display) {
                ++g_state.closesWhileClosed;
                return 0;
            }
            ++g_state.closes;
            XDestroyWindow(g_display, g_state.child);
            XSync(g_display, False);
            XCloseDisplay(g_display);
            g_display = nullptr;
            g_state.child = 0;
            return 1;
        case effEditIdle:
            if (!g_display) ++g_state.idlesWhileClosed;
            ++g_state.idles;
            return 0;
        case effClose:
            ++g_state.effCloses;
            return 0;
        default:
            (void)e;
            return 0;
    }
}

void processReplacing(AEffect*, float** in, float** out, int32_t n) {
    for (int c = 0; c < 2; ++c)
        for (int32_t i = 0; i < n; ++i) out[c][i] = in[c][i];
}
void setParameter(AEffect*, int32_t index, float value) {
    ++g_state.setParameterCalls;
    if (index >= 0 && index < kParams) g_state.params[index] = value;
}
float getParameter(AEffect*, int32_t index) { return index >= 0 && index < kParams ? g_state.params[index] : 0.0f; }
}  // namespace

extern "C" {
__attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback master) {
    g_master = master;
    std::memset(&g_effect, 0, sizeof g_effect);
    g_effect.magic = kEffectMagic;
    g_effect.dispatcher = &dispatcher;
    g_effect.setParameter = &setParameter;
    g_effect.getParameter = &getParameter;
    g_effect.numInputs = 2;
    g_effect.numOutputs = 2;
    g_effect.flags = effFlagsCanReplacing;
#ifdef GUI_EDITOR
    g_effect.flags |= effFlagsHasEditor;
#else
    g_effect.numParams = kParams;
    g_state.params[1] = 0.5f;
    g_state.params[2] = 0.25f;
    g_state.params[3] = 1.0f;
#endif
    g_state.namedPrograms = GUI_PROGRAMS;
    g_effect.uniqueID = GUI_ID;
    g_effect.processReplacing = &processReplacing;
    return &g_effect;
}
__attribute__((visibility("default"))) GuiState* guiState() { return &g_state; }
}

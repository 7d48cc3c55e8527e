// Process-wide facts the engine reads: the screen height for the display
// options and the program-wide automation switch.
#include <atomic>

#include "primitives/korAudioPlugin/engine/korcGenericNative.h"

namespace {
std::atomic<int32_t> g_screenHeight{768};
std::atomic<bool> g_automationSwitch{true};
}  // namespace

int32_t korEngineScreenHeight() { return g_screenHeight.load(); }

void korSetEngineScreenHeight(int32_t pixels) { g_screenHeight.store(pixels); }

bool korIsAutomationSwitchOn() { return g_automationSwitch.load(); }

void setAutomationSwitch(bool on) { g_automationSwitch.store(on); }

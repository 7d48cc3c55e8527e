// Process-wide facts the engine reads: the data folder, the screen height for
// the display options and the program-wide automation switch.
#include <mutex>
#include <string>

#include "primitives/korAudioPlugin/engine/korcGenericNative.h"

namespace {
std::mutex g_environmentLock;
std::string g_dataFolder;
int32_t g_screenHeight = 768;
}  // namespace

std::string korEngineDataFolder() {
    std::lock_guard<std::mutex> lock(g_environmentLock);
    return g_dataFolder;
}

void korSetEngineDataFolder(const std::string& folder) {
    std::lock_guard<std::mutex> lock(g_environmentLock);
    g_dataFolder = folder;
}

int32_t korEngineScreenHeight() {
    std::lock_guard<std::mutex> lock(g_environmentLock);
    return g_screenHeight;
}

void korSetEngineScreenHeight(int32_t pixels) {
    std::lock_guard<std::mutex> lock(g_environmentLock);
    g_screenHeight = pixels;
}

bool korIsAutomationSwitchOn() { return true; }

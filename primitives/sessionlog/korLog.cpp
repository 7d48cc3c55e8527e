// Minimal session log core; the HTML target replaces the sink.
#include "primitives/sessionlog/korLog.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
struct korLogThreadSlot {
    uint32_t threadId;
    int32_t depth;
    uint32_t colour;
};
std::recursive_mutex g_logLock;
korLogThreadSlot g_slots[8];
bool g_slotsReady = false;
bool g_active = false;
bool g_created = false;
uint32_t currentThreadId() { return static_cast<uint32_t>(syscall(SYS_gettid)); }
}  // namespace

bool korLogIsActive() { return g_active; }
bool korLogWasCreated() { return g_created; }

void korLogInitThreadSlots() {
    std::lock_guard<std::recursive_mutex> lock(g_logLock);
    if (g_slotsReady) return;
    for (auto& s : g_slots) s = {0, -1, 0};
    g_slotsReady = true;
}

int32_t korLogGetThreadSlot() {
    std::lock_guard<std::recursive_mutex> lock(g_logLock);
    korLogInitThreadSlots();
    const uint32_t tid = currentThreadId();
    for (int i = 0; i < 8; ++i)
        if (g_slots[i].depth != -1 && g_slots[i].threadId == tid) return i;
    for (int i = 0; i < 8; ++i)
        if (g_slots[i].depth == -1) {
            g_slots[i] = {tid, 0, 0xFFFFFFFFu};
            return i;
        }
    return -1;
}

int32_t korLogAddScopeDepth(int32_t slot, int32_t delta) {
    std::lock_guard<std::recursive_mutex> lock(g_logLock);
    if (slot < 0 || slot >= 8) return 0;
    g_slots[slot].depth += delta;
    return g_slots[slot].depth;
}

void korLogPrintf(const char*, int32_t, uint32_t, const char* format, ...) {
    if (!korLogIsActive()) return;
    std::lock_guard<std::recursive_mutex> lock(g_logLock);
    char buf[4096];
    va_list ap;
    va_start(ap, format);
    vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
}

korLogScope::korLogScope(const char* sourceFile, int32_t line, const char* scopeName)
    : m_pScopeName(scopeName), m_pSourceFile(sourceFile), iLine(line), iSlot(-1) {
    korLogInitThreadSlots();
    iSlot = korLogGetThreadSlot();
    korLogAddScopeDepth(iSlot, +1);
    if (m_pScopeName)
        korLogPrintf(m_pSourceFile, iLine, KOR_LOG_VERBOSE, "-> Entering scope \"%s\"", m_pScopeName);
    else
        korLogPrintf(m_pSourceFile, iLine, KOR_LOG_VERBOSE, "-> Entering scope");
}

korLogScope::~korLogScope() {
    if (m_pScopeName)
        korLogPrintf(m_pSourceFile, iLine, KOR_LOG_VERBOSE, "<- Leaving scope \"%s\"", m_pScopeName);
    else
        korLogPrintf(m_pSourceFile, iLine, KOR_LOG_VERBOSE, "<- Leaving scope");
    korLogAddScopeDepth(iSlot, -1);
}

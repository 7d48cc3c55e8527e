// Session log: levels, line writer and scope tracing.
#pragma once
#include <cstdint>

#define KOR_LOG_NOSOUND 0x10000001u
#define KOR_LOG_VERBOSE 0x10000002u
#define KOR_LOG_INFO 0x10000004u
#define KOR_LOG_STATUS 0x10000008u
#define KOR_LOG_WARNING 0x10000010u
#define KOR_LOG_ERROR 0x10000020u
#define KOR_LOG_BUG 0x10000040u
#define KOR_LOG_TEXT_DUMP 0x10010001u
#define KOR_LOG_IMPLEMENT 0x10010002u

// Writes one log line; costs one test while logging is off.
void korLogPrintf(const char* sourceFile, int32_t line, uint32_t level, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

bool korLogIsActive();
bool korLogWasCreated();

void korLogInitThreadSlots();
int32_t korLogGetThreadSlot();
int32_t korLogAddScopeDepth(int32_t slot, int32_t delta);

// Stack object: "-> Entering scope" now, "<- Leaving scope" when it goes.
class korLogScope {
public:
    korLogScope(const char* sourceFile, int32_t line, const char* scopeName);
    ~korLogScope();
    korLogScope(const korLogScope&) = delete;
    korLogScope& operator=(const korLogScope&) = delete;

private:
    const char* m_pScopeName;
    const char* m_pSourceFile;
    int32_t iLine;
    int32_t iSlot;
};

#define KOR_LOG_CAT2_(a, b) a##b
#define KOR_LOG_CAT_(a, b) KOR_LOG_CAT2_(a, b)
// KOR_LOG(KOR_LOG_STATUS, "format %d", x): one line with this file and line.
#define KOR_LOG(level, ...)                                       \
    do {                                                          \
        if (korLogIsActive()) korLogPrintf(__FILE__, __LINE__, level, __VA_ARGS__); \
    } while (0)
// KOR_LOG_SCOPE("korcModuleCore<double, 1>::prepare"): trace this scope.
#define KOR_LOG_SCOPE(name) korLogScope KOR_LOG_CAT_(korScope_, __LINE__)(__FILE__, __LINE__, name)

// Session log: levels, line writer, scope tracing and the log switches.
//
// Lines go to the active log target (normally the one korPBlog, the HTML
// session log of korPBlog.h). While logging is switched off or no target is
// active, KOR_LOG costs one test.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>

#define KOR_LOG_NOSOUND 0x10000001u
#define KOR_LOG_VERBOSE 0x10000002u
#define KOR_LOG_INFO 0x10000004u
#define KOR_LOG_STATUS 0x10000008u
#define KOR_LOG_WARNING 0x10000010u
#define KOR_LOG_ERROR 0x10000020u
#define KOR_LOG_BUG 0x10000040u
#define KOR_LOG_TEXT_DUMP 0x10010001u
#define KOR_LOG_IMPLEMENT 0x10010002u

// The GUI toolkit's own levels, as they reach the log through
// korLogToolkitMessage.
#define KOR_LOG_TK_ERROR 1u
#define KOR_LOG_TK_WARNING 2u
#define KOR_LOG_TK_MESSAGE 3u
#define KOR_LOG_TK_STATUS 4u
#define KOR_LOG_TK_INFO 5u
#define KOR_LOG_TK_DEBUG 6u
#define KOR_LOG_TK_TRACE 7u

// Writes one log line; costs one test while logging is off.
void korLogPrintf(const char* sourceFile, int32_t line, uint32_t level, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// True when logging is switched on and a target is active.
bool korLogIsActive();

// Audio threads. While a korAudioThreadScope lives on a thread (the engine's
// process entries and a plug-in's process and event entries open one), that
// thread is an audio thread: its log lines take no lock, allocate nothing and
// touch no file. Each is formatted into a fixed slot of the audio-thread line
// queue (a line that finds the queue full is counted and dropped) and written
// by the next line of another thread, or by korLogFlushAudioThreadLines.
class korAudioThreadScope {
public:
    korAudioThreadScope();
    ~korAudioThreadScope();
    korAudioThreadScope(const korAudioThreadScope&) = delete;
    korAudioThreadScope& operator=(const korAudioThreadScope&) = delete;
};
// True inside a korAudioThreadScope of the calling thread.
bool korIsAudioThread();
// Writes the queued audio-thread lines; does nothing on an audio thread.
void korLogFlushAudioThreadLines();
// Lines of audio threads waiting in the queue, and those dropped so far.
uint32_t korLogQueuedAudioThreadLines();
uint32_t korLogDroppedAudioThreadLines();
// True once a korPBlog has been constructed in this process (never cleared).
bool korLogWasCreated();

void korLogInitThreadSlots();
// The calling thread's slot 0..7, or -1 when eight other threads hold them.
int32_t korLogGetThreadSlot();
// Adds delta to the slot's depth and returns the new depth; slot -1 gives 0.
int32_t korLogAddScopeDepth(int32_t slot, int32_t delta);

// Name of the processor-specific code path this machine runs, for the log head.
const char* korLogProcessorName();

// A log target receives every row (and every toolkit message) in DoLog.
class korLogTarget {
public:
    virtual ~korLogTarget();
    virtual void Flush();
    // level: the level word; text: a finished row, or for toolkit levels
    // (below 20) the toolkit's plain message; the time is not used.
    virtual void DoLog(uint32_t level, const char* text, time_t time) = 0;
};

// Log switches. SetActiveTarget returns the previous target, which the
// caller owns from then on (and usually deletes).
korLogTarget* korLogSetActiveTarget(korLogTarget* target);
korLogTarget* korLogGetActiveTarget();
void korLogEnableLogging(bool on);
bool korLogIsEnabled();
// Largest level word that passes (unsigned comparison).
void korLogSetLogLevel(uint32_t level);
uint32_t korLogGetLogLevel();
void korLogSetVerbose(bool on);
bool korLogGetVerbose();
void korLogAddTraceMask(const std::string& mask);
bool korLogIsTraceMaskOn(const std::string& mask);

// Entry for the GUI toolkit's own messages (levels 1..7): the GUI layer's
// log bridge calls this; the row shows the file "Unknown" and line 0.
void korLogToolkitMessage(uint32_t level, const char* text);

// Facts of the GUI toolkit shown in the log head. Without a GUI layer the
// defaults describe the core alone (8-bit text, the kernel from uname).
struct korLogToolkitInfo {
    std::string versionText;   // e.g. "wxWidgets 3.2.2"
    std::string osDescription; // the toolkit's description of the system
    int32_t osId = 0;
    int32_t osMajor = 0;
    int32_t osMinor = 0;
    int32_t charSize = 1;      // byte size of the toolkit's character type
};
void korLogSetToolkitInfo(const korLogToolkitInfo& info);
korLogToolkitInfo korLogGetToolkitInfo();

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

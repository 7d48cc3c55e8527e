// Session log core: line writer, row builder, thread slots, switches.
#include "primitives/sessionlog/korLog.h"

#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "primitives/korMessage/korGuiBridge.h"
#include "primitives/sessionlog/korLogInternal.h"

namespace {
struct korLogThreadSlot {
    uint32_t threadId;
    int32_t depth;  // -1: free
    uint32_t colour;
};

constexpr int kSlots = 8;
constexpr uint32_t kNoSlotColour = 0xdeffde;
// Room for the whole message with every character escaped, plus the row.
constexpr size_t kEscapedSize = korLogDetail::kMessageChars * 6 + 1;
constexpr size_t kRowSize = kEscapedSize + 2048;

char g_message[korLogDetail::kMessageChars + 1];
char g_escaped[kEscapedSize];
char g_fileEscaped[1024];
char g_row[kRowSize];
bool g_rowToggle = true;
korLogThreadSlot g_slots[kSlots];
bool g_slotsReady = false;

std::atomic<bool> g_enabled{true};
std::atomic<korLogTarget*> g_target{nullptr};
std::atomic<uint32_t> g_logLevel{0xFFFFFFFFu};
std::atomic<bool> g_verbose{false};
std::atomic<bool> g_created{false};

std::set<std::string>& traceMasks() {
    static auto* masks = new std::set<std::string>;
    return *masks;
}

korLogToolkitInfo defaultToolkitInfo() {
    korLogToolkitInfo info;
    info.versionText = "No GUI toolkit linked";
    struct utsname u;
    if (uname(&u) == 0) {
        info.osDescription = std::string(u.sysname) + " " + u.release + " " + u.machine;
        int major = 0, minor = 0;
        if (std::sscanf(u.release, "%d.%d", &major, &minor) >= 1) {
            info.osMajor = major;
            info.osMinor = minor;
        }
    } else {
        info.osDescription = "Unknown";
    }
    info.charSize = static_cast<int32_t>(sizeof(char));
    return info;
}

korLogToolkitInfo& toolkitInfo() {
    static auto* info = new korLogToolkitInfo(defaultToolkitInfo());
    return *info;
}

uint32_t currentThreadId() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

struct LevelInfo {
    const char* name;  // null: no row
    uint32_t background;
    bool smallWhite;
};

LevelInfo lookUpLevel(uint32_t level) {
    switch (level) {
        case KOR_LOG_VERBOSE: return {"verbose", 0xffffff, false};
        case KOR_LOG_INFO: return {"Info", 0xfafffa, false};
        case KOR_LOG_STATUS: return {"Status", 0xeeeeff, false};
        case KOR_LOG_WARNING: return {"Warning", 0xffeeee, false};
        case KOR_LOG_ERROR: return {"Error", 0xffaaaa, false};
        case KOR_LOG_BUG: return {"BUG", 0xaa1111, true};
        case KOR_LOG_TEXT_DUMP: return {"Text dump", 0x0055aa, true};
        case KOR_LOG_IMPLEMENT: return {"IMPLEMENT!", 0xaa1111, true};
        case KOR_LOG_NOSOUND: return {nullptr, 0xffffff, false};
        case 1: return {"wxError", 0xaa7777, true};
        case 2: return {"wxWarning", 0xaa7777, true};
        case 3: return {"wxMessage", 0xaa7777, true};
        case 4: return {"wxStatus", 0xaa7777, true};
        case 5: return {"wxInfo", 0xaa7777, true};
        case 6: return {"wxDebug", 0x555555, true};
        case 7: return {"wxTrace", 0xaa7777, true};
        default: return {"Eh?", 0xffffff, false};
    }
}

// Escapes text for HTML into out (always zero-terminated, cut when full).
void escapeHtml(const char* text, char* out, size_t outSize) {
    size_t o = 0;
    for (const char* p = text; *p; ++p) {
        const char* rep = nullptr;
        switch (*p) {
            case '&': rep = "&amp;"; break;
            case '<': rep = "&lt;"; break;
            case '>': rep = "&gt;"; break;
            case '"': rep = "&quot;"; break;
            case '\'': rep = "&#39;"; break;
            default: break;
        }
        const size_t n = rep ? std::strlen(rep) : 1;
        if (o + n >= outSize) break;
        if (rep)
            std::memcpy(out + o, rep, n);
        else
            out[o] = *p;
        o += n;
    }
    out[o] = 0;
}

// Cuts a UTF-8 sequence that the end of a full buffer split.
void dropSplitSequence(char* text, size_t length) {
    size_t start = length;
    int back = 0;
    while (start > 0 && back < 4 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) {
        --start;
        ++back;
    }
    if (start == 0) return;
    const unsigned char lead = static_cast<unsigned char>(text[start - 1]);
    size_t need = 1;
    if (lead >= 0xF0) need = 4;
    else if (lead >= 0xE0) need = 3;
    else if (lead >= 0xC0) need = 2;
    if (need > 1 && static_cast<size_t>(back) + 1 < need) text[start - 1] = 0;
}

void timeText(char* out, size_t size) {
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const time_t now = time(nullptr);
    struct tm t;
    if (!localtime_r(&now, &t)) {
        std::snprintf(out, size, "%s", "??? ??? ?? ??:??:?? ????");
        return;
    }
    std::snprintf(out, size, "%.3s %.3s%3d %.2d:%.2d:%.2d %d", days[t.tm_wday % 7], months[t.tm_mon % 12],
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, 1900 + t.tm_year);
}

// Slot colours come from the C library's standard generator seeded with the
// slot number, drawn from a private state so the program's rand() is untouched.
uint32_t slotColour(int slot) {
    struct random_data data;
    std::memset(&data, 0, sizeof data);
    char state[128];
    std::memset(state, 0, sizeof state);
    initstate_r(static_cast<unsigned>(slot), state, sizeof state, &data);
    int32_t v[3];
    for (auto& x : v) {
        int32_t r = 0;
        random_r(&data, &r);
        x = r % 100 + 150;
    }
    return static_cast<uint32_t>(v[0]) * 65536u + static_cast<uint32_t>(v[1]) * 256u + static_cast<uint32_t>(v[2]);
}


// ------------------------------------------------ the audio-thread lines

// Initial-exec: in the plug-in library (loaded with dlopen) the first use on
// a new thread then takes no allocation of the loader's dynamic TLS.
__attribute__((tls_model("initial-exec"))) thread_local int32_t t_audioThreadDepth = 0;

// A bounded queue of formatted lines: any number of audio threads put lines
// in (each claims a slot with one compare-and-swap), the thread that holds
// the log lock takes them out. Every slot's sequence number tells whose turn
// it is: index + k x size when free for the producer of round k, one more
// when filled.
class korAudioLineQueue {
public:
    static constexpr uint32_t kSlots = 256;
    static constexpr size_t kChars = 480;
    struct Slot {
        std::atomic<uint32_t> sequence{0};
        uint32_t level = 0;
        int32_t line = 0;
        uint32_t threadId = 0;
        const char* file = nullptr;
        char text[kChars];
    };

    korAudioLineQueue() {
        for (uint32_t i = 0; i < kSlots; ++i) m_slots[i].sequence.store(i, std::memory_order_relaxed);
    }

    __attribute__((format(printf, 5, 0))) void push(const char* file, int32_t line, uint32_t level,
                                                    const char* format, va_list ap) {
        uint32_t pos = m_tail.load(std::memory_order_relaxed);
        Slot* slot = nullptr;
        for (;;) {
            slot = &m_slots[pos % kSlots];
            const uint32_t seq = slot->sequence.load(std::memory_order_acquire);
            const int32_t diff = static_cast<int32_t>(seq - pos);
            if (diff == 0) {
                if (m_tail.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) break;
            } else if (diff < 0) {
                m_dropped.fetch_add(1, std::memory_order_relaxed);
                return;
            } else {
                pos = m_tail.load(std::memory_order_relaxed);
            }
        }
        slot->level = level;
        slot->line = line;
        slot->file = file;
        slot->threadId = currentThreadId();
        slot->text[0] = 0;
        if (format) std::vsnprintf(slot->text, kChars, format, ap);
        slot->text[kChars - 1] = 0;
        slot->sequence.store(pos + 1, std::memory_order_release);
    }

    // Caller holds the log lock (the one consumer at a time).
    template <typename Write>
    void drain(Write&& write) {
        for (;;) {
            Slot& slot = m_slots[m_head % kSlots];
            if (slot.sequence.load(std::memory_order_acquire) != m_head + 1) break;
            write(&slot);
            slot.sequence.store(m_head + kSlots, std::memory_order_release);
            ++m_head;
        }
        const uint32_t dropped = m_dropped.load(std::memory_order_relaxed);
        if (dropped != m_droppedReported) {
            m_droppedReported = dropped;
            write(static_cast<const Slot*>(nullptr));
        }
    }

    uint32_t queued() const { return m_tail.load(std::memory_order_relaxed) - m_headSeen.load(std::memory_order_relaxed); }
    uint32_t dropped() const { return m_dropped.load(std::memory_order_relaxed); }
    uint32_t droppedReported() const { return m_droppedReported; }
    void noteHead() { m_headSeen.store(m_head, std::memory_order_relaxed); }

private:
    Slot m_slots[kSlots];
    std::atomic<uint32_t> m_tail{0};
    std::atomic<uint32_t> m_dropped{0};
    std::atomic<uint32_t> m_headSeen{0};
    uint32_t m_head = 0;
    uint32_t m_droppedReported = 0;
};

korAudioLineQueue g_audioLines;

void writeRow(const char* sourceFile, int32_t line, uint32_t level, uint32_t fromThread) {
    const char* row = korLogDetail::formatRow(sourceFile, line, level, fromThread);
    if (!row) return;
    korLogTarget* target = g_target.load();
    if (g_enabled && target && level <= g_logLevel) target->DoLog(level, row, 0);
}

// Caller holds the log lock.
void drainAudioLines() {
    g_audioLines.drain([](const korAudioLineQueue::Slot* slot) {
        if (slot) {
            korLogDetail::setMessage(slot->text);
            writeRow(slot->file, slot->line, slot->level, slot->threadId);
        } else {
            char text[96];
            std::snprintf(text, sizeof text, "%u log lines of audio threads were dropped so far (queue full)",
                          static_cast<unsigned>(g_audioLines.dropped()));
            korLogDetail::setMessage(text);
            writeRow(__FILE__, __LINE__, KOR_LOG_WARNING, 0);
        }
    });
    g_audioLines.noteHead();
}

// At program end the active target goes, as the toolkit does with its own.
struct korLogCloser {
    ~korLogCloser() { delete korLogSetActiveTarget(nullptr); }
} g_closer;
}  // namespace

namespace korLogDetail {
std::recursive_mutex& lock() {
    static auto* m = new std::recursive_mutex;
    return *m;
}
char* messageBuffer() { return g_message; }
void setMessage(const char* text) {
    if (!text) text = "";
    const size_t n = std::strlen(text);
    const size_t keep = n > static_cast<size_t>(kMessageChars) ? static_cast<size_t>(kMessageChars) : n;
    std::memcpy(g_message, text, keep);
    g_message[keep] = 0;
    if (keep < n) dropSplitSequence(g_message, keep);
}
void markCreated() { g_created = true; }

const char* formatRow(const char* sourceFile, int32_t line, uint32_t level, uint32_t fromThread) {
    std::lock_guard<std::recursive_mutex> guard(lock());
    const int32_t slot = fromThread ? -1 : korLogGetThreadSlot();
    int32_t depth = 0;
    uint32_t slotCol = kNoSlotColour;
    uint32_t threadId = fromThread ? fromThread : currentThreadId();
    if (slot >= 0) {
        depth = g_slots[slot].depth;
        slotCol = g_slots[slot].colour;
        threadId = g_slots[slot].threadId;
    }
    const bool shift = korGuiIsShiftDown();
    const LevelInfo info = lookUpLevel(level);
    if (level == KOR_LOG_TEXT_DUMP) g_rowToggle = true;
    uint32_t cellCol;
    if (shift)
        cellCol = g_rowToggle ? 0xffff88 : 0xeeee88;
    else
        cellCol = g_rowToggle ? 0xffffff : 0xeeeeee;
    g_rowToggle = !g_rowToggle;
    if (!info.name) return nullptr;

    char when[64];
    timeText(when, sizeof when);
    const char* file = sourceFile ? sourceFile : "";
    const char* cut = nullptr;
    for (const char* p = file + (file[0] ? 1 : 0); *p; ++p)
        if (*p == '/' || *p == '\\') cut = p;
    if (cut) file = cut + 1;
    escapeHtml(file, g_fileEscaped, sizeof g_fileEscaped);
    escapeHtml(g_message, g_escaped, sizeof g_escaped);
    const char* cls = info.smallWhite ? " class=\"small_white\"" : "";
    std::snprintf(g_row, sizeof g_row,
                  "<table border=\"0\" cellpadding=\"4\" cellspacing=\"0\" width = \"100%%\" bordercolor=\"#ffffff\" "
                  "bgcolor = \"#%06x\"><tr>\n<td width=\"160\" %s>%s</td><td width=\"70\" %s>%s</td><td "
                  "width=\"%d\" bgcolor=\"#%6x\">%d</td><td bgcolor=\"#%6x\"><a title=\"%s (Line %d) {%d} Thrd: "
                  "0x%08x THIS_OF_PBLOG\">%s</a></td>\n</tr></table>\n\n",
                  info.background, cls, when, cls, info.name, 20 * depth + 1, slotCol, slot, cellCol,
                  g_fileEscaped, line, depth, threadId, g_escaped);
    return g_row;
}
}  // namespace korLogDetail

korLogTarget::~korLogTarget() = default;
void korLogTarget::Flush() {}

bool korLogIsActive() { return g_enabled.load(std::memory_order_relaxed) && g_target.load(std::memory_order_acquire); }
bool korLogWasCreated() { return g_created; }

korLogTarget* korLogSetActiveTarget(korLogTarget* target) {
    std::lock_guard<std::recursive_mutex> guard(korLogDetail::lock());
    return g_target.exchange(target);
}
korLogTarget* korLogGetActiveTarget() { return g_target.load(); }
void korLogEnableLogging(bool on) { g_enabled = on; }
bool korLogIsEnabled() { return g_enabled; }
void korLogSetLogLevel(uint32_t level) { g_logLevel = level; }
uint32_t korLogGetLogLevel() { return g_logLevel; }
void korLogSetVerbose(bool on) { g_verbose = on; }
bool korLogGetVerbose() { return g_verbose; }
void korLogAddTraceMask(const std::string& mask) {
    std::lock_guard<std::recursive_mutex> guard(korLogDetail::lock());
    traceMasks().insert(mask);
}
bool korLogIsTraceMaskOn(const std::string& mask) {
    std::lock_guard<std::recursive_mutex> guard(korLogDetail::lock());
    return traceMasks().count(mask) != 0;
}

void korLogSetToolkitInfo(const korLogToolkitInfo& info) {
    std::lock_guard<std::recursive_mutex> guard(korLogDetail::lock());
    toolkitInfo() = info;
}
korLogToolkitInfo korLogGetToolkitInfo() {
    std::lock_guard<std::recursive_mutex> guard(korLogDetail::lock());
    return toolkitInfo();
}

void korLogInitThreadSlots() {
    std::lock_guard<std::recursive_mutex> guard(korLogDetail::lock());
    if (g_slotsReady) return;
    for (auto& s : g_slots) s = {0, -1, 0};
    g_slotsReady = true;
}

int32_t korLogGetThreadSlot() {
    std::lock_guard<std::recursive_mutex> guard(korLogDetail::lock());
    korLogInitThreadSlots();
    const uint32_t tid = currentThreadId();
    for (int i = 0; i < kSlots; ++i)
        if (g_slots[i].depth != -1 && g_slots[i].threadId == tid) return i;
    for (int i = 0; i < kSlots; ++i)
        if (g_slots[i].depth == -1) {
            g_slots[i] = {tid, 0, i == 0 ? 0xFFFFFFFFu : slotColour(i)};
            return i;
        }
    return -1;
}

int32_t korLogAddScopeDepth(int32_t slot, int32_t delta) {
    std::lock_guard<std::recursive_mutex> guard(korLogDetail::lock());
    if (slot < 0 || slot >= kSlots || !g_slotsReady) return 0;
    g_slots[slot].depth += delta;
    return g_slots[slot].depth;
}

korAudioThreadScope::korAudioThreadScope() { ++t_audioThreadDepth; }
korAudioThreadScope::~korAudioThreadScope() { --t_audioThreadDepth; }
bool korIsAudioThread() { return t_audioThreadDepth > 0; }

void korLogFlushAudioThreadLines() {
    if (t_audioThreadDepth > 0) return;
    std::lock_guard<std::recursive_mutex> guard(korLogDetail::lock());
    drainAudioLines();
}

uint32_t korLogQueuedAudioThreadLines() { return g_audioLines.queued(); }
uint32_t korLogDroppedAudioThreadLines() { return g_audioLines.dropped(); }

void korLogPrintf(const char* sourceFile, int32_t line, uint32_t level, const char* format, ...) {
    if (!korLogIsActive()) return;
    if (t_audioThreadDepth > 0) {
        va_list ap;
        va_start(ap, format);
        g_audioLines.push(sourceFile, line, level, format, ap);
        va_end(ap);
        return;
    }
    std::lock_guard<std::recursive_mutex> guard(korLogDetail::lock());
    drainAudioLines();
    char* msg = g_message;
    msg[0] = 0;
    va_list ap;
    va_start(ap, format);
    const int n = format ? std::vsnprintf(msg, korLogDetail::kMessageChars + 1, format, ap) : -1;
    va_end(ap);
    msg[korLogDetail::kMessageChars] = 0;
    if (n < 0 && msg[0] == 0) {
        std::snprintf(msg, korLogDetail::kMessageChars + 1, "%s",
                      "This is not a log message -- You see this message because 'wxVsnprintf' failed.");
        level = KOR_LOG_ERROR;
    } else if (n > korLogDetail::kMessageChars) {
        dropSplitSequence(msg, korLogDetail::kMessageChars);
    }
    writeRow(sourceFile, line, level, 0);
}

void korLogToolkitMessage(uint32_t level, const char* text) {
    if (!korLogIsActive()) return;
    std::lock_guard<std::recursive_mutex> guard(korLogDetail::lock());
    korLogTarget* target = g_target.load();
    if (target && level <= g_logLevel) target->DoLog(level, text ? text : "", 0);
}

const char* korLogProcessorName() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("sse3")) return "pentium_4_sse3";
    if (__builtin_cpu_supports("sse2")) return "pentium_4";
    if (__builtin_cpu_supports("sse")) return "pentium_iii";
    if (__builtin_cpu_supports("mmx")) return "pentium_MMX";
#endif
    return "generic";
}

korLogScope::korLogScope(const char* sourceFile, int32_t line, const char* scopeName)
    : m_pScopeName(scopeName), m_pSourceFile(sourceFile), iLine(line), iSlot(-1) {
    // An audio thread keeps no thread slot (that takes the log lock).
    if (t_audioThreadDepth == 0) {
        korLogInitThreadSlots();
        iSlot = korLogGetThreadSlot();
        korLogAddScopeDepth(iSlot, +1);
    }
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
    if (iSlot >= 0) korLogAddScopeDepth(iSlot, -1);
}

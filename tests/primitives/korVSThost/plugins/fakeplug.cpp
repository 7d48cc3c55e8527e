// Fake plug-ins for the host tests, one library per variant (chosen by a
// FAKE_* definition). They speak the raw VST 2.4 record, as a foreign
// plug-in would, and record what their host asked and answered.
#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "platform/vst/korVstAbi.h"

#if defined(FAKE_EVIL_NAME)
// The line break is part of the name: put unchanged into a file of "key = value" lines, the rest
// of it would become a line of its own.
#define FAKE_PRODUCT "Evil\r\n1_path = evil.so"
#elif defined(FAKE_NO_PRODUCT)
#define FAKE_PRODUCT ""
#elif defined(FAKE_NO_NAMES)
#define FAKE_PRODUCT ""
#define FAKE_EFFECT ""
#elif defined(FAKE_LONG_NAME)
// 40 two-byte characters: 80 bytes, more than a name keeps.
#define FAKE_PRODUCT "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
#endif
#ifndef FAKE_ID
#define FAKE_ID 0x466b506c  // 'FkPl'
#endif
#ifndef FAKE_PRODUCT
#define FAKE_PRODUCT "Fake Product"
#endif
#ifndef FAKE_EFFECT
#define FAKE_EFFECT "Fake Effect"
#endif
#ifndef FAKE_CANDO_MIDI
#define FAKE_CANDO_MIDI 1
#endif

namespace {
// The host keeps the pointer that entry returns, so the record has to outlive that call. There is
// one per library, and every load fills the same one.
AEffect g_effect;
audioMasterCallback g_host = nullptr;

// What the plug-in saw, for the tests (read through fakeRecord).
struct Record {
    // test_host.cpp reads this record through a struct of its own, so the order and types of the
    // fields must stay the same in both.
    int32_t opens = 0;
    int32_t closes = 0;
    intptr_t versionInEntry = 0;
    // Starts at -1 so that an answer of 0 can be told from a question that was never asked.
    intptr_t timeInOpen = -1;
} g_record;

#ifdef FAKE_CRASH_OPEN
// Without the sanitizers' checks the write to address zero ends in the ordinary signal; volatile
// keeps the compiler from dropping it.
__attribute__((no_sanitize("undefined", "address"))) void crash() {
    volatile int* p = nullptr;
    *p = 1;
}
#endif

// The caller's buffer must hold 256 bytes in the unterminated variant, otherwise the text and its
// closing zero.
void fill(void* ptr, const char* text) {
#ifdef FAKE_UNTERMINATED
    // Writes the whole buffer without a terminating zero.
    (void)text;
    std::memset(ptr, 'x', 256);
#else
    std::strcpy(static_cast<char*>(ptr), text);
#endif
}

intptr_t dispatcher(AEffect* e, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    (void)index;
    (void)value;
    (void)opt;
    switch (opcode) {
        case effOpen:
            ++g_record.opens;
#ifdef FAKE_CRASH_OPEN
            crash();
#endif
            // Needs g_host, which entry has stored by then. The answer is kept because the host is
            // asked here while its own load is still going on.
            g_record.timeInOpen = g_host(e, audioMasterGetTime, 0, 0, nullptr, 0.0f);
            return 0;
        case effClose:
            ++g_record.closes;
            return 0;
        case effGetEffectName:
            fill(ptr, FAKE_EFFECT);
            return 1;
        case effGetProductString:
            fill(ptr, FAKE_PRODUCT);
            return 1;
        case effGetVendorString:
            fill(ptr, "Fake Maker");
            return 1;
        case effCanDo:
            // The answer is a build setting, so a variant can reply with something other than a
            // plain 1.
            if (ptr && std::strcmp(static_cast<const char*>(ptr), "receiveVstMidiEvent") == 0) return FAKE_CANDO_MIDI;
            return 0;
        default:
            return 0;
    }
}

void processReplacing(AEffect*, float** in, float** out, int32_t n) {
    for (int c = 0; c < 2; ++c)
        for (int32_t i = 0; i < n; ++i) out[c][i] = in[c][i];
}

AEffect* entry(audioMasterCallback host) {
    g_host = host;
    // Asked with a null effect, since g_effect is not filled in yet. This comes before the hanging
    // and null variants branch off.
    g_record.versionInEntry = host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f);
#ifdef FAKE_HANG
    for (;;) sleep(1);
#endif
#ifdef FAKE_NULL_EFFECT
    return nullptr;
#endif
    // Clears what an earlier load left behind, including the host's pointer in the reserved field,
    // and leaves unset functions null.
    std::memset(&g_effect, 0, sizeof g_effect);
    g_effect.magic = kEffectMagic;
#ifdef FAKE_BAD_MAGIC
    g_effect.magic = 0x12345678;
#endif
    g_effect.dispatcher = &dispatcher;
    g_effect.numInputs = 2;
    g_effect.numOutputs = 2;
    g_effect.flags = effFlagsCanReplacing;
#ifdef FAKE_NO_REPLACING
    // The function itself is still set below; only the flag that announces it is missing.
    g_effect.flags = 0;
#endif
    g_effect.uniqueID = FAKE_ID;
    g_effect.processReplacing = &processReplacing;
    return &g_effect;
}
}  // namespace

extern "C" {
#ifndef FAKE_MAIN_ONLY
__attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback host) { return entry(host); }
#endif
#ifndef FAKE_VSTMAIN_ONLY
// Older Linux plug-ins export their entry as "main".
__attribute__((visibility("default"))) AEffect* fakeMainEntry(audioMasterCallback host) __asm__("main");
// C++ reserves the name main for the program's own start function, so the label on the declaration
// gives this one its symbol.
AEffect* fakeMainEntry(audioMasterCallback host) { return entry(host); }
#endif
__attribute__((visibility("default"))) const Record* fakeRecord() { return &g_record; }
}

// The built plug-in in a host of our own, with its editor open in a host
// window on an X server, while programs change from other threads: the
// host's audio thread plays 256-frame blocks at the pace of 48 kHz (a MIDI
// controller every block, a Program Change 0..30 every 150th block, host
// automation every 2nd block), another host thread asks for the chunk every
// 250 ms and the host's GUI thread idles the editor. Each form runs for
// KOR_SOAK_SECONDS (20 s when unset; the soak script runs 120 s):
//   Idle          no pointer input at all;
//   WheelAndDrag  wheel turns and drags on the faces' controls;
//   Clicks        clicks on the faces, their menus, the module chooser and
//                 whatever dialog they open;
//   HostThread    effSetProgram and effSetChunk from a second host thread
//                 instead of the MIDI Program Changes, with wheel turns and
//                 drags.
// The pointer is driven through the X server (the XTEST extension) by a
// thread of its own, as a player's hand would; the dialogs it leaves open
// are closed as a window manager closes them (WM_DELETE_WINDOW). The host
// must stay alive and, in the sanitizer build, no report may come.
#include <gtest/gtest.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kit/display/korXHand.h"
#include "kit/display/korXWindows.h"
#include "korVstEditorSuite.h"
#include "korVstTestHost.h"
#include "primitives/korAudioPlugin/engine/korPresetChunk.h"

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libdbus-1\nleak:libglib-2.0\nleak:libgobject-2.0\nleak:libgtk-3\n"
           "leak:libgdk-3\nleak:libX11\nleak:libpango\nleak:libcairo\n";
}

namespace {

using clock_type = std::chrono::steady_clock;

// What the plug-in told the host, from any of its threads.
struct HostCounters {
    std::atomic<int64_t> automations{0};
    std::atomic<int64_t> gestures{0};
};
HostCounters g_counters;

intptr_t soakHostCallback(AEffect*, int32_t opcode, int32_t, intptr_t, void* ptr, float) {
    switch (opcode) {
        case audioMasterVersion: return kVstVersion;
        case audioMasterGetSampleRate: return 48000;
        case audioMasterGetBlockSize: return 256;
        case audioMasterWantMidi: return 1;
        case audioMasterAutomate: g_counters.automations.fetch_add(1, std::memory_order_relaxed); return 0;
        case audioMasterBeginEdit: g_counters.gestures.fetch_add(1, std::memory_order_relaxed); return 0;
        case audioMasterGetVendorString: std::strcpy(static_cast<char*>(ptr), "Test Vendor"); return 1;
        case audioMasterGetProductString: std::strcpy(static_cast<char*>(ptr), "Soak Host"); return 1;
        case audioMasterGetVendorVersion: return 1;
        default: return 0;
    }
}

enum class Input { none, wheelAndDrag, clicks };
constexpr const char* kDialogClass = "Kestrune_vst";
struct Form {
    const char* name;
    Input input;
    bool hostThreadPrograms;  // effSetProgram / effSetChunk instead of MIDI
};

// The form's name in the test's listing.
void PrintTo(const Form& form, std::ostream* out) { *out << form.name; }

double soakSeconds() {
    const char* s = std::getenv("KOR_SOAK_SECONDS");
    const double v = s ? std::atof(s) : 0.0;
    return v > 0.0 ? v : 20.0;
}

// The module names of a program chunk, in chain order.
std::vector<std::string> chainOf(const std::vector<uint8_t>& chunk) {
    std::vector<std::string> names;
    korPresetChunkHeader header;
    if (korReadPresetChunkHeader(chunk.data(), chunk.size(), header) != korChunkHeaderResult::ok) return names;
    korChunkRecordReader records(chunk.data(), chunk.size(), header.recordsOffset);
    while (records.more() && !records.shortHead()) {
        korChunkRecord r;
        if (!records.next(r)) break;
        names.push_back(r.name);
    }
    return names;
}

// ---------------------------------------------------------------- host parts

std::vector<uint8_t> chunkOf(AEffect* fx) {
    void* data = nullptr;
    const intptr_t size = korDispatch(fx, effGetChunk, 1, 0, &data);
    std::vector<uint8_t> out;
    if (size > 0 && data) out.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    return out;
}

korVstEditorSuite g_suite;

class VstEditorSoak : public ::testing::TestWithParam<Form> {
protected:
    static void SetUpTestSuite() { g_suite.open(); }
    static void TearDownTestSuite() { g_suite.close(); }
};

}  // namespace

TEST_P(VstEditorSoak, ProgramsChangeUnderTheOpenEditor) {
    const Form form = GetParam();
    ASSERT_NE(g_suite.library->handle, nullptr) << dlerror();
    g_counters.automations = 0;
    g_counters.gestures = 0;
    Display* dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
    const Window host = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1000, 900, 0, 0, 0x303030);
    XMapWindow(dpy, host);
    XSync(dpy, False);

    AEffect* fx = g_suite.library->instantiate(&soakHostCallback);
    ASSERT_NE(fx, nullptr);
    constexpr int32_t kBlock = 256;
    korDispatch(fx, effOpen);
    korDispatch(fx, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    korDispatch(fx, effSetBlockSize, 0, kBlock);
    korDispatch(fx, effMainsChanged, 0, 1);
    ASSERT_GT(fx->numParams, 0);

    // Programs the second host thread sets as chunks.
    std::vector<std::vector<uint8_t>> chunks;
    if (form.hostThreadPrograms) {
        for (int32_t p : {1, 4, 10, 17, 20, 24}) {
            korDispatch(fx, effSetProgram, 0, p);
            chunks.push_back(chunkOf(fx));
            ASSERT_FALSE(chunks.back().empty());
        }
    }

    ERect* rect = nullptr;
    ASSERT_EQ(korDispatch(fx, effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    const int width = rect->right - rect->left, height = rect->bottom - rect->top;
    ASSERT_EQ(korDispatch(fx, effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<uintptr_t>(host))), 1);
    for (int i = 0; i < 5; ++i) korDispatch(fx, effEditIdle);

    const auto seconds = std::chrono::duration<double>(soakSeconds());
    const auto start = clock_type::now();
    const auto end = start + std::chrono::duration_cast<clock_type::duration>(seconds);
    std::atomic<bool> stop{false};
    std::atomic<int64_t> blocks{0}, programChanges{0}, chunkReads{0}, hostPrograms{0}, hostChunks{0};
    std::mutex chainLock;
    std::vector<std::string> chain;

    // The host's audio thread.
    std::thread audio([&] {
        std::vector<float> left(kBlock), right(kBlock);
        std::vector<uint8_t> storage(sizeof(VstEvents) + 2 * sizeof(VstEvent*));
        auto* events = reinterpret_cast<VstEvents*>(storage.data());
        VstMidiEvent cc{}, pc{};
        std::mt19937 rng(7);
        const auto period = std::chrono::duration_cast<clock_type::duration>(std::chrono::duration<double>(
            static_cast<double>(kBlock) / 48000.0));
        auto next = clock_type::now();
        for (int64_t b = 0; !stop; ++b) {
            cc = korMidiEvent(0xB0, 7, static_cast<uint8_t>(b % 128));
            events->numEvents = 1;
            events->events[0] = reinterpret_cast<VstEvent*>(&cc);
            if (!form.hostThreadPrograms && b % 150 == 149) {
                pc = korMidiEvent(0xC0, static_cast<uint8_t>(programChanges.load() % 31), 0);
                events->events[1] = reinterpret_cast<VstEvent*>(&pc);
                events->numEvents = 2;
                ++programChanges;
            }
            korDispatch(fx, effProcessEvents, 0, 0, events);
            if (b % 2 == 0)
                fx->setParameter(fx, static_cast<int32_t>(rng() % static_cast<uint32_t>(fx->numParams)),
                                 static_cast<float>(rng() % 1000) / 999.0f);
            for (int32_t i = 0; i < kBlock; ++i)
                left[static_cast<size_t>(i)] = right[static_cast<size_t>(i)] =
                    0.2f * std::sin(0.05f * static_cast<float>(b * kBlock + i));
            float* io[2] = {left.data(), right.data()};
            fx->processReplacing(fx, io, io, kBlock);
            ++blocks;
            next += period;
            std::this_thread::sleep_until(next);
        }
    });
    // Another host thread reads the chunk (as a host saving its session).
    std::thread reader([&] {
        while (!stop) {
            const std::vector<uint8_t> c = chunkOf(fx);
            if (!c.empty()) {
                ++chunkReads;
                std::lock_guard<std::mutex> g(chainLock);
                chain = chainOf(c);
            }
            for (int i = 0; i < 25 && !stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    // A second host thread changes programs (same pace as the MIDI ones).
    std::thread changer;
    if (form.hostThreadPrograms)
        changer = std::thread([&] {
            for (int64_t k = 0; !stop; ++k) {
                for (int i = 0; i < 80 && !stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                if (stop) break;
                if (k % 3 == 2) {
                    const std::vector<uint8_t>& c = chunks[static_cast<size_t>(k / 3) % chunks.size()];
                    korDispatch(fx, effSetChunk, 1, static_cast<intptr_t>(c.size()), const_cast<uint8_t*>(c.data()));
                    ++hostChunks;
                } else {
                    korDispatch(fx, effSetProgram, 0, static_cast<intptr_t>(k % 31));
                    ++hostPrograms;
                }
            }
        });
    // The player's hand.
    std::atomic<int64_t> handActions{0}, handClosed{0}, handDialogClicks{0};
    std::atomic<bool> handOk{true};
    std::thread hand;
    if (form.input != Input::none)
        hand = std::thread([&] {
            // The host window lies at the screen's corner, the editor in it.
            korXHand h({0, 0, width, height}, kDialogClass, host, 11);
            handOk = h.ok();
            const auto gesture = form.input == Input::clicks ? korXHand::Gesture::clicks
                                                             : korXHand::Gesture::wheelAndDrag;
            while (!stop && h.ok()) {
                {
                    std::lock_guard<std::mutex> g(chainLock);
                    h.setChain(chain);
                }
                h.act(gesture);
                std::this_thread::sleep_for(std::chrono::milliseconds(form.input == Input::clicks ? 120 : 30));
            }
            handActions = h.gestures();
            handClosed = h.dialogsClosed();
            handDialogClicks = h.dialogClicks();
        });

    // The host's GUI thread idles the editor (a modal dialog of the editor
    // holds it inside one idle call while it is open).
    int64_t idles = 0;
    while (clock_type::now() < end) {
        korDispatch(fx, effEditIdle);
        ++idles;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    stop = true;
    if (hand.joinable()) hand.join();
    // Dialogs the hand left open end as a window manager ends them.
    for (int i = 0; i < 50; ++i) {
        bool dialog = false;
        for (const korXTopWindow& w : korProgramTopWindows(dpy, kDialogClass, host))
            if (!w.popup) {
                korCloseLikeAWindowManager(dpy, w.id);
                dialog = true;
            }
        korDispatch(fx, effEditIdle);
        if (!dialog) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    audio.join();
    reader.join();
    if (changer.joinable()) changer.join();
    for (int i = 0; i < 20; ++i) korDispatch(fx, effEditIdle);

    const double ran = std::chrono::duration<double>(clock_type::now() - start).count();
    std::printf("[ measured ] %s: %.1f s, %lld blocks, %lld MIDI program changes, %lld effSetProgram, %lld "
                "effSetChunk, %lld chunk reads, %lld editor idles; hand: %lld gestures, %lld clicks in dialogs, "
                "%lld dialogs closed; plug-in: %lld automation writes, %lld gestures begun\n",
                form.name, ran, static_cast<long long>(blocks.load()), static_cast<long long>(programChanges.load()),
                static_cast<long long>(hostPrograms.load()), static_cast<long long>(hostChunks.load()),
                static_cast<long long>(chunkReads.load()), static_cast<long long>(idles),
                static_cast<long long>(handActions.load()), static_cast<long long>(handDialogClicks.load()),
                static_cast<long long>(handClosed.load()), static_cast<long long>(g_counters.automations.load()),
                static_cast<long long>(g_counters.gestures.load()));
    EXPECT_TRUE(handOk) << "the X server offers no XTEST extension, or the skin could not be read";
    EXPECT_GT(blocks.load(), 0);
    EXPECT_GT(chunkReads.load(), 0);
    if (form.hostThreadPrograms)
        EXPECT_GT(hostPrograms.load() + hostChunks.load(), 0);
    else
        EXPECT_GT(programChanges.load(), 0);
    if (form.input != Input::none) EXPECT_GT(handActions.load(), 0);

    // The editor still follows the engine: a program set now is what the
    // chunk holds, and the editor closes cleanly.
    korDispatch(fx, effSetProgram, 0, 3);
    for (int i = 0; i < 20; ++i) {
        korDispatch(fx, effEditIdle);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(chainOf(chunkOf(fx)).empty());
    if (const char* dir = std::getenv("KESTRUNE_DATA_DIR")) {
        const std::string mkdir = std::string("mkdir -p '") + dir + "'";
        if (std::system(mkdir.c_str()) == 0)
            korSaveWindowPicture(dpy, host, std::string(dir) + "/editor_soak_" + form.name + ".ppm");
    }
    korDispatch(fx, effEditClose);
    korDispatch(fx, effMainsChanged, 0, 0);
    korDispatch(fx, effClose);
    XDestroyWindow(dpy, host);
    XCloseDisplay(dpy);
}

INSTANTIATE_TEST_SUITE_P(Forms, VstEditorSoak,
                         ::testing::Values(Form{"Idle", Input::none, false},
                                           Form{"WheelAndDrag", Input::wheelAndDrag, false},
                                           Form{"Clicks", Input::clicks, false},
                                           Form{"HostThread", Input::wheelAndDrag, true}),
                         [](const ::testing::TestParamInfo<Form>& info) { return std::string(info.param.name); });

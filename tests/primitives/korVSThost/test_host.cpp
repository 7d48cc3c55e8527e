// The host object and the host callback, on fake plug-ins loaded in this
// process.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "kit/korCapture.h"
#include "primitives/korVSThost/korVSThost.h"
#include "primitives/korVSThost/korVSTPluginList.h"
#include "primitives/sessionlog/korPaths.h"
#include "vsthostTestUtil.h"

namespace {
// Must match the Record in fakeplug.cpp field by field, because it is laid over that plug-in's
// memory by a cast.
struct FakeRecord {
    int32_t opens;
    int32_t closes;
    intptr_t versionInEntry;
    intptr_t timeInOpen;
};

// RTLD_NOLOAD gives a handle only if the library is already in the process, so looking at a record
// never loads a plug-in. The dlclose gives back just the reference taken here; the record stays
// readable as long as the library is mapped. Null means not loaded, or no such export.
const FakeRecord* recordOf(const std::string& fake) {
    void* h = dlopen(fakePlugin(fake).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!h) return nullptr;
    auto f = reinterpret_cast<const FakeRecord* (*)()>(dlsym(h, "fakeRecord"));
    dlclose(h);
    return f ? f() : nullptr;
}

TEST(VstHost, LoadsThroughEitherEntryAndNamesThePlugin) {
    // The expected names show the order of the sources: the product text first, the effect text if
    // that is empty, and the variant's own name if both are. The unterminated variant fills the
    // whole buffer with "x", and the name has to come out cut to its limit.
    struct Case {
        const char* fake;
        const char* name;
    } cases[] = {{"main_only", "Fake Product"},
                 {"vstmain_only", "Fake Product"},
                 {"no_product", "Fake Effect"},
                 {"no_names", "no_names"},
                 {"unterminated", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fake);
        korVSThost host;
        ASSERT_TRUE(host.loadPlugin(fakePlugin(c.fake)));
        EXPECT_TRUE(host.isLoaded());
        EXPECT_EQ(host.getUniqueId(), 0x466b506c);
        EXPECT_EQ(host.getName(), c.name);
        // HostCallback gets nothing but the effect, so this reserved field is its way back to the
        // host object.
        EXPECT_EQ(host.getEffect()->resvd1, reinterpret_cast<intptr_t>(&host));
        const FakeRecord* r = recordOf(c.fake);
        ASSERT_NE(r, nullptr);
        // The entry asked for the version without an effect; effOpen asked
        // for the time before the host was stored.
        EXPECT_EQ(r->versionInEntry, 2400);
        EXPECT_EQ(r->timeInOpen, 0);
        // The counters belong to the library and go on counting over several loads in one process,
        // so the close is checked as a difference and not as a total.
        const int32_t closes = r->closes;
        host.unloadPlugin();
        EXPECT_FALSE(host.isLoaded());
        EXPECT_EQ(host.getName(), "");
        EXPECT_EQ(r->closes, closes + 1);  // the library stays mapped
    }
}

TEST(VstHost, RefusesWhatItCannotHostAndUnloadsFirst) {
    korVSThost host;
    ASSERT_TRUE(host.loadPlugin(fakePlugin("main_only")));
    for (const char* bad : {"", "missing_file", "not_a_library", "null_effect", "bad_magic", "no_replacing"}) {
        SCOPED_TRACE(bad);
        // A good plug-in is loaded before each refusal, so isLoaded being false afterwards proves
        // that the failed load dropped the earlier one.
        ASSERT_TRUE(host.loadPlugin(fakePlugin("main_only")));
        // The empty entry stands for an empty path, not for a fake with an empty name.
        EXPECT_FALSE(host.loadPlugin(*bad ? fakePlugin(bad) : std::string()));
        EXPECT_FALSE(host.isLoaded());
        EXPECT_EQ(host.getUniqueId(), 0);
    }
    // The refused effect that had the magic was asked to free itself, but
    // never opened.
    const FakeRecord* r = recordOf("no_replacing");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->opens, 0);
    // These are totals, so they hold only while no other test in the same process loads this fake.
    EXPECT_EQ(r->closes, 1);
    // A record without the magic is not trusted to have a dispatcher, so it is not even asked to
    // close.
    EXPECT_EQ(recordOf("bad_magic")->closes, 0);
}

TEST(VstHost, MidiOnlyForAnExactYes) {
    korVSThost host;
    ASSERT_TRUE(host.loadPlugin(fakePlugin("main_only")));
    EXPECT_TRUE(host.acceptsMidi());
    ASSERT_TRUE(host.loadPlugin(fakePlugin("midi_two")));
    // This fake also answers the question, but not with 1, and any other answer counts as no.
    EXPECT_FALSE(host.acceptsMidi());
}

intptr_t call(AEffect* e, int32_t op, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr) {
    return HostCallback(e, op, index, value, ptr, 0.0f);
}

// The least that HostCallback needs: an effect with the right magic that points to a host, with no
// library behind it. The effect holds the address of its sibling member, so an object of this type
// must not be copied; the copy would still point to the first one's host.
struct HostedEffect {
    korVSThost host;
    AEffect effect{};
    HostedEffect() {
        effect.magic = kEffectMagic;
        effect.resvd1 = reinterpret_cast<intptr_t>(&host);
    }
};

TEST(VstHostCallback, AnswersTheTable) {
    HostedEffect h;
    AEffect* e = &h.effect;
    // Plug-ins ask for the version inside their entry function, before they have an effect to
    // pass, so null has to be answered.
    EXPECT_EQ(call(nullptr, audioMasterVersion), 2400);
    EXPECT_EQ(call(e, audioMasterVersion), 2400);
    EXPECT_EQ(call(e, audioMasterGetVendorVersion), 2);
    for (int32_t quiet : {audioMasterAutomate, audioMasterIdle, audioMasterWantMidi, audioMasterTempoAt,
                          audioMasterNeedIdle, audioMasterGetSampleRate, audioMasterGetCurrentProcessLevel})
        EXPECT_EQ(call(e, quiet), 0) << quiet;
    char text[256];
    // The filler shows that the host writes the closing zero itself; without it the comparison
    // would run on into the z's.
    std::memset(text, 'z', sizeof text);
    EXPECT_EQ(call(e, audioMasterGetProductString, 0, 0, text), 1);
    EXPECT_STREQ(text, "korVSThost");
    std::memset(text, 'z', sizeof text);
    EXPECT_EQ(call(e, audioMasterGetVendorString, 0, 0, text), 1);
    EXPECT_STREQ(text, "Kestrune");
    // Without a buffer the answer is 0 and nothing is written.
    EXPECT_EQ(call(e, audioMasterGetVendorString), 0);
    EXPECT_EQ(call(e, audioMasterGetProductString), 0);
    // A foreign record gets nothing, not even the version.
    AEffect foreign{};
    foreign.magic = 0x1234;
    EXPECT_EQ(call(&foreign, audioMasterVersion), 0);
}

TEST(VstHostCallback, CanDoKnowsFiveTextsExactly) {
    korLogCapture log;
    HostedEffect h;
    for (const char* yes : {"sendVstEvents", "sendVstMidiEvents", "supplyIdle", "sizeWindow",
                            "sendVstMidiEventFlagIsRealtime"})
        EXPECT_EQ(call(&h.effect, audioMasterCanDo, 0, 0, const_cast<char*>(yes)), 1) << yes;
    // Differences in case, a trailing space and a question meant for plug-ins all count as
    // unknown.
    for (const char* no : {"SizeWindow", "sendvstevents", "receiveVstMidiEvent", "", "sizeWindow "})
        EXPECT_EQ(call(&h.effect, audioMasterCanDo, 0, 0, const_cast<char*>(no)), 0) << no;
    EXPECT_EQ(call(&h.effect, audioMasterCanDo), 0);
    EXPECT_EQ(log.count(KOR_LOG_ERROR, "Plug-in sent NULL pointer as string"), 1);
    // The question is logged as the plug-in spelled it, even though the answer was no.
    EXPECT_EQ(log.count(KOR_LOG_STATUS, "VST plug-in ask if host can do: SizeWindow"), 1);
}

TEST(VstHostCallback, TimeRecordFollowsTheProcessedFrames) {
    HostedEffect h;
    // No rate yet: zeros, no flags (no division by a zero rate).
    auto* t = reinterpret_cast<VstTimeInfo*>(call(&h.effect, audioMasterGetTime));
    ASSERT_NE(t, nullptr);
    VstTimeInfo zero{};
    EXPECT_EQ(std::memcmp(t, &zero, sizeof zero), 0);
    h.host.setLastSampleRate(44100.0f);
    // 100 blocks of 441 frames make 44100 frames, exactly one second at this rate. At 120 beats a
    // minute that is 2 quarter notes, and 1.0e9 nanoseconds.
    for (int i = 0; i < 100; ++i) h.host.advanceSamplePosition(441);
    t = reinterpret_cast<VstTimeInfo*>(call(&h.effect, audioMasterGetTime, 0, 0xffff));
    EXPECT_EQ(t->samplePos, 44100.0);
    EXPECT_EQ(t->sampleRate, 44100.0);
    EXPECT_EQ(t->ppqPos, 2.0);
    EXPECT_EQ(t->nanoSeconds, 1.0e9);
    EXPECT_EQ(t->tempo, 120.0);
    EXPECT_EQ(t->timeSigNumerator, 4);
    EXPECT_EQ(t->timeSigDenominator, 4);
    EXPECT_EQ(t->flags, 0x2702);
    EXPECT_EQ(t->barStartPos + t->cycleStartPos + t->cycleEndPos, 0.0);
    EXPECT_EQ(t->smpteOffset + t->smpteFrameRate + t->samplesToNextClock, 0);
    // Without a host object there is no record.
    AEffect lone{};
    // The magic is right, so the record is accepted, but the reserved field is zero and leads to
    // no host.
    lone.magic = kEffectMagic;
    EXPECT_EQ(call(&lone, audioMasterGetTime), 0);
}

// Takes the place of an editor window: it keeps the last size asked for, counts the closes and
// agrees to any size.
class SizeRecorder : public korVSTEditorProxy {
public:
    void closeEditor() override { ++closes; }
    bool requestSize(int32_t w, int32_t h) override {
        width = w;
        height = h;
        return true;
    }
    int32_t width = 0, height = 0, closes = 0;
};

TEST(VstHostCallback, SizeWindowReachesTheEditor) {
    HostedEffect h;
    EXPECT_EQ(call(&h.effect, audioMasterSizeWindow, 972, 525), 0);  // no editor open
    SizeRecorder editor;
    h.host.setEditorWindow(&editor);
    EXPECT_EQ(call(&h.effect, audioMasterSizeWindow, 972, 525), 1);
    EXPECT_EQ(editor.width, 972);
    EXPECT_EQ(editor.height, 525);
    // This editor would agree to any size, so the 0 has to come from the host, which turns the
    // negative width away itself.
    EXPECT_EQ(call(&h.effect, audioMasterSizeWindow, -1, 525), 0);
    // Closing tells the editor and then forgets it. The host does not own the object, which lives
    // on this test's stack.
    h.host.closeGUI();
    EXPECT_EQ(editor.closes, 1);
    EXPECT_EQ(h.host.getEditorWindow(), nullptr);
}

TEST(VstHostCallback, UnhandledRequestsAreLoggedOnceAndNeverOnTheAudioThread) {
    korLogCapture log;
    HostedEffect h;
    EXPECT_EQ(call(&h.effect, 200), 0);
    // The second request gets the same answer but adds no second line, so a plug-in that keeps
    // asking cannot flood the log.
    EXPECT_EQ(call(&h.effect, 200), 0);
    EXPECT_EQ(log.count(KOR_LOG_VERBOSE, "HostCallback: Unhandled opcode = 200"), 1);
    std::thread audio([&] {
        // The mark has to be set inside the new thread, as it is this thread's calls that must
        // stay silent.
        korVSThostAudioThreadScope scope;
        // This is opcode 17. Its line is held back here and written later from another thread.
        EXPECT_EQ(call(&h.effect, audioMasterGetBlockSize), 0);
        // Answers do not change on the audio thread; only the log lines are left out.
        EXPECT_EQ(call(&h.effect, audioMasterCanDo, 0, 0, const_cast<char*>("sizeWindow")), 1);
        EXPECT_EQ(call(&h.effect, audioMasterCanDo), 0);
    });
    // Once the thread has ended, the log can be read without a race and the counts below are
    // final.
    audio.join();
    // Nothing was written from the audio thread ...
    EXPECT_EQ(log.countText("Unhandled opcode = 17"), 0);
    EXPECT_EQ(log.countText("host can do"), 0);
    EXPECT_EQ(log.countText("NULL pointer"), 0);
    // ... the next call from another thread writes the waiting line.
    EXPECT_EQ(call(&h.effect, audioMasterVersion), 2400);
    EXPECT_EQ(log.count(KOR_LOG_VERBOSE, "HostCallback: Unhandled opcode = 17"), 1);
    // The line that had to wait counts as the one for this opcode, so asking again adds nothing.
    EXPECT_EQ(call(&h.effect, audioMasterGetBlockSize), 0);
    EXPECT_EQ(log.countText("Unhandled opcode = 17"), 1);
}

TEST(VstHost, LoadsByIdThroughTheList) {
    korOwnDataFolder folder;
    korMessageCapture boxes;
    korLogCapture log;
    // The first part needs a missing list, so one left by an earlier test is removed.
    std::filesystem::remove(korDataPath("vst_plugins.ini"));
    korVSThost host;
    ASSERT_TRUE(host.loadPlugin(fakePlugin("main_only")));
    // Id 0 stands for no plug-in. It is turned away before anything is unloaded.
    EXPECT_FALSE(host.loadPlugin(0, "Zero", nullptr));
    EXPECT_TRUE(host.isLoaded());
    // No list: told, warned, nothing unloaded.
    EXPECT_FALSE(host.loadPlugin(0x1234, "My Reverb %s%n", nullptr));
    EXPECT_TRUE(host.isLoaded());
    ASSERT_EQ(boxes.count(), 1);
    // The %s%n in the name must appear as typed: the name is inserted as text and never used as a
    // format.
    EXPECT_EQ(boxes.boxes()[0].text,
              "The VST plug-in My Reverb %s%n could not be found on this system.\n"
              "Please use the scan function to find the plug-in.");
    // With a null window there is nothing to open the list dialog on, so a warning takes its
    // place.
    EXPECT_EQ(log.count(KOR_LOG_WARNING, "No GUI opened"), 1);

    korVSTPluginList list;
    list.entries() = {{"Fake", fakePlugin("vstmain_only"), 0x466b506c, true}};
    // Loading by id reads the list from its file, so the entry has to be written before the host
    // can find it.
    ASSERT_TRUE(list.writePluginList());
    host.unloadPlugin();
    EXPECT_TRUE(host.loadPlugin(0x466b506c, "Fake", nullptr));
    EXPECT_TRUE(host.isLoaded());
    EXPECT_EQ(boxes.count(), 1);
    // An id the list does not hold: told, and nothing is loaded afterwards.
    EXPECT_FALSE(host.loadPlugin(0x999, "Gone", nullptr));
    // Unlike the case without a list, the plug-in loaded just before is gone after this failure.
    EXPECT_FALSE(host.isLoaded());
    ASSERT_EQ(boxes.count(), 2);
    EXPECT_EQ(boxes.boxes()[1].text,
              "Could not find VST plug-in Gone\nEither it is not installed, or the correct search path is not "
              "specified.");
    std::filesystem::remove(korDataPath("vst_plugins.ini"));
}

// A program names its plug-in by id. Only an id the scan found in a healthy
// file loads; the scan's marks, ids it never saw and the ids of files whose
// probe crashed or hung load nothing into this process, and each is told
// once however often the module asks again.
TEST(VstHost, OnlyIdsTheScanFoundHealthyLoad) {
    korOwnDataFolder folder;
    korTempTree tree("healthy_ids");
    const std::string healthy = tree.addPlugin("plain", "healthy.so");
    const std::string crashing = tree.addPlugin("crash_open", "crashing.so");
    const std::string hanging = tree.addPlugin("hang_entry", "hanging.so");
    const std::string notPlugin = tree.addPlugin("not_a_library", "text.so");
    {
        korVSTPluginList scan;
        // The search is limited to the test's own folder, which holds one healthy file and three
        // that must not be loaded.
        scan.paths() = {tree.path()};
        ASSERT_TRUE(scan.scanForPlugins());
        korVSTPluginEntry e;
        ASSERT_TRUE(scan.findEntryByPath(crashing, e));
        // The scan survives a file that crashes or hangs and stores -1 for it in place of its id;
        // a file that is no library gets -2.
        ASSERT_EQ(e.uniqueId, -1);
        ASSERT_TRUE(scan.findEntryByPath(hanging, e));
        ASSERT_EQ(e.uniqueId, -1);
        ASSERT_TRUE(scan.findEntryByPath(notPlugin, e));
        ASSERT_EQ(e.uniqueId, -2);
    }
    // Asks whether a file is in this process without loading it, and gives back the reference that
    // a hit takes.
    auto mapped = [](const std::string& path) {
        void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (h) dlclose(h);
        return h != nullptr;
    };
    struct Case {
        const char* what;
        // The last two ids are the ones those plug-ins would report themselves. The list holds -1
        // in their place, so the search finds nothing.
        int32_t id;
        int32_t boxes;  // 0: a log line says it
    } cases[] = {
        {"no plug-in chosen", 0, 0},
        {"the scan's crash mark", -1, 1},
        {"the scan's not-a-plug-in mark", -2, 1},
        {"an id the list does not hold", 0x0badf00d, 1},
        {"the id of a plug-in whose probe crashed", 0x466b4372, 1},
        {"the id of a plug-in whose probe hung", 0x466b4867, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        korMessageCapture boxes;
        korLogCapture log;
        korVSThost host;
        // The same request is made three times on one host, while the counts below allow a single
        // message.
        for (int round = 0; round < 3; ++round) EXPECT_FALSE(host.loadPlugin(c.id, "Stored", nullptr));
        EXPECT_FALSE(host.isLoaded());
        EXPECT_EQ(boxes.count(), c.boxes);
        if (c.boxes == 0) EXPECT_EQ(log.count(KOR_LOG_STATUS, "No plug-in chosen"), 1);
        // A refused load alone could still have opened the library, so the mapping itself is
        // checked.
        for (const std::string& file : {crashing, hanging, notPlugin})
            EXPECT_FALSE(mapped(file)) << file << " was loaded into the process";
    }
    // The healthy one loads by its id.
    korVSThost host;
    EXPECT_TRUE(host.loadPlugin(0x466b506c, "Healthy", nullptr));
    // Also proves that the check can say yes, which gives the refusals above their weight.
    EXPECT_TRUE(mapped(healthy));
    host.unloadPlugin();
    std::filesystem::remove(korDataPath("vst_plugins.ini"));
}
}  // namespace

namespace {
// A list dialog stand-in: the player "scans" (writes a list) and picks.
std::string g_pick;
int32_t g_dialogRuns = 0;
// Keeps the address and not the value, so the test can tell that the dialog got the caller's own
// flag.
bool* g_autoScanSeen = nullptr;
// Writes the list on every run, even if nothing is picked, just as a player may scan and then
// close the dialog.
std::string pickingDialog(void*, bool* autoScan) {
    ++g_dialogRuns;
    g_autoScanSeen = autoScan;
    korVSTPluginList list;
    list.entries() = {{"Fake", fakePlugin("main_only"), 0x466b506c, true}};
    list.writePluginList();
    return g_pick;
}

TEST(VstHost, ManagePluginsLoadsWhatTheDialogChose) {
    korOwnDataFolder folder;
    std::filesystem::remove(korDataPath("vst_plugins.ini"));
    korMessageCapture boxes;
    korVSThost host;
    bool autoScan = true;
    // The host hands this pointer on to the dialog, so the flag must live as long as the host may
    // use it.
    host.setAutoScanFlag(&autoScan);
    // Without a GUI layer there is no dialog: nothing chosen, nothing changed.
    ASSERT_TRUE(host.loadPlugin(fakePlugin("vstmain_only")));
    EXPECT_EQ(host.managePlugins(nullptr), "");
    EXPECT_TRUE(host.isLoaded());

    korVSThostSetListDialog(&pickingDialog);
    g_pick.clear();
    EXPECT_EQ(host.managePlugins(reinterpret_cast<void*>(1)), "");
    EXPECT_TRUE(host.isLoaded());  // closed without a choice: kept
    EXPECT_EQ(g_autoScanSeen, &autoScan);
    g_pick = fakePlugin("no_product");
    EXPECT_EQ(host.managePlugins(reinterpret_cast<void*>(1)), g_pick);
    // The new name shows that the chosen file was loaded in place of the earlier plug-in.
    EXPECT_EQ(host.getName(), "Fake Effect");

    // By id with no list but an editor open: the dialog runs so the player
    // can scan, then the id is found in the new list.
    std::filesystem::remove(korDataPath("vst_plugins.ini"));
    g_dialogRuns = 0;
    // With no path picked, the load below can succeed only through the id in the list that the
    // dialog writes.
    g_pick.clear();
    EXPECT_TRUE(host.loadPlugin(0x466b506c, "Fake", reinterpret_cast<void*>(1)));
    EXPECT_EQ(g_dialogRuns, 1);
    // The name differs from the "Fake Effect" loaded before, so the plug-in really was exchanged.
    EXPECT_EQ(host.getName(), "Fake Product");
    EXPECT_EQ(boxes.count(), 1);  // the not-found box came first
    // The dialog is set for the whole process; left in place, it would also run in later tests.
    korVSThostSetListDialog(nullptr);
    std::filesystem::remove(korDataPath("vst_plugins.ini"));
}
}  // namespace

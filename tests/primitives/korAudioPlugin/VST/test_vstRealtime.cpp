// The plug-in's real-time path as a host drives it, through the effect's own
// dispatcher and process entries: the host's block size reaches the engine
// before processing, and on the host's audio thread (events before the first
// process call, a Program Change, automation with the session log on, blocks
// of 1 to 4096 frames, parameter reads while another thread holds the
// engine lock) nothing is allocated and no lock is waited for. (The
// same output at every block size is measured on the engine, with a 300 ms
// delay in the chain.)
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <random>
#include <thread>
#include <vector>

#include "korVstTestHost.h"
#include "kit/korAllocCounter.h"
#include "kit/korCapture.h"
#include "modules/frame/korModuleFrame.h"
#include "modules/reverb/korReverb3Module.h"
#include "primitives/kormmFileHandling/kormmFileHandling.h"
#include "primitives/korAudioPlugin/engine/korStockParameterTable.h"
#include "primitives/korAudioPlugin/VST/korVSTWrapper.h"
#include "primitives/korAudioPlugin/engine/korcGenericNative.h"
#include "primitives/sessionlog/korLog.h"
#include "primitives/sessionlog/korPBlog.h"
#include "primitives/sessionlog/korPaths.h"

namespace {

// One stream as a host's audio thread runs it: the events first (a
// controller and a Program Change, before the first process call), then for
// every block an automation write and the block. The allocations made on
// that thread.
int64_t korHostStream(AEffect* effect, int32_t block, const std::vector<float>& in, std::vector<float>& out,
                      int32_t from, int32_t to) {
    VstMidiEvent cc = korMidiEvent(0xB0, 7, 100), pc = korMidiEvent(0xC0, 3, 0);
    std::vector<uint8_t> storage(sizeof(VstEvents) + 2 * sizeof(VstEvent*));
    auto* events = reinterpret_cast<VstEvents*>(storage.data());
    events->numEvents = 2;
    events->events[0] = reinterpret_cast<VstEvent*>(&cc);
    events->events[1] = reinterpret_cast<VstEvent*>(&pc);
    std::vector<float> left(static_cast<size_t>(block)), right(static_cast<size_t>(block));
    int64_t allocations = -1;
    std::thread audio([&] {
        korAllocationCounter counter;
        effect->dispatcher(effect, effProcessEvents, 0, 0, events, 0.0f);
        for (int32_t at = from; at < to; at += block) {
            std::copy_n(&in[static_cast<size_t>(at)], block, left.begin());
            float* ins[2] = {left.data(), left.data()};
            float* outs[2] = {&out[static_cast<size_t>(at)], right.data()};
            effect->setParameter(effect, 0, 0.5f);
            effect->processReplacing(effect, ins, outs, block);
        }
        allocations = counter.count();
    });
    audio.join();
    return allocations;
}

constexpr int32_t kTotal = 16384;

std::vector<float> korHostInput() {
    std::vector<float> in(kTotal);
    for (int32_t i = 0; i < kTotal; ++i) in[static_cast<size_t>(i)] = 0.25f * std::sin(0.01f * static_cast<float>(i));
    return in;
}

void korStartEffect(AEffect* effect, int32_t block) {
    korDispatch(effect, effOpen);
    korDispatch(effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    korDispatch(effect, effSetBlockSize, 0, block);
    korDispatch(effect, effMainsChanged, 0, 1);
}

}  // namespace

// The effect object in this process: the engine's own counters tell the
// lock waits too; the session log is on.
TEST(VstRealtime, TheHostsAudioThreadAllocatesAndWaitsForNothing) {
    if (!korAllocationCountingWorks()) GTEST_SKIP() << "allocation counting unavailable";
    korLogStartSession("VstRealtime", korDataFolder() + "/Session.htm");
    korLogSetVerbose(true);
    const std::vector<float> in = korHostInput();
    for (int32_t block : {1, 64, 512, 4096}) {
        auto* fx = new korVSTWrapper(&korTestHost::callback);  // effClose deletes it
        AEffect* effect = fx->getAeffect();
        auto* engine = fx->getFloatEngine(0);
        ASSERT_NE(engine, nullptr);
        std::vector<float> out(kTotal);
        korStartEffect(effect, block);
        const int64_t firstStream = korHostStream(effect, block, in, out, 0, kTotal / 2);
        EXPECT_EQ(firstStream, 0) << "block " << block << ", first stream";
        engine->waitForProgramChanges();
        // Suspend and resume: the first events after the resume come
        // before the first process call again.
        korDispatch(effect, effMainsChanged, 0, 0);
        korDispatch(effect, effMainsChanged, 0, 1);
        const int64_t allocations = korHostStream(effect, block, in, out, kTotal / 2, kTotal);
        EXPECT_EQ(allocations, 0) << "block " << block << ", after the resume";
        engine->waitForProgramChanges();
        EXPECT_EQ(engine->getAudioLockWaits(), 0) << "block " << block;
        std::printf("[ measured ] block %d: %lld + %lld allocations (first stream, after the resume), %lld lock "
                    "waits on the audio thread\n",
                    block, static_cast<long long>(firstStream), static_cast<long long>(allocations),
                    static_cast<long long>(engine->getAudioLockWaits()));
        engine->flushAudioThreadLog();
        korDispatch(effect, effMainsChanged, 0, 0);
        korDispatch(effect, effClose);
    }
    korLogSetVerbose(false);
    korLogStopSession();
    korLogCloseSession();
}

// A host that reads a parameter on its audio thread (the thread of its
// process calls) while the editor holds the engine lock for 50 ms or more
// gets the value it set last at once; with the session log on, the read's
// log line is queued, not written there.
TEST(VstRealtime, ParameterReadsOnTheAudioThreadDoNotWaitForTheEngineLock) {
    if (!korAllocationCountingWorks()) GTEST_SKIP() << "allocation counting unavailable";
    korLogStartSession("VstRealtime", korDataFolder() + "/Session.htm");
    korLogSetVerbose(true);
    auto* fx = new korVSTWrapper(&korTestHost::callback);  // effClose deletes it
    AEffect* effect = fx->getAeffect();
    auto* engine = fx->getFloatEngine(0);
    ASSERT_NE(engine, nullptr);
    korStartEffect(effect, 64);
    ASSERT_GT(effect->numParams, 8);
    effect->setParameter(effect, 8, 0.375f);
    const float set = effect->getParameter(effect, 8);
    ASSERT_NEAR(set, 0.375f, 0.01f) << "the engine takes host automation";

    std::vector<float> left(64, 0.1f), right(64, 0.1f);
    std::promise<void> started, held;
    std::atomic<bool> done{false}, released{false};
    float read = -1.0f;
    int64_t allocations = -1;
    bool beforeRelease = false;
    std::thread audio([&] {
        float* io[2] = {left.data(), right.data()};
        effect->processReplacing(effect, io, io, 64);  // the host's audio thread from now on
        started.set_value();
        held.get_future().wait();
        korAllocationCounter counter;
        read = effect->getParameter(effect, 8);
        allocations = counter.count();
        beforeRelease = !released;
        done = true;
    });
    started.get_future().wait();
    {
        korCriticalSectionLocker lock(engine->getLock());
        held.set_value();
        const auto start = std::chrono::steady_clock::now();
        auto since = [&] { return std::chrono::steady_clock::now() - start; };
        while ((since() < std::chrono::milliseconds(50) || !done) && since() < std::chrono::seconds(5))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        released = true;
    }
    audio.join();
    EXPECT_TRUE(beforeRelease) << "the read waited for the lock";
    EXPECT_EQ(read, set);
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(engine->getAudioLockWaits(), 0);
    engine->flushAudioThreadLog();
    korDispatch(effect, effMainsChanged, 0, 0);
    korDispatch(effect, effClose);
    korLogSetVerbose(false);
    korLogStopSession();
    korLogCloseSession();
}

// The built library, loaded as a host loads it.
TEST(VstRealtime, TheBuiltLibraryAllocatesNothingOnTheHostsAudioThread) {
    if (!korAllocationCountingWorks()) GTEST_SKIP() << "allocation counting unavailable";
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "allocations inside a loaded library are counted under AddressSanitizer only";
#endif
    korTestPluginLibrary lib(KOR_VST_PLUGIN_FILE);
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    const std::vector<float> in = korHostInput();
    for (int32_t block : {1, 64, 512, 4096}) {
        AEffect* effect = lib.instantiate();
        ASSERT_NE(effect, nullptr);
        std::vector<float> out(kTotal);
        korStartEffect(effect, block);
        EXPECT_EQ(korHostStream(effect, block, in, out, 0, kTotal / 2), 0) << "block " << block;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        korDispatch(effect, effMainsChanged, 0, 0);
        korDispatch(effect, effMainsChanged, 0, 1);
        EXPECT_EQ(korHostStream(effect, block, in, out, kTotal / 2, kTotal), 0) << "block " << block << ", resumed";
        korDispatch(effect, effMainsChanged, 0, 0);
        korDispatch(effect, effClose);
    }
}

// Every module of the catalogue in the plug-in's chain, every control of
// theirs that a MIDI binding can move learned on a controller of its own,
// and 1024 controller messages on the host's audio thread, between blocks:
// nothing is allocated there (what a binding cannot do on the audio thread,
// such as a file load, goes to the module worker).
TEST(VstRealtime, ALearnedMapOfEveryModulesControlsAllocatesNothingOver1024Controllers) {
    if (!korAllocationCountingWorks()) GTEST_SKIP() << "allocation counting unavailable";
    auto* fx = new korVSTWrapper(&korTestHost::callback);  // effClose deletes it
    AEffect* effect = fx->getAeffect();
    auto* engine = fx->getFloatEngine(0);
    ASSERT_NE(engine, nullptr);
    constexpr int32_t kBlock = 256;
    korStartEffect(effect, kBlock);
    engine->resetPreset();
    std::vector<MODULE_CORE_INFO> catalogue = *engine->getModuleCoreList();
    for (const MODULE_CORE_INFO& r : catalogue)
        if (!r.name.empty()) engine->insertModuleLast(engine->findModuleCore(r.name.c_str()));
    ASSERT_GT(engine->getModuleCount(), 80);
    int32_t learned = 0;
    for (int32_t mi = 0; mi < engine->getModuleCount(); ++mi) {
        auto* info = dynamic_cast<korModuleFrameInfo*>(engine->getModules()[static_cast<size_t>(mi)]);
        if (!info) continue;
        for (int32_t k = 0; k < info->frameControlCount(); ++k) {
            const int32_t id = info->frameControl(k).id;
            bool described = false;
            for (const korStockParameterRow& row : korStockParameterRows()) described |= row.controlId == id;
            if (!described) continue;
            engine->makeParameterMappable(mi, id, 0xB0 | ((learned / 128) % 16), learned % 128);
            ++learned;
        }
    }
    ASSERT_GT(learned, 300);
    korDispatch(effect, effMainsChanged, 0, 0);
    korDispatch(effect, effMainsChanged, 0, 1);

    constexpr int32_t kPerBlock = 8;
    std::vector<VstMidiEvent> cc(kPerBlock);
    std::vector<uint8_t> storage(sizeof(VstEvents) + kPerBlock * sizeof(VstEvent*));
    auto* events = reinterpret_cast<VstEvents*>(storage.data());
    events->numEvents = kPerBlock;
    for (int32_t e = 0; e < kPerBlock; ++e) events->events[e] = reinterpret_cast<VstEvent*>(&cc[static_cast<size_t>(e)]);
    std::vector<float> left(kBlock), right(kBlock);
    std::mt19937 rng(5);
    int64_t allocations = -1;
    int32_t sent = 0;
    std::thread audio([&] {
        korAllocationCounter counter;
        for (int32_t block = 0; sent < 1024; ++block) {
            for (int32_t e = 0; e < kPerBlock; ++e, ++sent) {
                const int32_t n = static_cast<int32_t>(rng() % static_cast<uint32_t>(learned));
                cc[static_cast<size_t>(e)] = korMidiEvent(static_cast<uint8_t>(0xB0 | ((n / 128) % 16)),
                                                     static_cast<uint8_t>(n % 128), static_cast<uint8_t>(rng() % 128));
            }
            effect->dispatcher(effect, effProcessEvents, 0, 0, events, 0.0f);
            for (int32_t i = 0; i < kBlock; ++i)
                left[static_cast<size_t>(i)] = right[static_cast<size_t>(i)] =
                    0.2f * std::sin(0.03f * static_cast<float>(block * kBlock + i));
            float* ins[2] = {left.data(), right.data()};
            effect->processReplacing(effect, ins, ins, kBlock);
        }
        allocations = counter.count();
    });
    audio.join();
    korDeferredJob::waitIdle();
    EXPECT_EQ(sent, 1024);
    EXPECT_EQ(allocations, 0) << learned << " controls learned";
    EXPECT_EQ(engine->getChainExceptions(), 0);
    std::printf("[ measured ] %d controls of %d modules learned: %lld allocations over %d controller messages\n",
                learned, engine->getModuleCount(), static_cast<long long>(allocations), sent);
    korDispatch(effect, effMainsChanged, 0, 0);
    korDispatch(effect, effClose);
}

// An installation folder and a data folder of the test's own (keys, cabinet
// impulses, speaker models and the default room copied from the build's,
// one pair per process), so that a case can put things in the reverbs
// folder and among the data folder's speaker models that no other test
// sees. The build's folders come back at the end.
class OwnFolders {
public:
    OwnFolders() {
        namespace fs = std::filesystem;
        korGetInstallDir("Kestrune", "Kestrune");
        korJoinInstallPath("");
        const fs::path built = korAssetPath("");
        root = fs::absolute(korDataPath("own-" + std::to_string(::getpid())));
        std::error_code ec;
        fs::remove_all(root, ec);
        fs::create_directories(root / "install" / "reverbs");
        fs::create_directories(root / "data" / "speakers");
        for (const char* sub : {"keys", "impulses", "speakers"})
            fs::copy(built / sub, root / "install" / sub, fs::copy_options::recursive, ec);
        fs::copy_file(built / "reverbs" / "Default.ewav", root / "install" / "reverbs" / "Default.ewav", ec);
        for (const char* name : {"KESTRUNE_INSTALL_DIR", "KESTRUNE_DATA_DIR"}) {
            const char* v = std::getenv(name);
            previous.emplace_back(name, v ? v : "");
        }
        use((root / "install").string(), (root / "data").string());
    }
    ~OwnFolders() {
        use(previous[0].second, previous[1].second);
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    static void use(const std::string& install, const std::string& data) {
        ::setenv("KESTRUNE_INSTALL_DIR", install.c_str(), 1);
        ::setenv("KESTRUNE_DATA_DIR", data.c_str(), 1);
        korGetInstallDir("Kestrune", "Kestrune");
        korJoinInstallPath("");
    }
    std::filesystem::path root;
    std::vector<std::pair<std::string, std::string>> previous;
};

// The chunk of a program made in an instance of its own: build fills the
// emptied chain of its 32-bit engine. Empty when no chunk came.
template <typename Build>
std::vector<uint8_t> korProgramMadeBy(Build build) {
    auto* fx = new korVSTWrapper(&korTestHost::callback);  // effClose deletes it
    AEffect* effect = fx->getAeffect();
    korStartEffect(effect, 256);
    auto* engine = fx->getFloatEngine(0);
    engine->resetPreset();
    build(*engine);
    void* data = nullptr;
    const intptr_t size = korDispatch(effect, effGetChunk, 1, 0, &data);
    std::vector<uint8_t> program;
    if (size > 0) program.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    korDispatch(effect, effMainsChanged, 0, 0);
    korDispatch(effect, effClose);
    return program;
}

// A program whose convolver impulse, speaker_01's speaker model or
// reverb_3's room is something that is not a file to read (a FIFO without
// a writer, a folder, a device that never ends, a 100 MB file of zeros),
// restored through setChunk while the host's audio thread runs: setChunk and
// getChunk return within 100 ms (300 ms under AddressSanitizer), the audio
// keeps flowing, and one message names the file and the cause (a missing
// file too). The speaker model is found in the data folder's place of
// speaker_01's model; a room may only be reached inside the reverbs folder,
// so a link to the device there is refused for leading out of it.
TEST(VstRealtime, HostileFilesNeitherHoldTheChunkCallsNorTheAudio) {
    namespace fs = std::filesystem;
    OwnFolders own;
    const fs::path dir = own.root / "hostile";
    fs::create_directories(dir);
    const fs::path model = own.root / "data" / "speakers" / "model_4.eq8";  // speaker_01's own model
    const fs::path room = own.root / "install" / "reverbs" / "Hostile.ewav";
    enum class Kind { Missing, Fifo, Folder, Device, Big };
    // Puts a thing of the kind at path ("/dev/zero" itself is named as it is).
    auto make = [](Kind kind, const fs::path& path) {
        if (path == "/dev/zero") return true;
        std::error_code ec;
        fs::remove_all(path, ec);
        switch (kind) {
            case Kind::Missing: return true;
            case Kind::Fifo: return ::mkfifo(path.c_str(), 0600) == 0;
            case Kind::Folder: return fs::create_directories(path);
            case Kind::Device: return ::symlink("/dev/zero", path.c_str()) == 0;
            case Kind::Big: {
                std::FILE* f = std::fopen(path.c_str(), "wb");
                if (!f) return false;
                const bool ok = ::ftruncate(fileno(f), 100LL << 20) == 0;
                std::fclose(f);
                return ok;
            }
        }
        return false;
    };
    struct Case {
        const char* module;
        Kind kind;
        fs::path path;
        const char* cause;
    };
    const Case cases[] = {
        {"convolver", Kind::Missing, dir / "missing.wav", "does not seem to exist"},
        {"convolver", Kind::Fifo, dir / "fifo.wav", "is not a regular file"},
        {"convolver", Kind::Folder, dir / "folder.wav", "really a directory"},
        {"convolver", Kind::Device, "/dev/zero", "is not a regular file"},
        {"convolver", Kind::Big, dir / "big.wav", "unsupported format"},
        {"speaker_01", Kind::Fifo, model, "is not a regular file"},
        {"speaker_01", Kind::Folder, model, "really a directory"},
        {"speaker_01", Kind::Device, model, "is not a regular file"},
        {"speaker_01", Kind::Big, model, "unsupported format"},
        {"reverb_3", Kind::Missing, room, "It does not seem to exist"},
        {"reverb_3", Kind::Fifo, room, "It is not a regular file"},
        {"reverb_3", Kind::Folder, room, "It is really a directory"},
        {"reverb_3", Kind::Device, room, "outside the reverbs folder"},
        {"reverb_3", Kind::Big, room, "unsupported format"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.module) + " " + c.path.string());
        std::vector<uint8_t> program = korProgramMadeBy([&](auto& engine) {
            engine.insertModuleLast(engine.findModuleCore(c.module));
            Ux_miscCoreAccess* module = engine.getModules()[0];
            if (std::string(c.module) == "convolver") {
                module->setParameterBool(118, false);  // a full path, as the player picks one
                module->setParameterText(116, c.path.string());
            } else if (std::string(c.module) == "reverb_3") {
                module->setParameterText(116, c.path.filename().string());  // in the reverbs folder
            }
        });
        ASSERT_FALSE(program.empty());
        auto* fx = new korVSTWrapper(&korTestHost::callback);
        AEffect* effect = fx->getAeffect();
        korStartEffect(effect, 256);
        std::atomic<bool> stop{false};
        std::atomic<int64_t> blocks{0};
        std::thread audio([&] {
            std::vector<float> l(256, 0.1f), r(256, 0.1f);
            while (!stop) {
                float* io[2] = {l.data(), r.data()};
                effect->processReplacing(effect, io, io, 256);
                ++blocks;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        while (blocks < 5) std::this_thread::yield();
        ASSERT_TRUE(make(c.kind, c.path));
        korLogCapture log;
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(korDispatch(effect, effSetChunk, 1, static_cast<intptr_t>(program.size()), program.data()), 0);
        const auto t1 = std::chrono::steady_clock::now();
        void* data = nullptr;
        EXPECT_GT(korDispatch(effect, effGetChunk, 1, 0, &data), 0);
        const auto t2 = std::chrono::steady_clock::now();
        const int64_t before = blocks;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (blocks < before + 20 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        EXPECT_GE(blocks - before, 20) << "the audio keeps flowing";
        stop = true;
        audio.join();
        using ms = std::chrono::milliseconds;
        // getChunk waits for the restore to finish building the new chain
        // (about 2 ms optimised; 13-47 ms under AddressSanitizer, over 100 ms when
        // that build also shares the machine with other tests); a file that
        // held it would hold it for good.
#if defined(__SANITIZE_ADDRESS__)
        constexpr int64_t kLimitMs = 300;
#else
        constexpr int64_t kLimitMs = 100;
#endif
        EXPECT_LT(std::chrono::duration_cast<ms>(t1 - t0).count(), kLimitMs) << "setChunk";
        EXPECT_LT(std::chrono::duration_cast<ms>(t2 - t1).count(), kLimitMs) << "getChunk";
        auto* engine = fx->getFloatEngine(0);
        ASSERT_EQ(engine->getModuleCount(), 1);
        EXPECT_STREQ(engine->getModules()[0]->getName(), c.module);
        int32_t messages = 0;
        for (const auto& line : log.lines())
            messages += line.text.find(c.cause) != std::string::npos &&
                        line.text.find(c.path.filename().string()) != std::string::npos;
        std::string all;
        for (const auto& line : log.lines()) all += line.text + "\n";
        EXPECT_EQ(messages, 1) << "one message names the cause:\n" << all;
        korDispatch(effect, effMainsChanged, 0, 0);
        korDispatch(effect, effClose);
        if (c.path != "/dev/zero") fs::remove_all(c.path);
    }
}

// A program whose files take long to read and prepare (three rooms of about
// ten seconds, four megabytes each) restored through setChunk while the
// host's audio thread runs and another thread asks for the chunk over and
// over, then the same rooms as the player inserts modules whose default room
// is that long: the files are read before the engine lock is taken, so
// every getChunk and every block returns at once while the load is still
// busy, and afterwards every room plays.
TEST(VstRealtime, SlowFilesOfAProgramOrANewModuleHoldNeitherTheChunkCallsNorTheAudio) {
    namespace fs = std::filesystem;
    OwnFolders own;
    constexpr int32_t kFrames = 500000, kRooms = 3;
    const fs::path reverbs = own.root / "install" / "reverbs";
    {
        std::vector<float> room(2 * static_cast<size_t>(kFrames));
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
        for (int32_t i = 0; i < kFrames; ++i)
            for (int c = 0; c < 2; ++c)
                room[2 * static_cast<size_t>(i) + static_cast<size_t>(c)] =
                    noise(rng) * 0.5f * std::exp(-2.0f * static_cast<float>(i) / kFrames);
        kormmFileHandling file((reverbs / "Long.ewav").string(), KORMM_KIND_RIFF, true);
        ASSERT_TRUE(file.isOpen() && file.writeFloatWave(room.data(), kFrames, 2, 48000));
    }
    std::vector<uint8_t> program = korProgramMadeBy([&](auto& engine) {
        for (int32_t k = 0; k < kRooms; ++k) {
            engine.insertModuleLast(engine.findModuleCore("reverb_3"));
            engine.getModules()[static_cast<size_t>(k)]->setParameterText(116, "Long.ewav");
        }
    });
    ASSERT_FALSE(program.empty());
    auto* fx = new korVSTWrapper(&korTestHost::callback);
    AEffect* effect = fx->getAeffect();
    korStartEffect(effect, 256);
    auto* engine = fx->getFloatEngine(0);
    using clock = std::chrono::steady_clock;
    using ms = std::chrono::duration<double, std::milli>;
    std::atomic<bool> stop{false}, busy{false};
    std::atomic<int64_t> blocks{0}, blocksWhileBusy{0};
    std::atomic<double> longestBlock{0.0};
    std::thread audio([&] {
        std::vector<float> l(256, 0.1f), r(256, 0.1f);
        while (!stop) {
            float* io[2] = {l.data(), r.data()};
            const auto t = clock::now();
            effect->processReplacing(effect, io, io, 256);
            if (busy) {
                longestBlock = std::max(longestBlock.load(), ms(clock::now() - t).count());
                ++blocksWhileBusy;
            }
            ++blocks;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    while (blocks < 5) std::this_thread::yield();
    // Runs the load on a host thread of its own and asks for the chunk
    // meanwhile, every call begun while the load runs timed.
    auto whileLoading = [&](const char* what, const std::function<void()>& load) {
        SCOPED_TRACE(what);
        std::atomic<bool> done{false};
        double took = 0.0;
        blocksWhileBusy = 0;
        longestBlock = 0.0;
        busy = true;
        std::thread host([&] {
            const auto t = clock::now();
            load();
            took = ms(clock::now() - t).count();
            done = true;
        });
        int32_t reads = 0;
        double longestRead = 0.0;
        while (!done) {
            const auto t = clock::now();
            void* data = nullptr;
            EXPECT_GT(korDispatch(effect, effGetChunk, 1, 0, &data), 0);
            longestRead = std::max(longestRead, ms(clock::now() - t).count());
            ++reads;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        host.join();
        busy = false;
        std::printf("[ measured ] %s: %.0f ms; meanwhile %d getChunk calls (longest %.1f ms) and %lld blocks "
                    "(longest %.1f ms)\n",
                    what, took, reads, longestRead, static_cast<long long>(blocksWhileBusy.load()), longestBlock.load());
        ASSERT_GT(took, 300.0) << "the files were read too quickly to show anything";
        EXPECT_GE(reads, 10);
        // Held by the load, a call would last about as long as the load.
        EXPECT_LT(longestRead, took / 4) << "getChunk waited for the load";
        EXPECT_GE(blocksWhileBusy.load(), static_cast<int64_t>(took / 20.0)) << "the audio waited for the load";
        EXPECT_LT(longestBlock.load(), took / 4);
    };
    auto everyRoomPlays = [&] {
        ASSERT_EQ(engine->getModuleCount(), kRooms);
        for (int32_t k = 0; k < kRooms; ++k) {
            auto* room = dynamic_cast<reverb_3<float, 0>*>(engine->getModules()[static_cast<size_t>(k)]);
            ASSERT_NE(room, nullptr);
            auto* conv = dynamic_cast<const korcFFTConvolver<float, 0, 9, 512>*>(room->impulseConvolver());
            ASSERT_NE(conv, nullptr);
            EXPECT_TRUE(conv->hasImpulse()) << "room " << k;
            EXPECT_NE(engine->getModuleSerial(room), KOR_NO_MODULE_SERIAL) << "room " << k << " is named for the editor";
        }
    };
    whileLoading("setChunk", [&] {
        korDispatch(effect, effSetChunk, 1, static_cast<intptr_t>(program.size()), program.data());
    });
    everyRoomPlays();
    engine->resetPreset();
    fs::copy_file(reverbs / "Long.ewav", reverbs / "Default.ewav", fs::copy_options::overwrite_existing);
    whileLoading("inserting three modules", [&] {
        for (int32_t k = 0; k < kRooms; ++k) engine->insertModuleLast(engine->findModuleCore("reverb_3"));
    });
    everyRoomPlays();
    stop = true;
    audio.join();
    korDispatch(effect, effMainsChanged, 0, 0);
    korDispatch(effect, effClose);
}

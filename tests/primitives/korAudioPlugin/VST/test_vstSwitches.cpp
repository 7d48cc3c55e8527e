// The effect object in this process with the real catalogue, as a player
// meets it: each module's power switch (the face's button and the switch
// a host or a MIDI binding moves) in a running chain under a sine moves
// the module's output to its input and back without a click and without
// silencing the chain, at every block size a host plays, in both engines,
// pressed once or twice in quick succession; a delay whose direct sound is
// off lets its echo out however long the input was quiet before the note,
// while a chain fed silence longer than its tails still rests; and a
// program whose rooms and springs are missing says so once per missing file
// each time it is loaded.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/korCapture.h"
#include "kit/korCatalogueNames.h"
#include "kit/korSanitizedRun.h"
#include "korVstSignalChecks.h"
#include "korVstTestHost.h"
#include "modules/delay/korMultiTapDelay.h"
#include "primitives/korAudioPlugin/VST/korVSTWrapper.h"
#include "primitives/korAudioPlugin/core/korModuleDefs.h"
#include "primitives/korAudioPlugin/engine/korModuleRegistry.h"
#include "primitives/korAudioPlugin/engine/korcGenericNative.h"
#include "primitives/sessionlog/korPaths.h"

namespace {

constexpr float kRate = 48000.0f;
constexpr int32_t kBlock = 256;

// An effect object started as a host starts it (it deletes itself on close),
// taking blocks of up to `maxBlock` frames.
struct Effect {
    korVSTWrapper* fx = new korVSTWrapper(&korTestHost::callback);
    AEffect* effect = fx->getAeffect();
    korcGenericNative<float, 0>* engine = fx->getFloatEngine(0);
    // The engine the options file chose (the 32-bit one when it names none).
    Ux_miscNativeAccess* current = fx->getCurrentEngine();
    explicit Effect(int32_t maxBlock = kBlock) {
        korDispatch(effect, effOpen);
        korDispatch(effect, effSetSampleRate, 0, 0, nullptr, kRate);
        korDispatch(effect, effSetBlockSize, 0, maxBlock);
        korDispatch(effect, effMainsChanged, 0, 1);
    }
    ~Effect() {
        korDispatch(effect, effMainsChanged, 0, 0);
        korDispatch(effect, effClose);
    }
    // Plays `frames` of x(k) (k counted on over calls) on both inputs in
    // blocks of `block` and appends the left output (and the right one to
    // `right` when given).
    template <typename Signal>
    void play(Signal x, int64_t frames, std::vector<float>& out, int32_t block = kBlock,
              std::vector<float>* right = nullptr) {
        std::vector<float> l(static_cast<size_t>(block)), r(l.size()), ol(l.size()), orr(l.size());
        float* in[2] = {l.data(), r.data()};
        float* o[2] = {ol.data(), orr.data()};
        for (int64_t done = 0; done < frames; done += block) {
            for (int32_t i = 0; i < block; ++i, ++at) l[i] = r[i] = x(at);
            effect->processReplacing(effect, in, o, block);
            out.insert(out.end(), ol.begin(), ol.end());
            if (right) right->insert(right->end(), orr.begin(), orr.end());
        }
    }
    int64_t at = 0;
};

// A data folder of the process's own whose options file asks for the 64-bit
// engine or the 32-bit one; the folder before comes back at the end.
class EngineChoice {
public:
    explicit EngineChoice(bool doublePrecision) {
        namespace fs = std::filesystem;
        const char* v = std::getenv("KESTRUNE_DATA_DIR");
        m_had = v != nullptr;
        m_previous = v ? v : "";
        m_root = fs::temp_directory_path() / ("kor-switches-" + std::to_string(::getpid()));
        std::error_code ec;
        fs::create_directories(m_root, ec);
        if (FILE* f = std::fopen((m_root / "options.ini").c_str(), "wb")) {
            std::fprintf(f, "[options]\r\nqualitymode = %s\r\n", doublePrecision ? "yes" : "no");
            std::fclose(f);
        }
        ::setenv("KESTRUNE_DATA_DIR", m_root.c_str(), 1);
        korJoinInstallPath("");
    }
    ~EngineChoice() {
        if (m_had)
            ::setenv("KESTRUNE_DATA_DIR", m_previous.c_str(), 1);
        else
            ::unsetenv("KESTRUNE_DATA_DIR");
        korJoinInstallPath("");
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }

private:
    std::filesystem::path m_root;
    std::string m_previous;
    bool m_had = false;
};

// The longest run of exact zeros in [from, to) of x.
size_t longestZeroRun(const std::vector<float>& x, size_t from, size_t to) {
    size_t longest = 0, run = 0;
    for (size_t i = from; i < std::min(to, x.size()); ++i) {
        run = x[i] == 0.0f ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// The presses of the switch table, in the order played: each group starts
// in the state the one before left (on at first), its presses toggling the
// switch at the given times after its start (taking effect at the first
// block boundary from then on), and plays for the given time after it.
struct SwitchPresses {
    const char* name;
    std::vector<double> ms;
    double seconds;
};
const std::vector<SwitchPresses>& switchPresses() {
    static const std::vector<SwitchPresses> k = {
        {"off", {0.0}, 0.15},
        {"on, off 1 ms later", {0.0, 1.0}, 0.15},
        {"on, off 2.7 ms later", {0.0, 2.7}, 0.15},
        {"on, off 10.7 ms later", {0.0, 10.7}, 0.15},
        {"on", {0.0}, 0.15},
        {"off, on 1 ms later", {0.0, 1.0}, 0.3},
        {"off, on 2.7 ms later", {0.0, 2.7}, 0.3},
        {"off, on 10.7 ms later", {0.0, 10.7}, 0.3},
    };
    return k;
}

struct SwitchFigures {
    int32_t cases = 0;
    int32_t clicks = 0;
    double worst = 0.0;
    std::string worstCase;
};

// One module alone in the chain of the engine asked for (with what comes with
// it: the splitters of a merge), a 330 Hz sine at 0.2 on both inputs: the
// presses of the table at each block size in turn (the module's face and its
// switch control by turns). In no window after a press does a step exceed
// twice the largest step of the steady signal with the module on (at the
// start and at the end) or off, does a sounding signal drop to 0 in one
// sample, or does a run of exact zeros come out (a splitter's dip touches 0
// in the one sample where its routing changes, between two blocks).
void playSwitchTable(const std::string& name, bool doublePrecision, const std::vector<int32_t>& blocks,
                     SwitchFigures& figures) {
    const char* engineName = doublePrecision ? "64-bit" : "32-bit";
    SCOPED_TRACE(engineName);
    EngineChoice choice(doublePrecision);
    Effect e(4096);
    ASSERT_NE(e.current, nullptr);
    ASSERT_EQ(e.current == static_cast<Ux_miscNativeAccess*>(e.engine), !doublePrecision) << "the engine asked for";
    e.current->resetPreset();
    const int32_t slot = e.current->findModuleCore(name.c_str());
    ASSERT_GE(slot, 0);
    ASSERT_TRUE(e.current->insertModuleLast(slot));
    Ux_miscCoreAccess* module = e.current->findModule(name.c_str());
    ASSERT_NE(module, nullptr);
    auto sine = [](int64_t k) { return 0.2f * static_cast<float>(std::sin(2.0 * M_PI * 330.0 * k / kRate)); };
    std::vector<float> l, r;
    auto stepOf = [&](size_t from, size_t to) { return std::max(korLargestStep(l, from, to), korLargestStep(r, from, to)); };
    const size_t steady = static_cast<size_t>(0.05 * kRate);
    e.play(sine, static_cast<int64_t>(0.6 * kRate), l, 256, &r);
    double ref = stepOf(l.size() - 2 * steady, l.size());
    struct Window {
        size_t from, to;
        int32_t block;
        const SwitchPresses* presses;
    };
    std::vector<Window> windows;
    bool on = true;
    int32_t pressed = 0;
    for (int32_t block : blocks) {
        for (const SwitchPresses& p : switchPresses()) {
            const size_t from = l.size();
            const int64_t length = static_cast<int64_t>(p.seconds * kRate);
            size_t next = 0;
            for (int64_t done = 0; done < length; done += block) {
                for (; next < p.ms.size() && p.ms[next] * kRate / 1000.0 <= static_cast<double>(done); ++next) {
                    on = !on;
                    if (pressed++ % 2 == 0)
                        module->setEnabled(on);
                    else
                        module->setParameterBool(KOR_CTRL_MODULE_ENABLE, on);
                }
                e.play(sine, block, l, block, &r);
            }
            EXPECT_EQ(module->isActive(), on) << block << " frames, " << p.name;
            windows.push_back({from, l.size(), block, &p});
            // With the module off its output is its input: the off state's steady step.
            if (!on) ref = std::max(ref, stepOf(l.size() - steady, l.size()));
        }
    }
    e.play(sine, static_cast<int64_t>(0.3 * kRate), l, 256, &r);
    ref = std::max(ref, stepOf(l.size() - 2 * steady, l.size()));
    ASSERT_GT(ref, 1e-3) << "the chain plays";
    for (const Window& w : windows) {
        SCOPED_TRACE(std::to_string(w.block) + " frames, " + w.presses->name);
        const double step = stepOf(w.from, w.to);
        const size_t zeros = std::max(longestZeroRun(l, w.from, w.to), longestZeroRun(r, w.from, w.to));
        const int64_t cut = std::max(korCutToZero(l, w.from, w.to, ref), korCutToZero(r, w.from, w.to, ref));
        EXPECT_LE(step, 2.0 * ref) << "step " << step << ", steady " << ref;
        EXPECT_LT(zeros, 2u) << "a run of exact zeros";
        EXPECT_EQ(cut, -1) << "cut to 0 " << (cut - static_cast<int64_t>(w.from)) << " samples after the first press";
        ++figures.cases;
        figures.clicks += step > 2.0 * ref || zeros >= 2 || cut != -1;
        if (step / ref > figures.worst) {
            figures.worst = step / ref;
            figures.worstCase = std::string(engineName) + ", " + std::to_string(w.block) + " frames, " + w.presses->name;
        }
    }
}

}  // namespace

// Every catalogue module's power switch, in both engines, at blocks of 1 to
// 4096 frames, pressed once each way and twice 1, 2.7 and 10.7 ms apart (a
// double tap of a foot switch, automation toggling): the switch moves from
// where it stands, entered and left smoothly (see playSwitchTable). The
// sanitizers' run plays the smallest live block and the largest.
class VstSwitchTable : public ::testing::TestWithParam<std::string> {};

TEST_P(VstSwitchTable, PowerSwitchMovesWithoutAClick) {
    std::vector<int32_t> blocks = {1, 16, 32, 64, 128, 192, 256, 4096};
    if (korSanitizedRun()) blocks = {16, 4096};
    SwitchFigures figures;
    for (const bool dbl : {false, true}) playSwitchTable(GetParam(), dbl, blocks, figures);
    std::printf("[ measured ] switch table %s: %d cases, %d clicking, largest step %.2f x the steady one (%s)\n",
                GetParam().c_str(), figures.cases, figures.clicks, figures.worst, figures.worstCase.c_str());
}

INSTANTIATE_TEST_SUITE_P(Catalogue, VstSwitchTable, ::testing::ValuesIn(korCatalogueNames()),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

// A delay with its direct tap off and mix 100 %, one tap alone (tap 1 of
// 400 ms, and tap 3 of 1 s: an echo 3 s late, longer than the idle hold
// itself): a 100 ms note after 0.5, 2.5, 5 and 10 s of silence is heard as
// its echo at the same level each time; after the echo, silence longer than
// the hold and the delay lets the chain rest.
TEST(VstIdle, AnEchoComesOutHoweverLongTheInputWasQuiet) {
    struct Case {
        float timeMs;
        int32_t tap;
    };
    for (const Case c : {Case{400.0f, 1}, Case{1000.0f, 3}}) {
        SCOPED_TRACE(std::to_string(c.tap) + " x " + std::to_string(c.timeMs) + " ms");
        Effect e;
        ASSERT_NE(e.engine, nullptr);
        e.engine->resetPreset();
        ASSERT_TRUE(e.engine->insertModuleLast(e.engine->findModuleCore("delay")));
        Ux_miscCoreAccess* delay = e.engine->findModule("delay");
        ASSERT_NE(delay, nullptr);
        ASSERT_TRUE(delay->setParameterFloat(kIdDelayTime, c.timeMs));
        ASSERT_TRUE(delay->setParameterFloat(kIdDelayMix, 100.0f));
        ASSERT_TRUE(delay->setParameterFloat(kIdDelayFeedback, 0.0f));
        for (int32_t t = 0; t < 4; ++t)  // direct off, one tap
            ASSERT_TRUE(delay->setParameterFloat(kIdDelayTap0 + t, t == c.tap ? 10.0f : 0.0f));
        const double late = c.tap * c.timeMs / 1000.0;
        auto silence = [](int64_t) { return 0.0f; };
        std::vector<double> echoes;
        for (double quiet : {0.5, 2.5, 5.0, 10.0}) {
            SCOPED_TRACE(quiet);
            std::vector<float> out;
            e.play(silence, static_cast<int64_t>(quiet * kRate), out);
            const size_t note = out.size();
            const int64_t start = e.at;
            e.play([start](int64_t k) { return 0.3f * static_cast<float>(std::sin(2.0 * M_PI * 440.0 * (k - start) / kRate)); },
                   static_cast<int64_t>(0.1 * kRate), out);
            e.play(silence, static_cast<int64_t>((late + 0.3) * kRate), out);
            EXPECT_LT(korPeakOf(out, note, note + static_cast<size_t>((late - 0.1) * kRate)), 1e-4) << "nothing before the echo";
            const double echo = korPeakOf(out, note + static_cast<size_t>((late - 0.05) * kRate), out.size());
            echoes.push_back(20.0 * std::log10(std::max(echo, 1e-12)));
        }
        for (size_t k = 0; k < echoes.size(); ++k) {
            EXPECT_GT(echoes[k], -20.0) << "the echo after the quiet stretch " << k;
            EXPECT_NEAR(echoes[k], echoes[0], 0.1) << "the echo after the quiet stretch " << k;
        }
        // Past its tails the chain rests.
        const int64_t resting = e.engine->getRestingBlocks();
        std::vector<float> out;
        const double tail = 2.0 + 4.0 * c.timeMs / 1000.0;  // the hold and the delay's longest echo
        e.play(silence, static_cast<int64_t>((tail + 2.0) * kRate), out);
        const int64_t rested = e.engine->getRestingBlocks() - resting;
        EXPECT_GT(rested, static_cast<int64_t>(1.5 * kRate / kBlock)) << "silence after the tails rests the chain";
        std::printf("[ measured ] echo %.1f s late after 0.5 / 2.5 / 5 / 10 s of quiet: %.2f / %.2f / %.2f / %.2f dBFS; "
                    "%lld blocks of the %.1f s of silence after it rested\n",
                    late, echoes[0], echoes[1], echoes[2], echoes[3], static_cast<long long>(rested), tail + 2.0);
    }
}

namespace {

// An installation folder of the test's own: the build's, every entry linked,
// but no reverbs folder. The build's folder comes back at the end.
class InstallWithoutReverbs {
public:
    InstallWithoutReverbs() {
        namespace fs = std::filesystem;
        korGetInstallDir("Kestrune", "Kestrune");
        korJoinInstallPath("");
        const fs::path built = fs::absolute(korAssetPath(""));
        m_root = fs::absolute(korDataPath("noreverbs-" + std::to_string(::getpid())));
        std::error_code ec;
        fs::remove_all(m_root, ec);
        fs::create_directories(m_root, ec);
        for (const auto& entry : fs::directory_iterator(built))
            if (entry.path().filename() != "reverbs") fs::create_symlink(entry.path(), m_root / entry.path().filename(), ec);
        const char* v = std::getenv("KESTRUNE_INSTALL_DIR");
        m_previous = v ? v : "";
        use(m_root.string());
    }
    ~InstallWithoutReverbs() {
        use(m_previous);
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }

private:
    static void use(const std::string& install) {
        ::setenv("KESTRUNE_INSTALL_DIR", install.c_str(), 1);
        korGetInstallDir("Kestrune", "Kestrune");
        korJoinInstallPath("");
    }
    std::filesystem::path m_root;
    std::string m_previous;
};

}  // namespace

// "Clean Chorus Bloom" (a room of reverb_3 and the amp's spring) without the
// reverbs folder, loaded from the program before it and again: each missing
// file is said in one box per load, naming the file and why.
TEST(VstMessages, AMissingFileIsSaidOncePerProgramLoad) {
    InstallWithoutReverbs install;
    korMessageCapture boxes;
    Effect e;
    ASSERT_NE(e.engine, nullptr);
    auto sine = [](int64_t k) { return 0.2f * static_cast<float>(std::sin(2.0 * M_PI * 330.0 * k / kRate)); };
    std::vector<float> out;
    e.play(sine, kBlock * 8, out);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        korDispatch(e.effect, effSetProgram, 0, 0);
        e.play(sine, kBlock * 8, out);
        const size_t from = boxes.boxes().size();
        korDispatch(e.effect, effSetProgram, 0, 1);
        e.play(sine, kBlock * 8, out);
        const std::vector<korHeadlessGui::Box> said = boxes.boxes();
        int32_t room = 0, spring = 0;
        std::string all;
        for (size_t k = from; k < said.size(); ++k) {
            all += said[k].text + "\n--\n";
            room += said[k].text.find("reverbs/Default.ewav") != std::string::npos;
            spring += said[k].text.find("M15 spring.ewav") != std::string::npos;
        }
        EXPECT_EQ(room, 1) << all;
        EXPECT_EQ(spring, 1) << all;
        EXPECT_EQ(said.size() - from, 2u) << all;
    }
    // Two rooms of one missing file in one program: one box for its load.
    e.engine->resetPreset();
    for (int k = 0; k < 2; ++k) ASSERT_TRUE(e.engine->insertModuleLast(e.engine->findModuleCore("reverb_3")));
    void* data = nullptr;
    const intptr_t size = korDispatch(e.effect, effGetChunk, 1, 0, &data);
    ASSERT_GT(size, 0);
    std::vector<uint8_t> chunk(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    const size_t from = boxes.boxes().size();
    korDispatch(e.effect, effSetChunk, 1, static_cast<intptr_t>(chunk.size()), chunk.data());
    e.play(sine, kBlock * 8, out);
    const std::vector<korHeadlessGui::Box> said = boxes.boxes();
    int32_t rooms = 0;
    for (size_t k = from; k < said.size(); ++k) rooms += said[k].text.find("reverbs/Default.ewav") != std::string::npos;
    EXPECT_EQ(rooms, 1) << "two modules, one missing file";
    std::printf("[ measured ] a program with two missing files: 2 boxes a load, over 2 loads; a program of two "
                "rooms of one missing file: %d box\n",
                rooms);
}

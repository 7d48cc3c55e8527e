// The effect object in this process with the real catalogue, as a player
// meets it: each module's power switch (the face's button and the switch
// a host or a MIDI binding moves) in a running chain under a sine moves
// the module's output to its input and back without a click and without
// silencing the chain; a delay whose direct sound is off lets its echo out
// however long the input was quiet before the note, while a chain fed
// silence longer than its tails still rests; and a program whose rooms and
// springs are missing says so once per missing file each time it is loaded.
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
#include "korVstSignalChecks.h"
#include "korVstTestHost.h"
#include "modules/delay/korMultiTapDelay.h"
#include "primitives/korAudioPlugin/VST/korVSTWrapper.h"
#include "primitives/korAudioPlugin/core/korModuleDefs.h"
#include "primitives/korAudioPlugin/engine/korcGenericNative.h"
#include "primitives/sessionlog/korPaths.h"

namespace {

constexpr float kRate = 48000.0f;
constexpr int32_t kBlock = 256;

// An effect object started as a host starts it (it deletes itself on close).
struct Effect {
    korVSTWrapper* fx = new korVSTWrapper(&korTestHost::callback);
    AEffect* effect = fx->getAeffect();
    korcGenericNative<float, 0>* engine = fx->getFloatEngine(0);
    Effect() {
        korDispatch(effect, effOpen);
        korDispatch(effect, effSetSampleRate, 0, 0, nullptr, kRate);
        korDispatch(effect, effSetBlockSize, 0, kBlock);
        korDispatch(effect, effMainsChanged, 0, 1);
    }
    ~Effect() {
        korDispatch(effect, effMainsChanged, 0, 0);
        korDispatch(effect, effClose);
    }
    // Plays `frames` of x(k) (k counted on over calls) on both inputs and
    // appends the left output.
    template <typename Signal>
    void play(Signal x, int64_t frames, std::vector<float>& out) {
        std::vector<float> l(kBlock), r(kBlock), ol(kBlock), orr(kBlock);
        float* in[2] = {l.data(), r.data()};
        float* o[2] = {ol.data(), orr.data()};
        for (int64_t done = 0; done < frames; done += kBlock) {
            for (int32_t i = 0; i < kBlock; ++i, ++at) l[i] = r[i] = x(at);
            effect->processReplacing(effect, in, o, kBlock);
            out.insert(out.end(), ol.begin(), ol.end());
        }
    }
    int64_t at = 0;
};

}  // namespace

// Every module of the catalogue alone in the chain (with what comes with it:
// the splitters of a merge), a 330 Hz sine playing: switched off and on again
// by the face's button and by its switch control, no step at a switch
// exceeds twice the steady signal's largest step with the module on or off,
// and nothing sounding drops to 0 in one sample.
TEST(VstSwitches, EveryModulesPowerSwitchMovesWithoutAClick) {
    Effect e;
    ASSERT_NE(e.engine, nullptr);
    auto sine = [](int64_t k) { return 0.2f * static_cast<float>(std::sin(2.0 * M_PI * 330.0 * k / kRate)); };
    const std::vector<MODULE_CORE_INFO> catalogue = *e.engine->getModuleCoreList();
    int32_t checked = 0;
    double worst = 0;
    std::string worstName;
    const int64_t settle = static_cast<int64_t>(0.6 * kRate), hold = static_cast<int64_t>(0.12 * kRate),
                  steady = static_cast<int64_t>(0.05 * kRate);
    for (const MODULE_CORE_INFO& entry : catalogue) {
        if (entry.name.empty()) continue;
        SCOPED_TRACE(entry.name);
        e.engine->resetPreset();
        ASSERT_TRUE(e.engine->insertModuleLast(e.engine->findModuleCore(entry.name.c_str())));
        Ux_miscCoreAccess* module = e.engine->findModule(entry.name.c_str());
        ASSERT_NE(module, nullptr);
        for (const char* way : {"face", "control"}) {
            SCOPED_TRACE(way);
            auto set = [&](bool on) {
                if (std::string(way) == "face")
                    module->setEnabled(on);
                else
                    module->setParameterBool(KOR_CTRL_MODULE_ENABLE, on);
            };
            std::vector<float> out;
            e.play(sine, settle, out);
            const double on = korLargestStep(out, out.size() - steady, out.size());
            const size_t off = out.size();
            set(false);
            EXPECT_FALSE(module->isActive());
            e.play(sine, hold, out);
            const double bypassed = korLargestStep(out, out.size() - steady, out.size());
            const size_t back = out.size();
            set(true);
            e.play(sine, hold, out);
            const double again = korLargestStep(out, out.size() - steady, out.size());
            const double ref = std::max({on, bypassed, again});
            ASSERT_GT(korPeakOf(out, off, out.size()), 1e-3) << "the chain plays";
            for (size_t at : {off, back}) {
                const double step = korLargestStep(out, at, at + static_cast<size_t>(0.02 * kRate));
                EXPECT_LE(step, 2.0 * ref) << (at == off ? "off" : "on") << ": step " << step << ", steady " << ref;
                const int64_t cut = korCutToZero(out, at, at + static_cast<size_t>(0.02 * kRate), ref);
                EXPECT_EQ(cut, -1) << (at == off ? "off" : "on") << ": cut to 0 " << (cut - static_cast<int64_t>(at))
                                   << " samples after the switch";
                if (ref > 0 && step / ref > worst) worst = step / ref, worstName = entry.name;
            }
        }
        ++checked;
    }
    EXPECT_GT(checked, 80);
    std::printf("[ measured ] %d modules switched off and on (face and control): largest step %.2f x the steady one "
                "(%s)\n",
                checked, worst, worstName.c_str());
}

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

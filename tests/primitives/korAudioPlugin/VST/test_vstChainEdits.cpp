// The chain edited from the module chooser while the player plays, as the
// editor edits it (on its own thread while the host's audio thread plays in
// real time): inserting, replacing and deleting a module fade the chain out
// before the edit and back in after it, in both engines. Measured at the
// output under a sine: no step over twice the steady signal's largest step,
// nothing sounding cut to 0, no block skipped for the engine lock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "korVstCaseFolder.h"
#include "korVstSignalChecks.h"
#include "korVstTestHost.h"
#include "primitives/korAudioPlugin/VST/korVSTWrapper.h"
#include "primitives/korAudioPlugin/engine/korcGenericNative.h"

namespace {

// Makes seven edits to a playing chain, in the float and the double engine, and judges them
// afterwards from the recorded left output. PlayingEffect owns the effect and the audio thread,
// while the test thread edits through the engine pointer. The sample counter read before and after
// each edit ties it to a place in the recording. That recording is read only after stop() has
// joined the audio thread.
constexpr float kRate = 48000.0f;
constexpr int32_t kBlock = 128;

// The effect object as a host starts it, in the engine a case asks for, and
// a real-time-paced audio thread playing a 330 Hz sine through it into a
// take grown beforehand.
template <typename Engine>
class PlayingEffect {
public:
    // Sized up front so that the audio thread never allocates for it: 8 s give 384000 samples plus
    // one block, 3001 blocks in all.
    explicit PlayingEffect(double seconds) : m_take(static_cast<size_t>(seconds * kRate) + kBlock) {
        korDispatch(m_effect, effOpen);
        korDispatch(m_effect, effSetSampleRate, 0, 0, nullptr, kRate);
        korDispatch(m_effect, effSetBlockSize, 0, kBlock);
        korDispatch(m_effect, effMainsChanged, 0, 1);
    }
    // The audio thread is joined first, so no block is being processed when the effect is switched
    // off and deletes itself.
    ~PlayingEffect() {
        stop();
        korDispatch(m_effect, effMainsChanged, 0, 0);
        korDispatch(m_effect, effClose);
    }
    Engine* engine() {
        if constexpr (kDouble)
            return m_fx->getDoubleEngine(0);
        else
            return m_fx->getFloatEngine(0);
    }
    void start() {
        m_audio = std::thread([this] {
            std::vector<float> l(kBlock), r(kBlock), ol(kBlock), orr(kBlock);
            float* in[2] = {l.data(), r.data()};
            float* out[2] = {ol.data(), orr.data()};
            auto next = std::chrono::steady_clock::now();
            // 128 frames at 48 kHz last about 2.67 ms.
            const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(kBlock / kRate));
            size_t at = 0;
            // The thread also ends by itself once the take has no room for another whole block.
            while (!m_stop && at + kBlock <= m_take.size()) {
                // The phase comes from the absolute sample index, so the sine runs on across
                // blocks; restarting it in each block would add steps of its own to the
                // measurement.
                for (int32_t i = 0; i < kBlock; ++i)
                    l[i] = r[i] = 0.2f * static_cast<float>(std::sin(2.0 * M_PI * 330.0 * (at + i) / kRate));
                m_effect->processReplacing(m_effect, in, out, kBlock);
                std::copy(ol.begin(), ol.end(), m_take.begin() + static_cast<std::ptrdiff_t>(at));
                at += kBlock;
                // Published after the copy, and paired with the acquire in played(): the samples
                // below the count are already written.
                m_played.store(at, std::memory_order_release);
                // Counted from the previous deadline and not from now, so a late block is caught
                // up and the delay does not add up.
                next += period;
                std::this_thread::sleep_until(next);
            }
        });
    }
    // May run twice, from the test and then from the destructor, or without a start(); joinable()
    // covers both.
    void stop() {
        m_stop = true;
        if (m_audio.joinable()) m_audio.join();
    }
    size_t played() const { return m_played.load(std::memory_order_acquire); }
    // Waits by samples played, not by the clock, so a slow machine still gets the full length. The
    // second condition ends the wait when the take is full and the count can no longer grow.
    void waitFor(double seconds) {
        const size_t until = played() + static_cast<size_t>(seconds * kRate);
        while (played() < until && played() + kBlock <= m_take.size())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const std::vector<float>& take() const { return m_take; }

private:
    static constexpr bool kDouble = sizeof(typename Engine::sample_type) == sizeof(double);
    // Declared before m_fx so that the folder and its options file stand when the effect is
    // constructed, and are removed only after it has closed.
    CaseFolder m_folder{kDouble ? "edits64" : "edits32", kDouble};
    korVSTWrapper* m_fx = new korVSTWrapper(&korTestHost::callback);  // deletes itself on close
    AEffect* m_effect = m_fx->getAeffect();
    std::vector<float> m_take;
    std::atomic<size_t> m_played{0};
    std::atomic<bool> m_stop{false};
    std::thread m_audio;
};

template <typename E>
class VstChainEdits : public ::testing::Test {};

using Engines = ::testing::Types<korcGenericNative<float, 0>, korcGenericNative<double, 1>>;
TYPED_TEST_SUITE(VstChainEdits, Engines);

}  // namespace

TYPED_TEST(VstChainEdits, InsertReplaceAndDeleteFadeTheChainOutAndIn) {
    using E = TypeParam;
    PlayingEffect<E> fx(8.0);
    E* e = fx.engine();
    ASSERT_NE(e, nullptr);
    // Done before start(), while no block can be playing.
    e->resetPreset();
    fx.start();
    fx.waitFor(0.4);

    struct Edit {
        std::string what;
        std::function<bool()> run;
    };
    auto module = [&](const char* name) { return e->findModule(name); };
    auto core = [&](const char* name) { return e->findModuleCore(name); };
    // The names are looked up when an edit runs, not when the list is built, because later edits
    // refer to modules that earlier ones insert. The order therefore matters.
    const std::vector<Edit> edits = {
        {"insert amp_m13", [&] { return e->insertModuleLast(core("amp_m13")); }},
        {"insert delay before it", [&] { return e->insertModuleBefore(module("amp_m13"), core("delay")); }},
        {"insert eq8 after it", [&] { return e->insertModuleAfter(module("amp_m13"), core("eq8")); }},
        {"replace amp_m13 by amp_m17", [&] { return e->replaceModule(module("amp_m13"), core("amp_m17")); }},
        {"replace delay by speaker_01", [&] { return e->replaceModule(module("delay"), core("speaker_01")); }},
        {"delete eq8", [&] { return e->deleteModule(module("eq8")); }},
        {"delete amp_m17", [&] { return e->deleteModule(module("amp_m17")); }},
    };
    struct Span {
        size_t asked, done;
    };
    std::vector<Span> spans;
    const int64_t skipsBefore = e->getShortHoldSkips();
    for (const Edit& edit : edits) {
        const size_t asked = fx.played();
        ASSERT_TRUE(edit.run()) << edit.what;
        spans.push_back({asked, fx.played()});
        // 0.8 s are 38400 samples: 24000 to settle, 7200 for the steady window after this edit and
        // 7200 for the one before the next.
        fx.waitFor(0.8);
    }
    fx.stop();
    const std::vector<float>& x = fx.take();
    const size_t settle = static_cast<size_t>(0.5 * kRate), steady = static_cast<size_t>(0.15 * kRate);
    double worst = 0;
    for (size_t k = 0; k < edits.size(); ++k) {
        SCOPED_TRACE(edits[k].what);
        const size_t from = spans[k].asked, to = spans[k].done + settle;
        ASSERT_LT(to + steady, x.size());
        // An edit can make the chain louder or softer, so the rougher of the two steady stretches
        // sets the allowance.
        const double ref = std::max(korLargestStep(x, from - steady, from), korLargestStep(x, to, to + steady));
        // A silent chain would meet the step limit without proving anything, and would make the
        // ratio below divide by 0.
        ASSERT_GT(ref, 1e-4) << "the chain plays";
        const double step = korLargestStep(x, from, to);
        EXPECT_LE(step, 2.0 * ref) << "step " << step << ", steady " << ref;
        // With ref as the level, a sine that lands on 0 in a normal step does not count as a cut.
        const int64_t cut = korCutToZero(x, from, to, ref);
        EXPECT_EQ(cut, -1) << "cut to 0 from " << (cut > 0 ? x[static_cast<size_t>(cut) - 1] : 0.0f) << ", "
                           << (cut - static_cast<int64_t>(from)) << " samples after the edit was asked";
        worst = std::max(worst, step / ref);
    }
    EXPECT_EQ(e->getShortHoldSkips(), skipsBefore) << "blocks skipped for the engine lock";
    std::printf("[ measured ] %d-bit engine, %zu chain edits: largest step %.2f x the steady one\n",
                static_cast<int>(8 * sizeof(typename E::sample_type)), edits.size(), worst);
}

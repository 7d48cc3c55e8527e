// The filter page's edits without a display: which controls a module's page
// flags and the record's kind leave editable or mark, and the edits reaching
// the live sections the real modules hand over, in both precisions, while
// another thread processes the module under the engine lock.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "kit/korTestEngine.h"
#include "modules/frame/korModuleFrame.h"
#include "primitives/korAudioPlugin/core/korcModuleCore.h"
#include "primitives/korAudioPlugin/engine/korModuleRegistry.h"
#include "modules/frame/korGenfilterEdit.h"

namespace {

using C = korGenfilterControl;
constexpr int kF = 0, kG = 1, kQ = 2, kL = 3, kT = 4;

TEST(GenfilterEdit, FlagsAndKindDecideWhatIsEditableAndMarked) {
    struct Case {
        int32_t flags, kind;
        bool enabled[5];
        bool marked[5];
    };
    // Bit n of the flags locks control n and bit 16 + n marks it, for n from 0 to 4. So 0x2000a
    // (bits 1, 3 and 17) locks controls 1 and 3 and marks only 1. Kinds 4 and 5 lock control 1
    // even with flags 0, and that lock brings no mark.
    const Case cases[] = {
        {0, 1, {1, 1, 1, 1, 1}, {0, 0, 0, 0, 0}},
        // the graphic equaliser: band gain fixed and marked
        {0x20002, 1, {1, 0, 1, 1, 1}, {0, 1, 0, 0, 0}},
        // no gain in a low or high pass, whatever the flags say
        {0, 4, {1, 0, 1, 1, 1}, {0, 0, 0, 0, 0}},
        {0, 5, {1, 0, 1, 1, 1}, {0, 0, 0, 0, 0}},
        {0, 6, {1, 1, 1, 1, 1}, {0, 0, 0, 0, 0}},
        {0x16, 2, {1, 0, 0, 1, 0}, {0, 0, 0, 0, 0}},
        {0x2000a, 3, {1, 0, 1, 0, 1}, {0, 1, 0, 0, 0}},
        {0x1f001f, 1, {0, 0, 0, 0, 0}, {1, 1, 1, 1, 1}},
        // bits outside the two groups are ignored
        {0x7fe0ffe0, 1, {1, 1, 1, 1, 1}, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.flags << " kind " << c.kind);
        const korGenfilterControls got = korGenfilterControlsOf(c.flags, c.kind);
        bool any = false;
        for (int n = 0; n < 5; ++n) {
            EXPECT_EQ(got.enabled[n], c.enabled[n]) << "control " << n;
            EXPECT_EQ(got.marked[n], c.marked[n]) << "control " << n;
            any = any || c.marked[n];
        }
        EXPECT_EQ(got.anyMarked, any) << "the footnote shows once for any mark";
    }
}

// What a module's hand-over gives a filter page.
struct Grab : public Ux_korGenfilterPage {
    // A page handed only a record leaves the live pointers null and number and flags at 0. Of the
    // two fuller hand-overs, each fills just the pointer of its own precision, so the other
    // staying null tells a test which engine the module was built for.
    void setStruct(void* r) override { record = static_cast<korcFilterSettings*>(r); }
    void setGenfilter(korcFilterSettings* r, korcGenfilter<float, 0>* live, int32_t n, int32_t f) override {
        record = r, floats = live, number = n, flags = f;
    }
    void setGenfilter(korcFilterSettings* r, korcGenfilter<double, 1>* live, int32_t n, int32_t f) override {
        record = r, doubles = live, number = n, flags = f;
    }
    // Borrowed pointers: Grab frees none of them, and the tests use them only while the module
    // that handed them over is alive.
    korcFilterSettings* record = nullptr;
    korcGenfilter<float, 0>* floats = nullptr;
    korcGenfilter<double, 1>* doubles = nullptr;
    int32_t number = 0, flags = 0;
};

// Looks the name up in the catalogue and returns null if no slot has it, so callers assert on the
// result. The preset is reset here but prepare() is left to the caller, and the engine must
// outlive the module, which is created with a pointer to it.
std::unique_ptr<Ux_miscCoreAccess> make(const char* name, korTestEngine& engine, bool dbl) {
    std::vector<MODULE_CORE_INFO> catalogue;
    korBuildModuleCatalogue(catalogue);
    for (const MODULE_CORE_INFO& slot : catalogue)
        if (slot.name == name) {
            std::unique_ptr<Ux_miscCoreAccess> m;
            if (dbl)
                m.reset(slot.createDouble(&engine));
            else
                m.reset(slot.createFloat(&engine));
            m->resetPreset();
            return m;
        }
    return nullptr;
}

// The edits go in through s, which hides the precision, and the results are read from the typed
// array, so both arguments must refer to the same sections. The kind is changed last, which also
// shows that a new kind keeps the four values set before it.
template <typename T, int B>
void checkEdits(korcGenfilter<T, B>* sections, const korGenfilterSections& s) {
    korGenfilterSet(s, C::Frequency, 20000.0f);
    korGenfilterSet(s, C::Q, 0.75f);
    korGenfilterSet(s, C::BandGain, -6.5f);
    korGenfilterSet(s, C::OverallGain, 6.0f);
    korGenfilterSetKind(s, 6);
    for (int32_t i = 0; i < s.count; ++i) {
        SCOPED_TRACE(i);
        const korcGenfilter<T, B>& f = sections[i];
        // At a section rate of 32000 the limit is 0.49 * 32000 = 15680, so the 20000 asked for is
        // cut. At 48000 it is 23520 and 20000 stays.
        EXPECT_NEAR(f.frequency, std::min(T(20000), T(0.49) * f.sampleRate), T(1e-2))
            << "held below the section's own rate";
        EXPECT_EQ(f.Q, T(0.75)) << "at full precision, not the slider's integer position";
        EXPECT_EQ(f.gain, T(-6.5));
        // 6 dB is expected as exp(6 / 8.656) = 2.00003. The common 10^(6 / 20) = 1.99526 lies
        // outside this tolerance.
        EXPECT_NEAR(f.level, T(2.00003), T(1e-4));
        EXPECT_EQ(f.kind, 6);
    }
}

TEST(GenfilterEdit, TheGraphicEqualisersBandTakesEveryEditInBothPrecisions) {
    korTestEngine engine;
    for (bool dbl : {false, true}) {
        SCOPED_TRACE(dbl);
        auto m = make("fx_gr8", engine, dbl);
        ASSERT_NE(m, nullptr);
        m->prepare();
        Grab grab;
        m->OnTweakGenfilter(&grab, 3);
        ASSERT_NE(grab.record, nullptr);
        // These flags lock the band gain on the page, yet checkEdits sets it to -6.5 and expects
        // it to arrive: the lock governs the page's controls, and korGenfilterSet does not refuse
        // the edit.
        EXPECT_EQ(grab.flags, 0x20002);
        EXPECT_EQ(grab.number, 1);
        korGenfilterSections s{grab.floats, grab.doubles, grab.number, m.get()};
        if (dbl) {
            ASSERT_NE(grab.doubles, nullptr);
            // Lowering the live section's own rate, with the engine left as it is, shows that the
            // frequency limit comes from the section and not from the engine.
            grab.doubles->setSampleRate(32000.0);
            checkEdits(grab.doubles, s);
            EXPECT_NEAR(grab.doubles->frequency, 15680.0, 1e-3);
        } else {
            ASSERT_NE(grab.floats, nullptr);
            checkEdits(grab.floats, s);
        }
        EXPECT_EQ(engine.skipCounter(), 0) << "a redesign is short: blocks wait for it, none is skipped";
        EXPECT_FALSE(engine.isLockHeld());
    }
}

TEST(GenfilterEdit, EveryOneOfSeveralSectionsAndNoneForACountBelowOne) {
    korcGenfilter<float, 0> three[3];
    for (auto& f : three) f.setSampleRate(32000.0f);
    // Two of the three sections are named by the count, so the third must keep the 600 Hz it was
    // constructed with. The module is null here: loose sections can be edited without one.
    checkEdits(three, {three, nullptr, 2, nullptr});
    EXPECT_EQ(three[2].frequency, 600.0f) << "the section after the count is left alone";
    for (int32_t count : {0, -1}) {
        korcGenfilter<double, 1> one;
        korGenfilterSet({nullptr, &one, count, nullptr}, C::Frequency, 1000.0f);
        korGenfilterSetKind({nullptr, &one, count, nullptr}, 7);
        EXPECT_EQ(one.frequency, 600.0);
        EXPECT_EQ(one.kind, 1);
    }
}

// The page's edits on the GUI thread while the audio thread processes the
// module under the engine lock, as the engine does: under ThreadSanitizer
// no race is reported, and the band ends with the last edit.
TEST(GenfilterEdit, EditsWhileAnotherThreadProcessesTheModule) {
    korTestEngine engine;
    auto m = make("fx_gr8", engine, false);
    ASSERT_NE(m, nullptr);
    m->prepare();
    Grab grab;
    m->OnTweakGenfilter(&grab, 0);
    // This has to be asserted before the thread starts. A failed ASSERT returns from the test, and
    // destroying a thread that is still joinable would end the whole program.
    ASSERT_NE(grab.floats, nullptr);
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    // The lambda captures by reference, so the engine, the module and both atomics must stay alive
    // until the join. The buffer is refilled for each block because process() works in place, and
    // otherwise its output would become the next input.
    std::thread audio([&] {
        korcChannelBuffers buf;
        buf.grow<float>(64);
        while (!stop.load()) {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 64; ++i) buf.channel<float>(c)[i] = (i & 1) ? 0.25f : -0.25f;
            engine.getLock()->Enter();
            m->process(&buf, 64, 2);
            engine.getLock()->Leave();
            blocks.fetch_add(1);
        }
    });
    korGenfilterSections s{grab.floats, nullptr, 1, m.get()};
    // At least 400 rounds, and more until 20 blocks have been processed, so the edits overlap with
    // processing even if the thread starts late. The values sweep 100 to 9900 Hz, Q 0.5 to 6.5 and
    // kinds 1 to 7.
    for (int i = 0; i < 400 || blocks.load() < 20; ++i) {
        korGenfilterSet(s, C::Frequency, 100.0f + static_cast<float>(i % 50) * 200.0f);
        korGenfilterSet(s, C::Q, 0.5f + static_cast<float>(i % 7));
        korGenfilterSetKind(s, 1 + i % 7);
    }
    korGenfilterSet(s, C::Frequency, 2500.0f);
    stop = true;
    // The join comes before the section is read, so the plain read below cannot race with the
    // audio thread.
    audio.join();
    EXPECT_EQ(grab.floats->frequency, 2500.0f);
}

}  // namespace

// The tool modules by measurement, in both precisions: the tuners' note
// tables, payload rules and readings of played strings, the level meters'
// laws, the valve stage, the tone stack and the analyser's read-out.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kit/korTestKit.h"
#include "modules/frame/korModuleFrame.h"
#include "modules/tools/korLevelMeterModule.h"
#include "modules/tools/korMultiTunerModule.h"
#include "modules/tools/korTunerModule.h"
#include "primitives/korAudioPlugin/core/korcModuleCore.h"
#include "primitives/korModeling/korcTonestack.h"
#include "primitives/korModeling/korcTubeSettings.h"

namespace {

// Equality checks use this exact float: the meters give it as the reading of silence, and stored
// as a level it acts as a gain of 0.
constexpr float kLowest = -3.4028235e38f;
// Open-string frequencies from low to high, rounded to two decimals. The tests therefore work out
// the expected cents from the note table instead of assuming 0: 82.41 against 82.4069 Hz is
// already about 0.07 cents.
const double kStrings[6] = {82.41, 110.0, 146.83, 196.0, 246.94, 329.63};

// One static object serves as the panel for both precisions. openPanel compares addresses, so the
// creator function has to hand out exactly this one, and since it is static it outlives the
// modules that refer to it.
korPanelStandIn g_panel;
Ux_korModulePanel* standInPanel(wxWindow*, Ux_miscCoreAccess*, Ux_miscNativeAccess*, const korPoint&) {
    return &g_panel;
}

// Holds one engine and one module at a time, built for sample type T. B is the matching second
// template argument of the module classes, 1 for double and 0 for float, so a test can name the
// concrete class it casts to.
template <typename T>
class Tools : public ::testing::Test {
protected:
    using Core = korcModuleCore<T, std::is_same_v<T, double> ? 1 : 0>;
    static constexpr int B = std::is_same_v<T, double> ? 1 : 0;

    // Runs before the fixture's members are destroyed, so the panel is let go while the module
    // still exists. The guard covers a test that made no module, because core() dereferences its
    // cast.
    void TearDown() override {
        if (m) core().forgetGUI();
    }
    // A registered module with its defaults, prepared in `mode`.
    Ux_miscCoreAccess& module(const char* name, int32_t mode = KOR_CHANNEL_MODE_MONO) {
        // The assignment destroys the module made by an earlier call, so references taken from
        // that one (from module(), core() or as()) are dead from here on. Fetch them again after
        // each call.
        m = korCreateRegisteredModule<T>(name, &engine);
        EXPECT_NE(m, nullptr);
        m->resetChannelMode();
        m->resetPreset();
        m->setChannelMode(mode);
        m->prepare();
        return *m;
    }
    // Needs a live module of this precision: the pointer cast gives null for another type, and the
    // result is dereferenced at once.
    Core& core() { return *dynamic_cast<Core*>(m.get()); }
    // Opens the module's panel (a stand-in registered under its panel class).
    void openPanel(const char* panelClass) {
        korRegisterModulePanel(panelClass, &standInPanel);
        ASSERT_EQ(core().getGUI(nullptr), &g_panel);
        korRegisterModulePanel(panelClass, nullptr);
    }
    float getF(int32_t id) {
        // A start value no test expects: if the module does not write the reading, the comparison
        // fails visibly instead of passing on a leftover 0.
        float f = -12345.0f;
        m->getParameterFloat(id, &f);
        return f;
    }
    int32_t getI(int32_t id) {
        int32_t i = -12345;
        m->getParameterInt(id, &i);
        return i;
    }
    // Runs `in` through channel 0 of the module in blocks of `block`
    // (channel 1 gets `in` too when channels is 2); returns channel 0.
    std::vector<T> run(const std::vector<double>& in, int32_t channels = 1, int32_t block = 256) {
        // Processing is in place, so the input is copied into the buffer afresh for each block and
        // channel 0 is copied out after it. State carries over between calls, which lets a test
        // continue a signal with a second run.
        std::vector<T> out(in.size());
        korTestBuffers<T> buf(block);
        for (size_t pos = 0; pos < in.size(); pos += static_cast<size_t>(block)) {
            // The last block takes what is left: 44100 samples in blocks of 256 make 172 full
            // blocks and one of 68.
            const int32_t n = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(block), in.size() - pos));
            for (int32_t c = 0; c < channels; ++c)
                for (int32_t i = 0; i < n; ++i) buf.at(c, i) = static_cast<T>(in[pos + static_cast<size_t>(i)]);
            m->process(buf.get(), n, channels);
            for (int32_t i = 0; i < n; ++i) out[pos + static_cast<size_t>(i)] = buf.at(0, i);
        }
        return out;
    }
    static std::vector<double> tones(std::initializer_list<double> hz, double seconds, double rate,
                                     double amplitude = 0.1) {
        // The length is cut to whole samples, and the amplitude counts per tone: six tones at 0.1
        // can add up to 0.6 at most.
        std::vector<double> v(static_cast<size_t>(seconds * rate), 0.0);
        int j = 0;
        for (double f : hz) {
            const double w = 2.0 * M_PI * f / rate;
            // Start phases of 0.7, 1.4, 2.1 and so on keep summed tones from starting in step.
            const double phase = 0.7 * ++j;
            for (size_t i = 0; i < v.size(); ++i) v[i] += amplitude * std::sin(w * static_cast<double>(i) + phase);
        }
        return v;
    }
    template <typename M>
    M& as() {
        return *dynamic_cast<M*>(m.get());
    }

    // Declared before the module, so it is destroyed after it: the module is created with a
    // pointer to this engine. Tests that change the sample rate do so before module(), because
    // prepare runs in there.
    korTestEngine engine{44100.0f};
    std::unique_ptr<Ux_miscCoreAccess> m;
};

using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(Tools, Precisions);

// ---------------------------------------------------------------- utl_tuner

TYPED_TEST(Tools, TunerNoteTableNearestNoteAndCents) {
    using T = TypeParam;
    this->module("utl_tuner");
    // The concrete class is needed for noteTable, takeFrequency and smoothedFrequency, which lets
    // the test feed frequencies directly without running audio.
    auto& t = this->template as<utl_tuner<T, TestFixture::B>>();
    const TUNER_NOTE* table = t.noteTable();
    // With the 440 Hz reference, entry n is 27.5 x 2^(n/12) Hz, where 27.5 is 440/16. Entry 36 is
    // three octaves up, 27.5 x 8 = 220, and entry 95 is one semitone below 7040.
    EXPECT_DOUBLE_EQ(table[0].frequency, 27.5);
    EXPECT_STREQ(table[0].name, "A 0");
    EXPECT_NEAR(table[19].frequency, 82.4069, 1e-4);
    EXPECT_STREQ(table[19].name, "E 1");
    EXPECT_NEAR(table[36].frequency, 220.0, 1e-9);
    EXPECT_STREQ(table[36].name, "A 3");
    EXPECT_STREQ(table[39].name, "C 3") << "the octave counts from A";
    EXPECT_NEAR(table[95].frequency, 6644.875, 1e-3);
    EXPECT_STREQ(table[95].name, "G# 7");

    // Halfway in hertz, as near as the precision allows without leaning up.
    T halfT = static_cast<T>(0.5 * (table[36].frequency + table[37].frequency));
    // Rounding the midpoint to T can land it just above the true half, where the upper note would
    // rightly win. Stepping down one representable value at a time restores the tie or a slight
    // lean to the lower note. A float step here is about 0.000015 Hz, so the 1e-4 limit below
    // leaves room for several.
    while (std::fabs(table[36].frequency - static_cast<double>(halfT)) >
           std::fabs(table[37].frequency - static_cast<double>(halfT)))
        halfT = std::nextafter(halfT, T(0));
    const double half = static_cast<double>(halfT);
    ASSERT_LT(std::fabs(half - 0.5 * (table[36].frequency + table[37].frequency)), 1e-4);
    // The nearest note is chosen in hertz, not in cents: the midpoint of 220 and 233.08 is 226.54
    // Hz, which reads about +50.7 cents on the lower note. 108.9 Hz reads -17.4 cents on note 24.
    const struct {
        double hz;
        int32_t note;  // -1: the reading before stays
        double cents;
    } cases[] = {
        {220.0, 36, 0.0},
        {82.41, 19, 1200.0 * std::log2(82.41 / table[19].frequency)},
        {half, 36, 1200.0 * std::log2(half / 220.0)},  // a tie in hertz goes to the lower note, sharp
        {34.9, -1, 0.0},
        {800.1, -1, 0.0},
        {110.0 * 0.99, 24, 1200.0 * std::log2(0.99)},
    };
    for (const auto& c : cases) {
        // Each case starts from a reading of 100 Hz. For the rejected frequencies this is the
        // state that must survive; for the others the expected cents hold no trace of it, so a
        // jump of this size has to be taken over whole.
        t.takeFrequency(static_cast<T>(100.0));
        const int32_t noteBefore = this->getI(tuner::kIdNote);
        const float centsBefore = this->getF(tuner::kIdCents);
        t.takeFrequency(static_cast<T>(c.hz));
        SCOPED_TRACE(c.hz);
        if (c.note < 0) {
            EXPECT_EQ(this->getI(tuner::kIdNote), noteBefore);
            EXPECT_EQ(this->getF(tuner::kIdCents), centsBefore);
            EXPECT_EQ(t.smoothedFrequency(), static_cast<T>(100.0));
            continue;
        }
        EXPECT_EQ(this->getI(tuner::kIdNote), c.note);
        EXPECT_NEAR(this->getF(tuner::kIdCents), c.cents, 2e-3);
    }
    // Looks at the reading left by the last case, -17.4 cents.
    EXPECT_GT(this->getF(tuner::kIdCents), -20.0f);

    // A reference of 40 Hz puts the top note (604 Hz) under the range: a
    // reading above it is the top note, never past the table.
    ASSERT_TRUE(this->m->setParameterFloat(tuner::kIdReference, 40.0f));
    // The table follows the reference at once, without a prepare: 40/16 = 2.5 Hz for the first
    // note.
    EXPECT_DOUBLE_EQ(t.noteTable()[0].frequency, 2.5);
    t.takeFrequency(static_cast<T>(700.0));
    EXPECT_EQ(this->getI(tuner::kIdNote), 95);
    // 700 Hz against a top note of about 604 Hz is some 255 cents, so the reading may go well
    // beyond half a semitone when there is no higher note to choose.
    EXPECT_NEAR(this->getF(tuner::kIdCents), 1200.0 * std::log2(700.0 / t.noteTable()[95].frequency), 2e-3);
    EXPECT_EQ(this->getF(tuner::kIdReference), 40.0f);
    // The search itself on a table of exactly 96 entries (read past it, the
    // heap check stops the test).
    std::vector<TUNER_NOTE> exact(korTunerNoteCount);
    korBuildTunerNotes(exact.data(), korTunerNoteCount, 40.0);
    EXPECT_EQ(korNearestTunerNote(exact.data(), 700.0), 95);
    // The lower end behaves like the upper one: a frequency under the first note, 2.5 Hz here,
    // gives entry 0.
    EXPECT_EQ(korNearestTunerNote(exact.data(), 1.0), 0);
}

TYPED_TEST(Tools, TunerNoteNameTextAndItsIndexBounds) {
    auto& m = this->module("utl_tuner");
    std::string text = "kept";
    EXPECT_FALSE(m.getParameterText(tuner::kIdNoteName, text));
    EXPECT_EQ(text, "kept") << "no index set: the text stays";
    // The call returns false and still stores the index, as the next query shows, so the result
    // does not tell whether the index was taken.
    EXPECT_FALSE(m.setParameterInt(tuner::kIdTextNote, 36));
    m.getParameterText(tuner::kIdNoteName, text);
    EXPECT_EQ(text, "A 3");
    text = "again";
    m.getParameterText(tuner::kIdNoteName, text);
    EXPECT_EQ(text, "again") << "each index serves one query";
    // Valid indexes are 0 to 95. 96 is the first one past the table, and the extremes show that
    // the check works on both sides.
    for (int32_t bad : {96, 1000000, -2, std::numeric_limits<int32_t>::min()}) {
        m.setParameterInt(tuner::kIdTextNote, bad);
        text = "kept";
        m.getParameterText(tuner::kIdNoteName, text);
        EXPECT_EQ(text, "kept") << bad;
    }
    // The last valid index, after the refused ones, shows that a bad index leaves nothing behind
    // that blocks the next query.
    m.setParameterInt(tuner::kIdTextNote, 95);
    m.getParameterText(tuner::kIdNoteName, text);
    EXPECT_EQ(text, "G# 7");
}

// The note-name query comes from the panel's thread without the base's
// lock: it takes the engine lock itself, so it never reads the table while
// another thread (a block, a reference change) holds it.
TYPED_TEST(Tools, TunerNoteNameWaitsForTheEngineLock) {
    auto& m = this->module("utl_tuner");
    m.setParameterInt(tuner::kIdTextNote, 19);
    std::atomic<bool> done{false};
    std::string text;
    // The lock has to be held before the reader starts, otherwise the query could finish before
    // there is anything to wait for.
    this->engine.getLock()->Enter();
    std::thread reader([&] {
        m.getParameterText(tuner::kIdNoteName, text);
        done = true;
    });
    // Gives the reader time to reach the lock. A thread that starts late cannot make the check
    // fail, since done is then still false.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(done.load()) << "the query waits while the lock is held";
    // The release must come before the join: the reader needs the lock to finish, so joining first
    // would wait forever. After the join, text can be read here without a race.
    this->engine.getLock()->Leave();
    reader.join();
    EXPECT_TRUE(done.load());
    EXPECT_EQ(text, "E 1");
}

TYPED_TEST(Tools, TunerPayloadSizesDefaultsAndReference) {
    auto& m = this->module("utl_tuner");
    EXPECT_EQ(m.getPresetSize(), 44);
    EXPECT_TRUE(m.acceptsPresetSize(44));
    EXPECT_TRUE(m.acceptsPresetSize(48));
    EXPECT_FALSE(m.acceptsPresetSize(49));

    // A 48-byte payload in a program's block: its first 44 bytes are used.
    const int32_t header = m.getPresetBlockSize(KOR_PRESET_BLOCK_LONG) - 44;
    // The block is the module's own header followed by a longer payload. The header size comes
    // from the module's block size less its 44 payload bytes, so the test does not fix a header
    // length of its own.
    std::vector<uint8_t> block(static_cast<size_t>(header + 48), 0);
    std::unique_ptr<uint8_t[]> own = m.getPresetBlock(KOR_PRESET_BLOCK_LONG);
    std::memcpy(block.data(), own.get(), static_cast<size_t>(header));
    const double pitch = 432.0;
    // Payload layout as used here: the reference as a double at byte 0, the silence flag as a
    // 32-bit integer at byte 8, reserved bytes from 12 on.
    std::memcpy(block.data() + header, &pitch, 8);
    const int32_t silence = KOR_TRUE;
    std::memcpy(block.data() + header + 8, &silence, 4);
    // Byte 12 lies within the 44 bytes that are kept and must come back unchanged; byte 47 lies in
    // the four extra bytes that are accepted and dropped.
    block[static_cast<size_t>(header + 12)] = 0x5a;
    block[static_cast<size_t>(header + 47)] = 0x77;
    m.setPresetBlock(block.data(), static_cast<int32_t>(block.size()), KOR_PRESET_BLOCK_LONG);
    std::unique_ptr<uint8_t[]> p = m.OnGetPreset();
    ASSERT_EQ(std::memcmp(p.get(), block.data() + header, 44), 0);
    // The table checks below follow a new prepare, so the stored reference has gone through the
    // path a loaded program takes. 432 Hz puts entry 36 an octave lower, at 216.
    m.unprepare();
    m.prepare();
    EXPECT_EQ(this->getF(tuner::kIdReference), 432.0f);
    bool b = false;
    m.getParameterBool(tuner::kIdSilence, &b);
    EXPECT_TRUE(b);
    auto& t = this->template as<utl_tuner<TypeParam, TestFixture::B>>();
    EXPECT_DOUBLE_EQ(t.noteTable()[36].frequency, 216.0);

    // No payload: 440 Hz, silence off, the reserved bytes as they were.
    m.OnSetPreset(nullptr, 0);
    // Fetched again because the earlier p is a copy taken before the reset.
    p = m.OnGetPreset();
    double r = 0;
    std::memcpy(&r, p.get(), 8);
    EXPECT_EQ(r, 440.0);
    EXPECT_EQ(p[12], 0x5a);

    // A stored reference of 0, below 0 or NaN builds the table from 440 Hz.
    for (double bad : {0.0, -220.0, std::numeric_limits<double>::quiet_NaN(),
                       std::numeric_limits<double>::infinity()}) {
        // A fresh zeroed payload per round, so the reference is the one field that differs.
        // Infinity is among the values and falls back to 440 Hz like the rest.
        uint8_t payload[44] = {};
        std::memcpy(payload, &bad, 8);
        m.OnSetPreset(payload, 44);
        m.unprepare();
    m.prepare();
        EXPECT_DOUBLE_EQ(t.noteTable()[36].frequency, 220.0) << bad;
        EXPECT_STREQ(t.noteTable()[36].name, "A 3");
    }
}

// Each open string played alone reads its note within a cent.
TYPED_TEST(Tools, TunerReadsEachStringWithinACent) {
    // Table entries of the six strings in the order of kStrings. Entry 0 is an A, so 24 is the A
    // two octaves up, 110 Hz.
    const int32_t notes[6] = {19, 24, 29, 34, 38, 43};
    for (int s = 0; s < 6; ++s) {
        this->module("utl_tuner");
        this->openPanel("utl_tuner_gui");
        auto& t = this->template as<utl_tuner<TypeParam, TestFixture::B>>();
        this->run(this->tones({kStrings[s]}, 2.5, 44100.0, 0.2));
        SCOPED_TRACE(kStrings[s]);
        ASSERT_EQ(this->getI(tuner::kIdNote), notes[s]);
        const double expected = 1200.0 * std::log2(kStrings[s] / t.noteTable()[notes[s]].frequency);
        EXPECT_NEAR(this->getF(tuner::kIdCents), expected, 1.0);
        // The tolerance here is coarse, about 2.69 Hz, which at the lowest string would allow some
        // 55 cents. The strict check is the one on the cents above.
        EXPECT_NEAR(t.peakFrequency(), kStrings[s], 44100.0 / 16384.0);
        EXPECT_GT(this->getF(tuner::kIdConfidence), 1.5f) << "the panel shows the name above 1.5";
        // TearDown reaches just the last module, and the next round replaces this one, so the
        // panel has to be let go here.
        this->core().forgetGUI();
    }
}

// Without a panel nothing is measured and the signal passes bit for bit,
// silenced or not; with a panel the silence code gives exact zeros, and
// without it the signal passes bit for bit while measured.
TYPED_TEST(Tools, TunerPassesMeasuresOnlyWithPanelAndSilences) {
    using T = TypeParam;
    auto& m = this->module("utl_tuner", KOR_CHANNEL_MODE_STEREO);
    const std::vector<double> in = this->tones({110.0}, 1.0, 44100.0, 0.3);
    // The flag is set before a panel exists on purpose: it is stored but must not mute yet. The
    // same flag takes effect once the panel is open, without being set again.
    m.setParameterBool(tuner::kIdSilence, true);
    std::vector<T> out = this->run(in, 2);
    for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(out[i], static_cast<T>(in[i])) << i;
    EXPECT_EQ(this->getI(tuner::kIdNote), 0) << "nothing measured without a panel";

    this->openPanel("utl_tuner_gui");
    korTestBuffers<T> buf(512);
    buf.sine(0, 110.0, 44100.0, 0.3);
    buf.sine(1, 220.0, 44100.0, 0.3);
    m.process(buf.get(), 512, 2);
    // Exact zeros from the first sample of the first block, so the mute has no fade.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i) ASSERT_EQ(buf.at(c, i), T(0));
    m.setParameterBool(tuner::kIdSilence, false);
    out = this->run(in);
    for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(out[i], static_cast<T>(in[i])) << i;
    // 110 Hz is entry 24, which differs from the 0 read before the panel was opened.
    EXPECT_EQ(this->getI(tuner::kIdNote), 24) << "measured with the panel";
}

// With a panel open both tuners run their transforms inside process: in
// blocks of every size, mono and stereo, nothing is allocated.
TYPED_TEST(Tools, TunersAllocateNothingWhileMeasuring) {
    using T = TypeParam;
    for (const char* name : {"utl_tuner", "utl_multi_tuner"}) {
        for (int32_t channels : {1, 2}) {
            this->module(name, channels == 1 ? KOR_CHANNEL_MODE_MONO : KOR_CHANNEL_MODE_STEREO);
            this->openPanel((std::string(name) + "_gui").c_str());
            korTestBuffers<T> buf(4097);
            int32_t done = 0;
            // The sizes run from one sample to the full buffer of 4097, with odd ones that do not
            // line up with powers of two. They add up to 9513 samples, and eight repeats give
            // 76104, which the check on done relies on.
            for (int32_t n : {1, 63, 4097, 256, 4096, 1000}) {
                for (int rep = 0; rep < 8; ++rep) {
                    // The buffer is refilled before each block because processing overwrites it,
                    // and outside the allocation check, which covers process alone.
                    buf.sine(0, 146.83, 44100.0, 0.2, 0.01 * done);
                    buf.sine(1, 146.83, 44100.0, 0.2, 0.01 * done);
                    KOR_EXPECT_NO_ALLOCATION(this->m->process(buf.get(), n, channels));
                    done += n;
                }
            }
            ASSERT_GT(done, 70000) << "past the first transforms";
            this->core().forgetGUI();
        }
    }
}

// ---------------------------------------------------------------- meters

TYPED_TEST(Tools, LevelsGainReadingsLearnAndRelease) {
    using T = TypeParam;
    for (const char* name : {"utl_levels", "utl_stereo_levels"}) {
        SCOPED_TRACE(name);
        auto& m = this->module(name, KOR_CHANNEL_MODE_STEREO);
        const bool stereo = std::string(name) == "utl_stereo_levels";
        ASSERT_TRUE(m.setParameterFloat(levels::kIdAdjust, 6.0f));
        EXPECT_EQ(m.setParameterFloat(levels::kIdAdjust2, 6.0f), stereo) << "id 229 only in the stereo meter";
        EXPECT_EQ(this->getF(levels::kIdAdjust), 6.0f);
        // A block peaking at 0.5 (and a negative excursion that the maximum ignores).
        korTestBuffers<T> buf(1024);
        // Both channels sit at 0.25 with one sample of 0.5, so the expected peak comes from a
        // single sample and the gain can be read off the flat part as well.
        buf.fill(0, T(0.25));
        buf.fill(1, T(0.25));
        buf.at(0, 10) = T(0.5);
        buf.at(1, 10) = T(0.5);
        buf.at(0, 20) = T(-0.45);
        m.process(buf.get(), 64, 2);
        EXPECT_NEAR(static_cast<double>(buf.at(0, 10)), 0.5 * 2.0000273, 1e-6) << "+6 dB is 2.0000273";
        EXPECT_NEAR(static_cast<double>(buf.at(1, 5)), 0.25 * 2.0000273, 1e-6);
        // The level readings are taken after the gain, 8.656 x ln(1.0000137).
        EXPECT_NEAR(this->getF(levels::kIdLevelLeft), 8.656 * std::log(0.5 * 2.0000273), 1e-5) << "about 0.0001 dB";
        EXPECT_NEAR(this->getF(levels::kIdLevelRight), 8.656 * std::log(0.5 * 2.0000273), 1e-5);
        // The maximum is taken before the gain: 8.656 x ln(0.5) = -5.99988, in spite of the +6 dB
        // setting. That is what makes learning work, as minus this value is the gain that brings
        // the peak to 1.
        EXPECT_NEAR(this->getF(levels::kIdMax), -5.99988, 1e-5);
        // The panel's learn step: minus the maximum, held to -32 .. 32.
        const float learned = std::clamp(-this->getF(levels::kIdMax), -32.0f, 32.0f);
        m.setParameterFloat(levels::kIdAdjust, learned);
        EXPECT_NEAR(this->getF(levels::kIdAdjust), 5.99988, 1e-5);
        buf.fill(0, T(0));
        buf.at(0, 3) = T(0.5);
        m.process(buf.get(), 64, 1);
        EXPECT_NEAR(static_cast<double>(buf.at(0, 3)), 1.0, 2e-6) << "the learned level brings it to 0 dB";

        // Release: a fall per unit of time, 0.9 (0.912 dB) per 1024 samples
        // at 44.1 kHz, whatever the block length (a block of no samples
        // takes no time and leaves the reading).
        m.process(buf.get(), 64, 1);
        // The block before this one raised the level again, so the release starts from a high
        // reading and the silence that follows can show nothing but the fall.
        buf.zero();
        float before = this->getF(levels::kIdLevelLeft);
        for (int32_t frames : {64, 0, 17, 1024, 1}) {
            m.process(buf.get(), frames, 1);
            const float now = this->getF(levels::kIdLevelLeft);
            // For 64 frames the expected fall is 0.912 x 64/1024 = 0.057 dB, for 1024 frames the
            // full 0.912. A fixed factor per block would fail at the unequal lengths.
            EXPECT_NEAR(now - before, 8.656 * std::log(0.9) * frames / 1024.0, 1e-4) << frames;
            EXPECT_EQ(this->getF(levels::kIdLevelRight), now) << "a mono block copies the left level";
            before = now;
        }
    }
}

TYPED_TEST(Tools, LevelsStoredValuesMaximumAndStereo) {
    using T = TypeParam;
    auto& m = this->module("utl_stereo_levels", KOR_CHANNEL_MODE_STEREO);
    m.setParameterFloat(levels::kIdAdjust, -6.0f);
    m.setParameterFloat(levels::kIdAdjust2, 12.0f);
    korTestBuffers<T> buf(1024);
    buf.fill(0, T(-0.5));
    // One channel entirely negative and one positive: levels alike, maxima different.
    buf.fill(1, T(0.5));
    m.process(buf.get(), 32, 2);
    EXPECT_NEAR(static_cast<double>(buf.at(0, 0)), -0.5 * std::exp(-6.0 / 8.656), 1e-6);
    // Exp(12/8.656) is about 4.0001, so the output is about 2.0: the meter does not hold the
    // signal to 1.
    EXPECT_NEAR(static_cast<double>(buf.at(1, 0)), 0.5 * std::exp(12.0 / 8.656), 1e-6);
    // An all-negative input leaves the maximum at 0: it reads as silence,
    // and a learn from there would set the clamp limit, +32 dB.
    EXPECT_EQ(this->getF(levels::kIdMax), kLowest);
    EXPECT_NEAR(this->getF(levels::kIdMax2), -5.99988, 1e-5);
    // A mono block leaves the right maximum alone.
    buf.fill(0, T(0.9));
    // Would lift the right maximum to about -0.09 dB if the mono block read channel 1, so the
    // unchanged -5.99988 proves that it does not.
    buf.fill(1, T(0.99));
    m.process(buf.get(), 32, 1);
    EXPECT_NEAR(this->getF(levels::kIdMax), 8.656 * std::log(0.9), 1e-5);
    EXPECT_NEAR(this->getF(levels::kIdMax2), -5.99988, 1e-5);
    // The reset takes any value.
    m.setParameterBool(levels::kIdResetMax, false);
    EXPECT_EQ(this->getF(levels::kIdMax), kLowest);
    EXPECT_EQ(this->getF(levels::kIdMax2), kLowest);

    // Stored values: the lowest float and NaN mute, +inf acts as 0.5 dB.
    const struct {
        // What is stored, what it does and what reads back are three separate things: NaN mutes
        // and yet reads 0.5. 40 dB goes through as it is, so the 32 dB limit of the learn step
        // does not apply to values set directly.
        float stored;
        double gain;
        float reads;
    } cases[] = {
        {kLowest, 0.0, kLowest},
        {std::numeric_limits<float>::quiet_NaN(), 0.0, 0.5f},
        {std::numeric_limits<float>::infinity(), std::exp(0.5 / 8.656), 0.5f},
        {40.0f, std::exp(40.0 / 8.656), 40.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        m.setParameterFloat(levels::kIdAdjust, c.stored);
        EXPECT_EQ(this->getF(levels::kIdAdjust), c.reads);
        buf.fill(0, T(0.25));
        m.process(buf.get(), 32, 1);
        // The tolerance grows with the gain, which reaches about 101.6 at 40 dB. For a gain of 0
        // just 1e-30 remains, so a muted block has to be silent in effect.
        EXPECT_NEAR(static_cast<double>(buf.at(0, 7)), 0.25 * c.gain, 1e-6 * c.gain + 1e-30);
    }
    // After silence the level falls until it reads silence.
    m.setParameterFloat(levels::kIdAdjust, kLowest);
    // The stored gain of 0 turns the buffer to zeros in the first block, and it stays so. 0.9^8000
    // is about 1e-366, below the smallest double, so the reading has to arrive at silence in both
    // precisions.
    for (int i = 0; i < 8000; ++i) m.process(buf.get(), 1024, 1);
    EXPECT_EQ(this->getF(levels::kIdLevelLeft), kLowest);
}

// ---------------------------------------------------------------- utl_multi_tuner

TYPED_TEST(Tools, MultiTunerRatesHopsAndFirstResults) {
    using M = utl_multi_tuner<TypeParam, TestFixture::B>;
    // The hops are 2048 divided by the decimation, cut to whole: 2048/9 gives 227 and 2048/19
    // gives 107. Counted in input samples, the step between analyses thus stays near 2048 at the
    // different rates, 227 x 9 = 2043 for example.
    const struct {
        float rate;
        int32_t decimation, hop;
    } cases[] = {{44100.0f, 8, 256}, {48000.0f, 9, 227}, {96000.0f, 19, 107}, {4000.0f, 1, 2048}};
    for (const auto& c : cases) {
        // The rate must be set before module(), because its prepare fixes the decimation and the
        // hop.
        this->engine.setExternalSampleRate(c.rate);
        this->module("utl_multi_tuner");
        EXPECT_EQ(this->template as<M>().decimation(), c.decimation) << c.rate;
        EXPECT_EQ(this->template as<M>().hop(), c.hop) << c.rate;
    }
    this->engine.setExternalSampleRate(44100.0f);
    this->module("utl_multi_tuner");
    this->openPanel("utl_multi_tuner_gui");
    auto& t = this->template as<M>();
    // One sample short of 65536, which is 8192 decimated samples at a decimation of 8. The odd
    // block size makes the count hold across block borders. The constant input does not matter, as
    // only the number of analyses is checked.
    this->run(std::vector<double>(65535, 0.01), 1, 4097);
    EXPECT_EQ(t.analyses(), 0);
    this->run(std::vector<double>(1, 0.01));
    EXPECT_EQ(t.analyses(), 1) << "the first results after 65536 samples";
    // The same edge for the hop: 256 decimated samples are 2048 input samples, so 2047 give no new
    // result and the next one does.
    this->run(std::vector<double>(2047, 0.01), 1, 2047);
    EXPECT_EQ(t.analyses(), 1);
    this->run(std::vector<double>(1, 0.01));
    EXPECT_EQ(t.analyses(), 2) << "then one every hop of 256 decimated samples";
}

// Each string alone, and all six ringing together, read within a cent.
TYPED_TEST(Tools, MultiTunerReadsSixStringsWithinACent) {
    const int32_t notes[6] = {19, 24, 29, 34, 38, 43};
    // Takes the module inside the lambda because the loop below replaces it between calls. The
    // cents of neighbouring strings are two ids apart, the clarity values one.
    auto check = [&](const char* what, std::initializer_list<int> strings) {
        auto& t = this->template as<utl_multi_tuner<TypeParam, TestFixture::B>>();
        for (int s : strings) {
            const double expected = 1200.0 * std::log2(kStrings[s] / t.noteTable()[notes[s]].frequency);
            EXPECT_NEAR(this->getF(multituner::kIdCents + 2 * s), expected, 1.0) << what << " string " << s;
            EXPECT_GT(this->getF(multituner::kIdClarity + s), 10.0f) << what << " string " << s;
        }
    };
    for (int s = 0; s < 6; ++s) {
        this->module("utl_multi_tuner");
        this->openPanel("utl_multi_tuner_gui");
        // 1.8 seconds are 79380 samples, past the 65536 that the first result takes.
        this->run(this->tones({kStrings[s]}, 1.8, 44100.0));
        check("alone", {s});
        this->core().forgetGUI();
    }
    this->module("utl_multi_tuner");
    this->openPanel("utl_multi_tuner_gui");
    this->run(this->tones({kStrings[0], kStrings[1], kStrings[2], kStrings[3], kStrings[4], kStrings[5]}, 1.8,
                          44100.0));
    check("together", {0, 1, 2, 3, 4, 5});
}

TYPED_TEST(Tools, MultiTunerBandEdgesTargetsAndReference) {
    auto& m = this->module("utl_multi_tuner");
    this->openPanel("utl_multi_tuner_gui");
    // String 2 is 2 % sharp: the reading stays within its band, about +34 cents.
    this->run(this->tones({110.0 * 1.02}, 1.8, 44100.0));
    // String 2 is index 1, hence the offset of 2. 1200 x log2(1.02) is 34.3 cents, and the
    // tolerance is wider than elsewhere because the tone lies near the edge of the band.
    EXPECT_NEAR(this->getF(multituner::kIdCents + 2), 1200.0 * std::log2(1.02), 4.0);

    // Targets: 96 is no note ("-", 0 cents); indexes past the table (the
    // panel steps them without a bound) act as no note; a target above
    // 2700 Hz keeps its band within the spectrum.
    const struct {
        int32_t target;
        const char* name;
    } cases[] = {{96, "-"}, {97, "-"}, {-1, "-"}, {1 << 30, "-"}, {95, "G# 7"}, {0, "A 0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        // The offset of 4 is index 2, the third string, and the same offset is used for its cents
        // below.
        m.setParameterInt(multituner::kIdTarget + 4, c.target);
        int32_t back = 0;
        m.getParameterInt(multituner::kIdTarget + 4, &back);
        EXPECT_EQ(back, c.target) << "stored as given";
        std::string text;
        m.getParameterText(multituner::kIdTarget + 4, text);
        EXPECT_EQ(text, c.name);
        // The analysis is already filled by the tone above, so 4410 more samples cover at least
        // two further hops of 2048 and the new target is in the readings when they are checked.
        this->run(this->tones({110.0}, 0.1, 44100.0));
        const float cents = this->getF(multituner::kIdCents + 4);
        EXPECT_TRUE(std::isfinite(cents));
        // For the real notes the 110 Hz tone may be far from the target, so no value is expected
        // there beyond a finite one.
        if (std::string(c.name) == "-") {
            EXPECT_EQ(cents, 0.0f);
        }
    }

    // A stored reference of 0, below 0 or NaN builds the table from 440 Hz.
    auto& t = this->template as<utl_multi_tuner<TypeParam, TestFixture::B>>();
    for (double bad : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        // Changes the first 8 bytes of a copy of the current payload, so the targets and the other
        // settings stay as they were.
        std::unique_ptr<uint8_t[]> p = m.OnGetPreset();
        std::memcpy(p.get(), &bad, 8);
        m.OnSetPreset(p.get(), 68);
        m.unprepare();
    m.prepare();
        EXPECT_DOUBLE_EQ(t.noteTable()[19].frequency, 440.0 / 16.0 * std::pow(2.0, 19.0 / 12.0)) << bad;
        // This table has one more entry than the 96 notes: index 96 is the entry for no note.
        EXPECT_STREQ(t.noteTable()[96].name, "-");
        // 70560 samples fill a whole analysis on their own, so the reading comes from this tone
        // and not from the 110 Hz played before.
        this->run(this->tones({82.41}, 1.6, 44100.0));
        EXPECT_NEAR(this->getF(multituner::kIdCents), 0.0, 1.0) << bad;
    }
    // Set as a parameter, a bad reference falls back to 440 Hz at once, without a prepare.
    m.setParameterFloat(multituner::kIdReference, 0.0f);
    EXPECT_DOUBLE_EQ(t.noteTable()[36].frequency, 220.0);

    EXPECT_EQ(m.getPresetSize(), 68);
    EXPECT_TRUE(m.acceptsPresetSize(72));
    EXPECT_FALSE(m.acceptsPresetSize(73));
    // Bands without energy read their upper bin, also about +34 cents.
    this->core().forgetGUI();
    this->module("utl_multi_tuner");
    this->openPanel("utl_multi_tuner_gui");
    // Exactly one analysis, of pure silence.
    this->run(std::vector<double>(65536, 0.0));
    const double binHz = 44100.0 / 8.0 / 8192.0;
    auto& fresh = this->template as<utl_multi_tuner<TypeParam, TestFixture::B>>();
    for (int s = 0; s < 6; ++s) {
        const double G = fresh.noteTable()[multituner::kStandardTuning[s]].frequency;
        // The upper band edge is taken from the whole hertz of the note and rounded up to a bin of
        // about 0.673 Hz. For 82.4069 Hz: 82 x 1.02 = 83.64, bin 125, 84.11 Hz, about +35.5 cents.
        const double upper = std::ceil(std::trunc(G) * 1.02 / binHz) * binHz;
        EXPECT_NEAR(this->getF(multituner::kIdCents + 2 * s), 1200.0 * std::log2(upper / G), 0.01) << s;
        EXPECT_GT(this->getF(multituner::kIdCents + 2 * s), 20.0f) << s;
    }
}

TYPED_TEST(Tools, MultiTunerSilencesOnlyWithPanel) {
    using T = TypeParam;
    auto& m = this->module("utl_multi_tuner", KOR_CHANNEL_MODE_STEREO);
    m.setParameterBool(multituner::kIdSilence, true);
    const std::vector<double> in = this->tones({196.0}, 0.2, 44100.0, 0.3);
    std::vector<T> out = this->run(in, 2);
    for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(out[i], static_cast<T>(in[i])) << i;
    // The flag set above now takes effect: the following block must be exact zeros in both
    // channels, with no fade.
    this->openPanel("utl_multi_tuner_gui");
    korTestBuffers<T> buf(300);
    buf.sine(0, 110.0, 44100.0, 0.3);
    buf.sine(1, 220.0, 44100.0, 0.3);
    m.process(buf.get(), 300, 2);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 300; ++i) ASSERT_EQ(buf.at(c, i), T(0));
    m.setParameterBool(multituner::kIdSilence, false);
    out = this->run(in);
    for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(out[i], static_cast<T>(in[i])) << i;
}

// ---------------------------------------------------------------- utl_tube

TYPED_TEST(Tools, TubeOutputLevelLawAndInputMute) {
    using T = TypeParam;
    const std::vector<double> in = this->tones({220.0}, 0.1, 44100.0, 0.05);
    // Builds a new module for each run, with the same seed set before prepare, so two runs differ
    // just in the parameter and can be compared sample by sample. A negative id leaves the
    // defaults alone. The output level and the input level are ids 28 and 202.
    auto outputAt = [&](int32_t id, float db) {
        this->m = korCreateRegisteredModule<T>("utl_tube", &this->engine);
        dynamic_cast<korModuleFrameInfo*>(this->m.get())->frameSetSeed(7);
        this->m->resetChannelMode();
        this->m->resetPreset();
        this->m->prepare();
        EXPECT_EQ(this->m->getChannelMode(), KOR_CHANNEL_MODE_MONO);
        if (id >= 0) this->m->setParameterFloat(id, db);
        return this->run(in);
    };
    // Output at 0 dB, a gain of 1, so other settings should equal this run times their gain.
    const std::vector<T> reference = outputAt(28, 0.0f);
    const std::vector<T> fresh = outputAt(-1, 0.0f);
    double ratio = 0;
    // Takes the first sample of the second half that is large enough to divide by; near a zero
    // crossing the quotient would be mostly rounding. If there is none, ratio stays 0 and the
    // check fails.
    for (size_t i = in.size() / 2; i < in.size(); ++i)
        if (std::fabs(static_cast<double>(reference[i])) > 1e-3) {
            ratio = static_cast<double>(fresh[i]) / static_cast<double>(reference[i]);
            break;
        }
    // Exp(-16/8.656) = 0.157484. The usual 20 dB per decade law would give 0.158489, well outside
    // the tolerance.
    EXPECT_NEAR(ratio, 0.157484, 1e-5) << "the default output level is -16 dB by the 8.656 law";
    const struct {
        float db;
        double gain;
    } cases[] = {{-16.0f, 0.157484},
                 {6.0f, 2.0000273},
                 {40.0f, std::exp(40.0 / 8.656)},
                 {kLowest, 0.0},
                 {std::numeric_limits<float>::quiet_NaN(), 0.0},
                 {std::numeric_limits<float>::infinity(), std::exp(0.5 / 8.656)}};
    for (const auto& c : cases) {
        const std::vector<T> out = outputAt(28, c.db);
        // Skips the start-up in the first half and checks every 97th sample. The small constant in
        // the tolerance keeps it above zero for the muted cases, at 1e-8.
        for (size_t i = in.size() / 2; i < in.size(); i += 97)
            ASSERT_NEAR(static_cast<double>(out[i]), c.gain * static_cast<double>(reference[i]),
                        1e-5 * (std::fabs(static_cast<double>(reference[i])) * c.gain + 1e-3))
                << c.db << " at " << i;
    }
    for (float db : {kLowest, std::numeric_limits<float>::quiet_NaN()}) {
        const std::vector<T> out = outputAt(202, db);
        // The second half alone is judged, so a start-up transient may pass.
        EXPECT_LT(korPeak(std::vector<double>(out.begin() + static_cast<long>(in.size() / 2), out.end())), 1e-6)
            << "a muted input leaves the stage at rest";
    }
}

TYPED_TEST(Tools, TubeDcDecaysThroughTheBlocker) {
    for (float rate : {44100.0f, 48000.0f}) {
        this->engine.setExternalSampleRate(rate);
        this->module("utl_tube");
        // A steady 0.05 is the worst case for the blocker: it must let the step through in the
        // first 200 samples and hold the output under 1e-3 from 0.1 seconds on, at both rates.
        const std::vector<TypeParam> out = this->run(std::vector<double>(static_cast<size_t>(0.3 * rate), 0.05));
        double peak = 0;
        for (size_t i = 0; i < 200; ++i) peak = std::max(peak, std::fabs(static_cast<double>(out[i])));
        EXPECT_GT(peak, 1e-3) << "the step passes at first";
        for (size_t i = static_cast<size_t>(0.1 * rate); i < out.size(); ++i)
            ASSERT_LT(std::fabs(static_cast<double>(out[i])), 1e-3) << rate << " at " << i;
    }
}

TYPED_TEST(Tools, TubeAndTonestackTweakHandOvers) {
    auto& m = this->module("utl_tube");
    korTweakRecorder dialog;
    EXPECT_EQ(m.OnCreateTweakComponents(&dialog), 1);
    EXPECT_EQ(dialog.iCurrentColumn, 1);
    korTweakPageRecorder page;
    m.OnTweakTube(&page, 0);
    std::unique_ptr<uint8_t[]> p = m.OnGetPreset();
    korcTubeSettings defaults;
    korcTubeSettings::setDefaults(1, &defaults);
    ASSERT_EQ(page.records.size(), 1u);
    // The page gets a pointer to the module's own record, which is compared here by content; in
    // the payload the same record starts at byte 4.
    EXPECT_EQ(std::memcmp(page.records.back(), &defaults, sizeof defaults), 0) << "the valve record in place";
    EXPECT_EQ(std::memcmp(p.get() + 4, &defaults, sizeof defaults), 0);

    // Replaces the valve module, so m and the record pointer held by the first page must not be
    // used from here on.
    auto& s = this->module("utl_tonestack");
    korTweakRecorder dialog2;
    EXPECT_EQ(s.OnCreateTweakComponents(&dialog2), 1);
    EXPECT_EQ(dialog2.iCurrentColumn, 1);
    korTweakPageRecorder page2;
    s.OnTweakTonestack(&page2, 0);
    ASSERT_EQ(page2.records.size(), 1u);
    // Written through the pointer the page was given. If the module had handed out a copy, the
    // payload fetched next would still hold the old circuit.
    static_cast<korcTonestackSettings*>(page2.records.back())->circuitId = 2;
    p = s.OnGetPreset();
    int32_t circuit = 0;
    std::memcpy(&circuit, p.get() + 16, 4);
    EXPECT_EQ(circuit, 2) << "the page edits the stored record";
}

// ---------------------------------------------------------------- utl_tonestack

TYPED_TEST(Tools, TonestackKnobsAtOnceCircuitAtPrepare) {
    auto& m = this->module("utl_tonestack");
    // Measures the module as it stands, with a new meter for each call, and does not prepare it.
    // That is what lets the test tell settings that act at once from those that wait.
    auto gainAt = [&](double hz) {
        korResponseMeter meter(44100.0);
        return meter.tone(korModuleSystem(m), hz, 1e-3, 0.2, 0.1).gainDb;
    };
    // The default knob position of 5 is the reference; ids 1 and 3 are the bass and the treble.
    const double bass5 = gainAt(50.0);
    m.setParameterFloat(1, 0.0f);
    const double bass0 = gainAt(50.0);
    EXPECT_LT(bass0, bass5 - 10.0) << "the bass knob acts at once";
    m.setParameterFloat(1, 10.0f);
    EXPECT_GT(gainAt(50.0), bass5 + 2.0);
    m.setParameterFloat(3, 0.0f);
    const double treble0 = gainAt(4000.0);
    m.setParameterFloat(3, 10.0f);
    EXPECT_GT(gainAt(4000.0), treble0 + 3.0) << "the treble knob acts at once";
    // +inf is stored, reads 0.5 and acts as 0.5.
    m.setParameterFloat(1, std::numeric_limits<float>::infinity());
    EXPECT_EQ(this->getF(1), 0.5f);
    const double inf = gainAt(100.0);
    // The same value as a plain number must give the same gain as the infinity before it, so what
    // is read back is also what is applied.
    m.setParameterFloat(1, 0.5f);
    EXPECT_NEAR(gainAt(100.0), inf, 1e-9);

    // A circuit change in the record waits for the next prepare, also past a knob change.
    m.setParameterFloat(1, 5.0f);
    // Both knobs go back to 5 before the reference is taken, so the gain change after the prepare
    // comes from the circuit alone.
    m.setParameterFloat(3, 5.0f);
    const double circuit1 = gainAt(300.0);
    std::unique_ptr<uint8_t[]> p = m.OnGetPreset();
    const int32_t two = 2;
    // The circuit number is a 32-bit integer at byte 16 of the 212-byte payload; the bass knob is
    // the float at byte 0.
    std::memcpy(p.get() + 16, &two, 4);
    m.OnSetPreset(p.get(), 212);
    EXPECT_NEAR(gainAt(300.0), circuit1, 1e-9);
    // A knob change brings new filter values, and these must still be worked out from the circuit
    // in use. Picking up the stored circuit 2 here would lift the gain at 300 Hz by more than 6
    // dB.
    m.setParameterFloat(2, 5.0f);
    EXPECT_NEAR(gainAt(300.0), circuit1, 1e-9) << "a knob change keeps the old circuit";
    m.unprepare();
    m.prepare();
    EXPECT_GT(gainAt(300.0), circuit1 + 6.0) << "the prepare brings the circuit";
    // No payload: circuit 1, the knobs at 5, the other fields kept.
    p[20] = 0x33;
    // Marks a byte that belongs to no knob and not to the circuit, so the reset below can be seen
    // to leave it alone.
    m.OnSetPreset(p.get(), 212);
    m.OnSetPreset(nullptr, 0);
    p = m.OnGetPreset();
    int32_t circuit = 0;
    float bass = 0;
    std::memcpy(&circuit, p.get() + 16, 4);
    std::memcpy(&bass, p.get(), 4);
    EXPECT_EQ(circuit, 1);
    EXPECT_EQ(bass, 5.0f);
    EXPECT_EQ(p[20], 0x33);
}

// ---------------------------------------------------------------- utl_fanalyzer

TYPED_TEST(Tools, AnalyserReadOutOrder) {
    using T = TypeParam;
    auto& m = this->module("utl_fanalyzer", KOR_CHANNEL_MODE_STEREO);
    // Filled with -1 so that an element the read-out leaves unwritten cannot pass for a zero.
    std::vector<float> out(4096, -1.0f);
    // Before any block: zeros, and id 136 too.
    ASSERT_TRUE(m.getParameterData(135, out.data(), 4096));
    for (float v : out) ASSERT_EQ(v, 0.0f);
    // Id 134 is refused: 135 reads the ring of channel 0 and 136 that of channel 1.
    EXPECT_FALSE(m.getParameterData(134, out.data(), 4096));

    // k < 4096 samples (in a mono chain): out[1 .. k] newest first, zeros
    // elsewhere; channel 1 untouched.
    std::vector<double> in(1000);
    // Steps of 1/1024 are exact in float, differ from one another and start above zero, so each
    // place in the read-out can be compared for equality and told from an empty one.
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<double>(i + 1) / 1024.0;
    // Three blocks of 333 and one of a single sample, so the ring is written in uneven pieces.
    const std::vector<T> passed = this->run(in, 1, 333);
    for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(passed[i], static_cast<T>(in[i])) << "passed bit for bit";
    ASSERT_TRUE(m.getParameterData(135, out.data(), 4096));
    EXPECT_EQ(out[0], 0.0f);
    // Element 1 is in[999] and element 1000 is in[0]. Element 0 holds the oldest place of the
    // ring, which is still empty after 1000 samples.
    for (int32_t i = 1; i <= 1000; ++i) ASSERT_EQ(out[static_cast<size_t>(i)], static_cast<float>(in[1000 - i])) << i;
    for (size_t i = 1001; i < 4096; ++i) ASSERT_EQ(out[i], 0.0f) << i;
    ASSERT_TRUE(m.getParameterData(136, out.data(), 4096));
    for (float v : out) ASSERT_EQ(v, 0.0f);

    // A full ring, count 10: out[0] the oldest, then the nine newest, newest first.
    std::vector<double> more(5000);
    for (size_t i = 0; i < more.size(); ++i) more[i] = static_cast<double>(i) / 8192.0;
    // Run with two channels, so that the ring behind id 136, silent until now, fills as well.
    this->run(more, 2, 64);
    std::vector<float> ten(10);
    ASSERT_TRUE(m.getParameterData(136, ten.data(), 10));
    // Of 5000 samples the last 4096 remain, so the oldest is number 904. It comes first even when
    // just ten values are asked for.
    EXPECT_EQ(ten[0], static_cast<float>(more[5000 - 4096]));
    for (int i = 1; i < 10; ++i) EXPECT_EQ(ten[static_cast<size_t>(i)], static_cast<float>(more[static_cast<size_t>(5000 - i)]));
    // Count 5000: the ring, then zeros from the freshly grown scratch.
    std::vector<float> big(5000, -1.0f);
    ASSERT_TRUE(m.getParameterData(135, big.data(), 5000));
    EXPECT_EQ(big[0], static_cast<float>(more[5000 - 4096]));
    EXPECT_EQ(big[1], static_cast<float>(more[4999]));
    // Element 4095 is sample 905, the one after the oldest: with element 0 the whole ring is read
    // exactly once.
    EXPECT_EQ(big[4095], static_cast<float>(more[5000 - 4095]));
    for (size_t i = 4096; i < 5000; ++i) ASSERT_EQ(big[i], 0.0f) << i;
    // A prepare starts both rings from silence.
    m.unprepare();
    m.prepare();
    ASSERT_TRUE(m.getParameterData(135, out.data(), 4096));
    for (float v : out) ASSERT_EQ(v, 0.0f);
    // The display settings.
    m.setParameterBool(49, false);
    // Starts as the opposite of the expected value, so the getter has to write it. The next query
    // starts from false for the same reason.
    bool b = true;
    m.getParameterBool(49, &b);
    EXPECT_FALSE(b);
    m.getParameterBool(137, &b);
    EXPECT_TRUE(b) << "slow by default";
    EXPECT_EQ(this->getF(41), 6.0f);
}

}  // namespace

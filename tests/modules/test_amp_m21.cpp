// amp_m21 measured in both precisions: the default block byte for byte and
// the reset over edited component bytes; the control laws and designers as
// a table of cases; the dispatch of the ids without stock rows and the
// refused ones; the design rate of the oversampled core; the oversampled
// loop against the core step run by hand; channel and mid-cut routing by
// the state of the paths that do not run; aliasing with and without
// oversampling; the presence capacitor held in the feedback loop; the tweak
// list; the output pairs side by side in the single-precision engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "kit/korTestKit.h"
#include "modules/amp/korAmpM21.h"
#include "primitives/sessionlog/korBytes.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

template <typename T>
using M21 = amp_m21<T, std::is_same_v<T, double> ? 1 : 0>;

template <typename T>
class AmpM21 : public ::testing::Test {
protected:
    M21<T>& make(float rate = 44100.0f, int32_t factor = 2) {
        engine = std::make_unique<korTestEngine>(rate);
        holder = korCreateRegisteredModule<T>("amp_m21", engine.get());
        EXPECT_NE(holder, nullptr);
        auto* m = dynamic_cast<M21<T>*>(holder.get());
        m->frameSetSeed(11);
        m->resetChannelMode();
        m->prepare();
        if (factor != 2) m->prepareAt(factor);
        return *m;
    }
    std::vector<uint8_t> block() {
        std::unique_ptr<uint8_t[]> p = holder->OnGetPreset();
        return std::vector<uint8_t>(p.get(), p.get() + 3232);
    }
    void load(const std::vector<uint8_t>& b) {
        holder->OnSetPreset(b.data(), static_cast<int32_t>(b.size()));
        holder->unprepare();
        holder->prepare();
    }
    // Processes `frames` of a sine on channel 0 and returns the output.
    std::vector<double> run(int32_t frames, double hz, double level, double rate = 44100.0) {
        korTestBuffers<T> buf(frames);
        buf.sine(0, hz, rate, level);
        holder->process(buf.get(), frames, 1);
        std::vector<double> out(static_cast<size_t>(frames));
        for (int32_t i = 0; i < frames; ++i) out[static_cast<size_t>(i)] = static_cast<double>(buf.at(0, i));
        return out;
    }
    std::unique_ptr<korTestEngine> engine;
    std::unique_ptr<Ux_miscCoreAccess> holder;
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(AmpM21, Precisions);

float f32(const std::vector<uint8_t>& b, size_t at) { return korGetLE<float>(b.data() + at); }
int32_t i32(const std::vector<uint8_t>& b, size_t at) { return korGetLE<int32_t>(b.data() + at); }
void put(std::vector<uint8_t>& b, size_t at, float v) { std::memcpy(b.data() + at, &v, 4); }

// The valve records: each from its family's defaults with the module's
// values over them; the pairs three different valve types.
TYPED_TEST(AmpM21, DefaultValveRecords) {
    this->make();
    const std::vector<uint8_t> b = this->block();
    const struct {
        int32_t type;
        float co, vpp, rk, ck, rp, rg;
        int32_t noCk;
    } rows[12] = {
        {1, 22, 370, 0.68f, 47, 122, 0, 0},      {1, 1, 370, 0.68f, 2.2f, 122, 470, 0},
        {1, 1, 370, 0.68f, 1, 122, 1, 2006},     {1, 23, 370, 0.68f, 1, 122, 0, 2006},
        {1, 254, 370, 3.3f, 1, 122, 1, 2006},    {1, 35, 370, 0.68f, 1, 122, 114, 2006},
        {1, 31, 370, 0.68f, 1, 122, 1, 0},       {1, 27, 475, 15.38f, 1, 100, 1, 2006},
        {1, 28, 475, 15.38f, 1, 120, 1, 2006},   {10, -1, 480, 0, 50, 4, 2.2f, -1},
        {15, -1, 480, 0, 50, 4, 2.2f, -1},       {3, -1, 480, 0, 50, 4, 2.2f, -1},
    };
    for (int n = 0; n < 12; ++n) {
        SCOPED_TRACE(n);
        korcTubeSettings want;
        std::memset(static_cast<void*>(&want), 0, sizeof want);
        if (n < 9) korcTubeSettings::setDefaults35(rows[n].type, &want);
        else korcTubeSettings::setDefaults(rows[n].type, &want);
        if (rows[n].co >= 0) want.couplingFrequency = rows[n].co;
        want.vpp = rows[n].vpp;
        want.cathodeResistor = rows[n].rk;
        want.cathodeCapacitor = rows[n].ck;
        want.plateLoad = rows[n].rp;
        want.gridResistor = rows[n].rg;
        if (rows[n].noCk >= 0) want.unbypassedCathode = rows[n].noCk;
        if (n >= 9) {
            want.classAB = 1.0f;
            want.configuration = 2;
        }
        EXPECT_EQ(std::memcmp(b.data() + 24 + 180 * n, &want, 180), 0);
        EXPECT_EQ(i32(b, 24 + 180 * n), rows[n].type);
    }
    EXPECT_EQ(i32(b, 24 + 28), 5);    // character 5 in the triode records
    EXPECT_EQ(i32(b, 24 + 152), 35);  // one-table generation
}

// A reset restores knobs and circuit ids and keeps the bytes it does not
// name (tone-stack components, spare supply and transformer bytes, the tail).
TYPED_TEST(AmpM21, ResetKeepsUnnamedBytes) {
    this->make();
    std::vector<uint8_t> b = this->block();
    const size_t kept[] = {2184 + 12, 2184 + 40, 2332 + 100, 2480 + 24, 2628 + 80, 2744 + 30, 3104, 3231};
    for (size_t at : kept) b[at] = 0x5a;
    put(b, 2184, 1.0f);       // bass 1
    put(b, 2480 + 8, 2.0f);   // treble 3
    put(b, 3100, 3.0f);       // presence cap
    b[2184 + 16] = 7;         // circuit id
    this->holder->OnSetPreset(b.data(), 3232);
    this->holder->resetPreset();
    const std::vector<uint8_t> r = this->block();
    for (size_t at : kept) EXPECT_EQ(r[at], 0x5a) << at;
    EXPECT_EQ(f32(r, 2184), 5.0f);
    EXPECT_EQ(f32(r, 2488), 7.0f);
    EXPECT_EQ(f32(r, 3100), 1.0f);
    EXPECT_EQ(i32(r, 2200), 25);
    EXPECT_EQ(i32(r, 2348), 26);
}

// Control laws by their designed sections (the filter's own frequency,
// gain dB, level dB and Q), both precisions.
TYPED_TEST(AmpM21, ControlLaws) {
    auto& m = this->make();
    struct Set {
        int32_t id;
        char kind;  // 'f' float, 'b' switch
        float value;
    };
    struct Want {
        int32_t filter;
        double hz, gainDb, levelDb, q;  // NaN: not checked
    };
    const double X = std::nan("");
    const struct {
        const char* what;
        std::vector<Set> sets;
        std::vector<Want> want;
    } cases[] = {
        {"ch1 volume 7.5", {{106, 'f', 7.5f}}, {{2, 4815.0, -20.86, -8.16, X}, {3, 438.859, 1.569, 0.0, X}}},
        {"ch1 volume inf", {{106, 'f', kInf}}, {{2, X, X, X, X}}},  // compared with 0.5 below
        {"ch2 gain 5, switch off",
         {{20, 'b', 0}, {107, 'f', 5.0f}},
         {{27, 4767.1, -29.62, -17.07, X}, {28, 19.383, X, 0.0, 0.5}, {29, 294.047, 0.41, 0.0, X}}},
        {"ch2 gain 5, switch on", {{107, 'f', 5.0f}, {20, 'b', 1}}, {{27, 13132.311, X, X, X}, {29, X, 0.0, 0.0, X}}},
        {"ch3 gain 8.5", {{108, 'f', 8.5f}}, {{33, 308.72, -11.36, -17.08, X}, {34, 17384.283, -2.553, 0.0, X}}},
        {"master 2 at 2.5", {{21, 'b', 1}, {250, 'f', 2.5f}, {23, 'f', 9.0f}}, {{32, 15.437, 0.634, -22.004, X}}},
        {"master 2 at 0", {{250, 'f', 0.0f}}, {{32, X, X, -96.0, X}}},
        {"master 1 at 12", {{21, 'b', 0}, {23, 'f', 12.0f}}, {{32, 15.437, 2.59, -12.408, X}}},
        {"deep 10", {{261, 'f', 10.0f}}, {{37, 94.44, -24.9025, 0.0, 1.301}, {36, 167.0, X, 0.0, 0.5}}},
        {"deep 5", {{261, 'f', 5.0f}}, {{37, 87.543, -6.013, 0.0, 0.253}}},
        {"presence 10", {{247, 'f', 10.0f}}, {{38, 83.501, -12.2462, 0.0, X}}},
        {"presence 0", {{247, 'f', 0.0f}}, {{38, 11.735, 0.026, 0.0, X}}},
        {"mid-cut intensity 0.7",
         {{155, 'f', 0.7f}},
         {{15, 1863.721, -0.0069, -23.5, X}, {16, 594.889, -1.83968, 0.0, 0.1257}, {17, 28.068, 10.67868, 0.0, X},
          {18, 11559.4, X, 0.0, 0.497}}},
        {"mid-cut level 5", {{154, 'f', 5.0f}}, {{19, 32.842, 1.886, 1.475, X}, {20, 2645.175, 1.756, 0.0, X}}},
        {"ch2 volume 5", {{272, 'f', 5.0f}}, {{24, X, X, -20.008, X}}},
        {"ch3 volume 10", {{273, 'f', 10.0f}}, {{21, 113.299, 3.116, -4.648, X}, {22, 3651.444, 16.398, 0.0, X}}},
        {"ch3 volume 0", {{273, 'f', 0.0f}}, {{21, X, X, -36.39, X}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const Set& s : c.sets) {
            if (s.kind == 'f') ASSERT_TRUE(m.setParameterFloat(s.id, s.value));
            else ASSERT_TRUE(m.setParameterBool(s.id, s.value != 0.0f));
        }
        for (const Want& w : c.want) {
            SCOPED_TRACE(w.filter);
            const auto& f = m.filters[w.filter];
            auto near = [](double got, double want) {
                if (!std::isnan(want)) {
                    EXPECT_NEAR(got, want, std::fabs(want) * 2e-4 + 6e-3);
                }
            };
            near(static_cast<double>(f.frequency), w.hz);
            near(static_cast<double>(f.gain), w.gainDb);
            near(KOR_DB_DIVISOR * std::log(static_cast<double>(f.level)), w.levelDb);
            near(static_cast<double>(f.Q), w.q);
        }
        if (std::string(c.what) == "ch1 volume inf") {
            const TypeParam hz = m.filters[2].frequency, level = m.filters[2].level;
            m.setParameterFloat(106, 0.5f);
            EXPECT_EQ(m.filters[2].frequency, hz);
            EXPECT_EQ(m.filters[2].level, level);
        }
    }
    // Output level: 0, +32, -32 dB, and the lowest float is silence; 28 and
    // 248 are one control.
    const struct {
        int32_t id;
        float db;
        double gain;
    } out[] = {{248, 0.0f, 0.000911}, {28, 32.0f, 0.03673}, {248, -32.0f, 0.0000226}, {28, -3.4028235e38f, 0.0}};
    for (const auto& o : out) {
        ASSERT_TRUE(m.setParameterFloat(o.id, o.db));
        EXPECT_NEAR(static_cast<double>(m.outputGain), o.gain, o.gain * 2e-3) << o.db;
        float a = 1, b = 2;
        m.getParameterFloat(28, &a);
        m.getParameterFloat(248, &b);
        EXPECT_EQ(a, o.db);
        EXPECT_EQ(b, o.db);
    }
    EXPECT_EQ(m.outputGain, TypeParam(0));
}

// Ids without stock rows are answered; 4 is refused on set and answered on
// get without a value; 180..182 are accepted and ignored; other ids are 0.
TYPED_TEST(AmpM21, Dispatch) {
    auto& m = this->make();
    const std::vector<uint8_t> before = this->block();
    float f = -7.0f;
    int32_t i = -7;
    bool b = true;
    EXPECT_FALSE(m.OnSetParameter(4, 1.0f, 1, true));
    EXPECT_TRUE(m.OnGetParameter(4, &f, &i, &b));
    for (int32_t id : {180, 181, 182}) {
        EXPECT_TRUE(m.OnSetParameter(id, 3.0f, 3, true));
        EXPECT_TRUE(m.OnGetParameter(id, &f, &i, &b));
    }
    EXPECT_EQ(f, -7.0f);
    EXPECT_EQ(i, -7);
    EXPECT_TRUE(b);
    EXPECT_EQ(this->block(), before);
    for (int32_t id : {3, 18, 22, 275, 999}) {
        EXPECT_FALSE(m.OnSetParameter(id, 1.0f, 1, true)) << id;
        EXPECT_FALSE(m.OnGetParameter(id, &f, &i, &b)) << id;
    }
    const struct {
        int32_t id;
        float value;
    } floats[] = {{154, 5.0f}, {155, 0.7f}, {267, 7.0f}, {268, 5.0f}, {269, 7.0f}, {272, 7.5f}, {273, 7.0f}};
    for (const auto& c : floats) {
        float v = -1;
        EXPECT_TRUE(m.getParameterFloat(c.id, &v)) << c.id;
        EXPECT_EQ(v, c.value) << c.id;
    }
    // Every id the panel reads back is answered with its kind.
    for (int32_t id : {23, 106, 107, 108, 154, 155, 244, 245, 246, 247, 248, 250, 261, 263, 264, 265, 267, 268, 269,
                       272, 273})
        EXPECT_TRUE(m.getParameterFloat(id, &f)) << id;
    for (int32_t id : {19, 20, 21}) EXPECT_TRUE(m.getParameterBool(id, &b)) << id;
    EXPECT_TRUE(m.getParameterInt(274, &i));
    EXPECT_EQ(i, 1);  // a new module starts on the second channel
    // The channel: stored, active, read back; nothing else changes.
    ASSERT_TRUE(m.setParameterInt(274, 2));
    EXPECT_EQ(m.activeChannel, 2);
    EXPECT_TRUE(m.getParameterInt(274, &i));
    EXPECT_EQ(i, 2);
    std::vector<uint8_t> now = this->block();
    EXPECT_EQ(i32(now, 0), 2);
    now[0] = before[0];
    EXPECT_EQ(now, before);
    // A tone-stack knob stores the raw value and uses it sanitised.
    ASSERT_TRUE(m.setParameterFloat(267, kInf));
    EXPECT_EQ(f32(this->block(), 2480), kInf);
    EXPECT_EQ(m.tonestack3.settings.bass, TypeParam(0.5f));
    m.getParameterFloat(267, &f);
    EXPECT_EQ(f, 0.5f);
    ASSERT_TRUE(m.setParameterFloat(265, 1e-40f));
    EXPECT_EQ(m.tonestack2.settings.treble, TypeParam(0));
    m.getParameterFloat(265, &f);
    EXPECT_EQ(f, 0.0f);
}

// The core runs at twice the engine rate, the signal stage at the engine
// rate; the feedback scale follows the stored amount.
TYPED_TEST(AmpM21, DesignRatesAndFeedbackScale) {
    for (float rate : {44100.0f, 96000.0f}) {
        SCOPED_TRACE(rate);
        auto& m = this->make(rate);
        const TypeParam fo = TypeParam(2 * rate);
        for (int k = 0; k <= 38; ++k) {
            if (k == 1 || k == 23 || k == 26 || k == 29 || k == 35) continue;  // 29: flat with the switch on
            EXPECT_EQ(m.filters[k].sampleRate, fo) << k;
        }
        EXPECT_EQ(m.inputStage.sampleRate, 2.0 * rate);
        for (auto* s : {&m.stageT3A, &m.stageT4A, &m.stageT5A, &m.stageCh3A, &m.stageCh3B, &m.stageCh2,
                        &m.phaseSplitterP, &m.phaseSplitterN})
            EXPECT_EQ(s->sampleRate, fo);
        for (auto* s : {&m.outputPair1, &m.outputPair2, &m.outputPair3}) EXPECT_EQ(s->sampleRate, fo);
        EXPECT_EQ(m.signalIO.sampleRate, TypeParam(rate));
        EXPECT_EQ(m.oversampler.factor, 2);
        EXPECT_EQ(m.phaseSplitterP.partner, &m.phaseSplitterN);
        EXPECT_EQ(m.phaseSplitterP.topFilter.kind, 2);
        EXPECT_EQ(m.phaseSplitterN.topFilter.kind, 2);
    }
    auto& m = this->make();
    const double p = (static_cast<double>(m.outputPair1.getOutputScale()) + m.outputPair2.getOutputScale() +
                      m.outputPair3.getOutputScale()) *
                     (static_cast<double>(m.phaseSplitterP.getOutputScale()) + m.phaseSplitterN.getOutputScale());
    const double full = static_cast<double>(0.9f) / (p == 0.0 ? 1.0 : p) * 3.586275;
    EXPECT_NEAR(static_cast<double>(m.feedbackGain), full, std::fabs(full) * 1e-6);
    EXPECT_GT(std::fabs(full), 0.0);
    std::vector<uint8_t> b = this->block();
    put(b, 2736, 0.0f);
    this->load(b);
    EXPECT_EQ(m.feedbackGain, TypeParam(0));
    put(b, 2736, kInf);
    this->load(b);
    EXPECT_NEAR(static_cast<double>(m.feedbackGain), 0.5 * full, std::fabs(full) * 1e-6);
}

// The oversampled loop: with factor 2 each sample runs the core twice (on
// the filtered midpoint, then the filtered sample) and gives the mean after
// the down filter; with factor 1 once on the sample itself. A twin module
// run by hand through the same pieces gives the same output to the bit.
TYPED_TEST(AmpM21, OversampledLoopAgainstTheCoreByHand) {
    using T = TypeParam;
    for (int32_t factor : {1, 2}) {
        SCOPED_TRACE(factor);
        auto& a = this->make(44100.0f, factor);
        korTestEngine e2(44100.0f);
        auto h2 = korCreateRegisteredModule<T>("amp_m21", &e2);
        auto& b = *dynamic_cast<M21<T>*>(h2.get());
        b.frameSetSeed(11);
        b.resetChannelMode();
        b.prepare();
        if (factor != 2) b.prepareAt(factor);
        ASSERT_EQ(b.oversampler.factor, factor);
        const int32_t n = 2000;
        korTestBuffers<T> buf(n);
        buf.sine(0, 997.0, 44100.0, 0.3);
        std::vector<T> in(buf.ch(0), buf.ch(0) + n);
        a.process(buf.get(), n, 1);
        int32_t differ = 0;
        double peak = 0;
        for (int32_t i = 0; i < n; ++i) {
            const T x = b.signalIO.tickInput(in[static_cast<size_t>(i)], 0);
            T y;
            if (factor == 1) {
                y = b.step(x, 0);
            } else {
                const T m = (b.oversampler.lastInput[0] + x) * T(0.5);
                b.oversampler.lastInput[0] = x;
                const T u1 = b.oversampler.upFilter.tickBiquad(m, 0);
                const T u2 = b.oversampler.upFilter.tickBiquad(x, 0);
                const T r1 = b.step(u1, 0);
                const T r2 = b.step(u2, 0);
                const T d1 = b.oversampler.downFilter.tickBiquad(r1, 0);
                const T d2 = b.oversampler.downFilter.tickBiquad(r2, 0);
                y = (d1 + d2) * T(0.5);
            }
            y = b.signalIO.tickOutput(y, 0) * (b.outputGain * T(4.0));
            if (y != buf.at(0, i)) ++differ;
            peak = std::max(peak, std::fabs(static_cast<double>(y)));
        }
        EXPECT_EQ(differ, 0);
        EXPECT_GT(peak, 1e-4);
    }
}

// Channel routing: each channel's own sections run, the others keep their
// state through 1 s; channel values other than 0 and 1 play channel 3.
TYPED_TEST(AmpM21, ChannelsAndMidcutRouting) {
    auto& m = this->make();
    const char* hashes[3] = {"hash:ch1", "hash:ch2", "hash:ch3"};
    for (int32_t ch : {0, 1, 2, 0}) {
        SCOPED_TRACE(ch);
        ASSERT_TRUE(m.setParameterInt(274, ch));
        double before[3];
        for (int k = 0; k < 3; ++k) before[k] = m.ampValue(hashes[k]);
        this->run(44100, 440.0, 0.2);
        for (int k = 0; k < 3; ++k) {
            if (k == ch) EXPECT_NE(m.ampValue(hashes[k]), before[k]) << k;
            else EXPECT_EQ(m.ampValue(hashes[k]), before[k]) << k;
        }
    }
    // Channel 5 and channel 2 (the third) give the same output.
    std::vector<double> third, five;
    for (int32_t ch : {2, 5}) {
        this->make();
        this->holder->setParameterInt(274, ch);
        (ch == 2 ? third : five) = this->run(8192, 440.0, 0.3);
    }
    EXPECT_EQ(third, five);
    EXPECT_GT(korPeak(third), 1e-4);
    // Mid-cut: 2006 runs the six sections, 0 and 1 the two plain ones (the
    // flag as it stands in the block; a preparation stores it as 2006 or 0).
    auto& n = this->make();
    for (int32_t flag : {KOR_TRUE, 0, 1}) {
        SCOPED_TRACE(flag);
        n.record().midcutOn = flag;
        const double cut = n.ampValue("hash:midcut"), plain = n.ampValue("hash:plain");
        this->run(4096, 440.0, 0.2);
        EXPECT_EQ(n.ampValue("hash:midcut") != cut, flag == KOR_TRUE);
        EXPECT_EQ(n.ampValue("hash:plain") != plain, flag != KOR_TRUE);
    }
}

// Power below 10 kHz and above 50 Hz of a steady output (Hann window).
double energyBelow(const std::vector<double>& y, size_t from, size_t n, double rate, double hz) {
    std::vector<double> w(n);
    for (size_t i = 0; i < n; ++i)
        w[i] = y[from + i] * (0.5 - 0.5 * std::cos(2.0 * 3.14159265358979323846 * static_cast<double>(i) / static_cast<double>(n)));
    std::vector<double> c(n), s(n);
    for (size_t i = 0; i < n; ++i) {
        c[i] = std::cos(2.0 * 3.14159265358979323846 * static_cast<double>(i) / static_cast<double>(n));
        s[i] = std::sin(2.0 * 3.14159265358979323846 * static_cast<double>(i) / static_cast<double>(n));
    }
    const size_t lo = static_cast<size_t>(50.0 / rate * static_cast<double>(n));
    const size_t hi = static_cast<size_t>(hz / rate * static_cast<double>(n));
    double e = 0;
    for (size_t k = lo; k <= hi; ++k) {
        double re = 0, im = 0;
        size_t idx = 0;
        for (size_t i = 0; i < n; ++i) {
            re += w[i] * c[idx];
            im -= w[i] * s[idx];
            idx += k;
            if (idx >= n) idx -= n;
        }
        e += re * re + im * im;
    }
    return e;
}

// A 12 kHz tone driven hard (full scale into channels 1 and 2): the folded
// harmonics below 10 kHz are weaker with the core at twice the rate than at
// the engine rate.
TYPED_TEST(AmpM21, OversamplingLowersAliasing) {
    for (int32_t channel : {0, 1}) {
        double e[2] = {0, 0};
        for (int32_t factor : {1, 2}) {
            auto& m = this->make(44100.0f, factor);
            m.setParameterInt(274, channel);
            const std::vector<double> y = this->run(44100 / 2 + 8192, 12000.0, 1.0);
            e[factor - 1] = energyBelow(y, 44100 / 2, 8192, 44100.0, 10000.0);
        }
        const double db = 10.0 * std::log10(e[0] / e[1]);
        std::printf("channel %d: alias energy below 10 kHz %.1f dB lower with factor 2\n", channel + 1, db);
        EXPECT_GT(db, 6.0) << channel;
    }
}

// A presence capacitor of 0 or below (a damaged block, or the page's own
// range) is used as 0.01 uF: the feedback shelf keeps a positive corner and
// the loop stays bounded when driven hard.
TYPED_TEST(AmpM21, PresenceCapHeldInTheLoop) {
    auto& m = this->make();
    for (float cap : {-0.5f, 0.0f, -1e30f}) {
        SCOPED_TRACE(cap);
        std::vector<uint8_t> b = this->block();
        put(b, 3100, cap);
        this->load(b);
        EXPECT_NEAR(static_cast<double>(m.filters[38].frequency), 83.501 / 0.01,
                    8350.1 * 1e-4);  // below 0.49 x 88.2 kHz
        const std::vector<double> y = this->run(44100, 110.0, 1.0);
        EXPECT_LT(korPeak(y), 10.0);
        EXPECT_TRUE(std::isfinite(korRms(y)));
    }
}

// The float instance computes its input stage in double.
TEST(AmpM21Precision, FloatInputStageIsDouble) {
    static_assert(std::is_same_v<decltype(M21<float>::inputStage), korcTube35<double, 0>>);
    static_assert(std::is_same_v<decltype(M21<float>::stageT3A), korcTube35<float, 0>>);
    korTestEngine ef(44100.0f), ed(44100.0f);
    auto f = korCreateRegisteredModule<float>("amp_m21", &ef);
    auto d = korCreateRegisteredModule<double>("amp_m21", &ed);
    for (Ux_miscCoreAccess* m : {static_cast<Ux_miscCoreAccess*>(f.get()), static_cast<Ux_miscCoreAccess*>(d.get())}) {
        dynamic_cast<korModuleFrameInfo*>(m)->frameSetSeed(3);
        m->resetChannelMode();
        m->prepare();
    }
    int32_t differ = 0;
    for (int i = 0; i < 4800; ++i) {
        const double x = static_cast<double>(static_cast<float>(0.3 * std::sin(i * 0.0577)));
        const float yf = static_cast<float>(dynamic_cast<korAmpInfo*>(f.get())->ampTickFirstStage(x, 0));
        const float yd = static_cast<float>(dynamic_cast<korAmpInfo*>(d.get())->ampTickFirstStage(x, 0));
        if (yf != yd) ++differ;
    }
    EXPECT_EQ(differ, 0);
}

// The single-precision engine runs its three output pairs side by side:
// each sample gives the sum of the pairs' own push-pull steps to the bit,
// over drives that reach past both ends of the valve tables, supply factors
// from sag to held (NaN, beyond 1e3), on both channels, and hands every
// section's state back as the pairs' own steps leave it; so with the pairs'
// flat sections passing their input as designed, and with one pair's output
// section made a real one (which then runs), or a flat section's history
// made to disagree. A pair that does not run in antiphase keeps the pairs
// one by one.
TEST(AmpM21Lanes, OutputPairsSideBySideAreThePairsOwnSteps) {
    if (!korM21::PairLanes::available()) GTEST_SKIP() << "no AVX2 here: the pairs run one by one";
    korTestEngine ea(48000.0f), eb(48000.0f);
    auto ha = korCreateRegisteredModule<float>("amp_m21", &ea);
    auto hb = korCreateRegisteredModule<float>("amp_m21", &eb);
    auto& a = *dynamic_cast<M21<float>*>(ha.get());
    auto& b = *dynamic_cast<M21<float>*>(hb.get());
    for (M21<float>* m : {&a, &b}) {
        m->frameSetSeed(5);
        m->resetChannelMode();
        m->prepare();
    }
    korcTube3<float, 0>* const pairs[3] = {&a.outputPair1, &a.outputPair2, &a.outputPair3};
    const auto& t = a.outputPair1.transferTables;
    const double span = static_cast<double>(t.step) * korM21::PairLanes::kEntries;
    const float weights[] = {1.0f, 0.93f, 0.5f, 1.2f, std::numeric_limits<float>::quiet_NaN(), 5e3f};
    for (int c : {0, 1, 2, 3}) {
        if (c == 2)
            for (M21<float>* m : {&a, &b}) m->outputPair2.characterFilterB.n0 = 0.9f;
        ASSERT_TRUE(a.pairLanes.take(pairs, c & 1));
        EXPECT_EQ(a.pairLanes.out.flat, c < 2);
        EXPECT_TRUE(a.pairLanes.top.flat);
        int32_t differ = 0;
        for (int32_t i = 0; i < 6000; ++i) {
            const double env = i < 2000 ? 1e-3 : (i < 4000 ? 0.05 : 2.0);
            const float p = static_cast<float>(env * span * std::sin(i * 0.0131 + (c & 1)));
            const float n = static_cast<float>(-0.9 * env * span * std::sin(i * 0.0131 + 0.2));
            const float w = weights[(i / 700) % std::size(weights)];
            const float ya = a.pairLanes.tick(p, n, w);
            const float yb = b.outputPair1.tickPushPull(p, n, w, c & 1) + b.outputPair2.tickPushPull(p, n, w, c & 1) +
                             b.outputPair3.tickPushPull(p, n, w, c & 1);
            if (std::memcmp(&ya, &yb, 4) != 0) ++differ;
        }
        a.pairLanes.give(pairs, c & 1);
        EXPECT_EQ(differ, 0) << c;
        auto state = [](M21<float>& m) {
            std::vector<float> v;
            for (auto* q : {&m.outputPair1, &m.outputPair2, &m.outputPair3})
                for (const auto* f : {&q->characterFilterA, &q->characterFilterA2, &q->topFilter, &q->couplingFilter,
                                      &q->characterFilterB})
                    for (int k : {0, 1}) v.insert(v.end(), {f->x1[k], f->x2[k], f->y1[k], f->y2[k]});
            return v;
        };
        EXPECT_EQ(state(a), state(b)) << c;
    }
    // A flat section whose history does not agree with it sums (as the
    // pairs' own steps do) until it does.
    ASSERT_TRUE(a.pairLanes.take(pairs, 0));
    EXPECT_TRUE(a.pairLanes.inA.flat);
    a.outputPair3.characterFilterA.y1[0] += 1.0f;
    ASSERT_TRUE(a.pairLanes.take(pairs, 0));
    EXPECT_FALSE(a.pairLanes.inA.flat);
    a.outputPair2.configuration = 0;
    EXPECT_FALSE(a.pairLanes.take(pairs, 0));
}

// The detail dialog's 28 steps in signal order with their columns.
TYPED_TEST(AmpM21, TweakList) {
    auto& m = this->make();
    korTweakRecorder d;
    EXPECT_EQ(m.OnCreateTweakComponents(&d), 1);
    std::vector<std::string> rows;
    for (const auto& e : d.entries) rows.push_back(e.kind + ":" + e.label + "@" + std::to_string(e.column));
    const std::vector<std::string> want = {
        "tube:Input stage (T1A)@0", "picture:Channel fork@1", "picture:@2", "tube:Ch2 (T1B)@2", "tube:Ch3 (T2A)@2",
        "picture:@3", "picture:@3", "tube:Ch3 (T2B)@3", "picture:Channel merge@4", "tube:All channels (T3A)@5",
        "picture:Channel fork@6", "tonestack:Tonestack Ch1@7", "tonestack:Tonestack Ch2@7",
        "tonestack:Tonestack Ch3@7", "picture:Channel merge@8", "tube:All channels (T4A)@9",
        "tube:All channels (T5A)@10", "tube:Phase splitter (P)@11", "tube:Phase splitter (N)@11",
        "float32:Presence cap (uF)@11", "picture:Channel fork@12", "tube:Output stage (Pair 1)@13",
        "tube:Output stage (Pair 2)@13", "tube:Output stage (Pair 3)@13", "powersupply35:Power supply@-1",
        "transformer:Output transformer@-1", "nfb:Feedback loop (NFB)@-1", "signalio:Signal input / output@14"};
    EXPECT_EQ(rows, want);
    const auto tubes = d.ofKind("tube");
    const int32_t records[] = {0, 6, 4, 5, 1, 2, 3, 7, 8, 9, 10, 11};
    ASSERT_EQ(tubes.size(), 12u);
    auto* base = reinterpret_cast<uint8_t*>(&m.record());
    for (size_t i = 0; i < 12; ++i) {
        EXPECT_EQ(tubes[i].pStruct, base + 24 + 180 * records[i]) << i;
        EXPECT_NE(tubes[i].pLive, nullptr) << i;
    }
    EXPECT_EQ(tubes[0].pLive, static_cast<void*>(static_cast<Ux_korcTube*>(&m.inputStage))) << "the stage as its valve interface";
    const auto cap = d.ofKind("float32");
    ASSERT_EQ(cap.size(), 1u);
    EXPECT_EQ(cap[0].pStruct, base + 3100);
    EXPECT_EQ(cap[0].rangeA, 0.01f);
    EXPECT_EQ(cap[0].rangeB, 1.0f);
    EXPECT_EQ(cap[0].curve, 5.0f);
    for (const auto& e : d.ofKind("picture")) EXPECT_FALSE(e.image.empty());
}

// Silence into a freshly prepared amp gives exact zeros, on every channel
// and with the mid-cut on (every valve stage starts at its idle point).
TYPED_TEST(AmpM21, SilenceFromPrepareIsExactZeros) {
    for (int32_t channel : {0, 1, 2}) {
        auto& m = this->make();
        m.setParameterInt(274, channel);
        m.setParameterBool(19, channel == 2);
        const std::vector<double> y = this->run(22050, 440.0, 0.0);
        EXPECT_EQ(korPeak(y), 0.0) << channel;
    }
}

}  // namespace

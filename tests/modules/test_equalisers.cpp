// The parametric equalisers fx_01 and eq8 by measurement, in both
// precisions: bands off pass bit-exact, each type's magnitude against its
// band design, the shelf codes' kinds, first-order parts, eq8 against fx_01,
// a band switched on from type 0 at 96 kHz, stored values, foreign ids,
// presets waiting for the next prepare, 192 kHz, and a band moved while
// switched off.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "kit/korTestKit.h"
#include "modules/frame/korModuleFrame.h"
#include "primitives/korAudioPlugin/core/korcModuleCore.h"
#include "primitives/korModeling/korcGenfilter.h"

namespace {

// The core's second template argument follows the sample type, 1 for double and 0 for float, so a
// test that names T gets the matching core.
template <typename T>
using Module = std::unique_ptr<korcModuleCore<T, std::is_same_v<T, double> ? 1 : 0>>;

template <typename T>
Module<T> makeEq(const char* name, korTestEngine& engine, int32_t mode = KOR_CHANNEL_MODE_STEREO) {
    // The expectation is a non-fatal one because the fatal ASSERT forms need a void function; the
    // null return below keeps the set-up calls off a missing module. The module gets the engine's
    // address, so tests declare the engine first: locals are destroyed in reverse order and the
    // module goes before it.
    Module<T> m = korCreateRegisteredModule<T>(name, &engine);
    EXPECT_NE(m, nullptr);
    if (!m) return m;
    m->resetChannelMode();
    m->resetPreset();
    // The channel mode is set after the resets, so that they cannot undo it, and before prepare(),
    // so that prepare() runs with the wanted mode and the default preset in place.
    m->setChannelMode(mode);
    m->prepare();
    return m;
}

std::vector<double> noise(size_t n, uint32_t seed) {
    // A fixed seed gives the same samples on each call within a run, so signals can be compared
    // exactly; different seeds give the two channels different signals.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> d(-0.5, 0.5);
    std::vector<double> v(n);
    for (double& x : v) x = d(rng);
    return v;
}

// Both channels through the module in blocks of 256 (channel 1 gets `right`).
template <typename T, typename M>
std::pair<std::vector<T>, std::vector<T>> runStereo(M& m, const std::vector<double>& left,
                                                    const std::vector<double>& right, int32_t channels = 2) {
    // The loop runs over the length of `left`, so `right` must be at least as long. The module's
    // state carries on from block to block and from one call to the next; nothing is reset here.
    // With one channel, channel 1 is still filled and read back, but the caller that asks for this
    // drops it.
    std::vector<T> outL(left.size()), outR(right.size());
    korTestBuffers<T> buf(256);
    for (size_t pos = 0; pos < left.size(); pos += 256) {
        // The last block may be shorter than 256: 1000 samples would run as three full blocks and
        // one of 232.
        const int32_t n = static_cast<int32_t>(std::min<size_t>(256, left.size() - pos));
        for (int32_t i = 0; i < n; ++i) {
            buf.at(0, i) = static_cast<T>(left[pos + i]);
            buf.at(1, i) = static_cast<T>(right[pos + i]);
        }
        m.process(buf.get(), n, channels);
        for (int32_t i = 0; i < n; ++i) {
            outL[pos + i] = buf.at(0, i);
            outR[pos + i] = buf.at(1, i);
        }
    }
    return {outL, outR};
}

// Magnitude in dB (20 log10) at hz of the module's impulse response on channel 0.
template <typename T, typename M>
double moduleMagnitudeDb(M& m, double hz, double rate, size_t length = 1 << 16) {
    // Feeds a unit impulse and evaluates the Fourier sum of the response at exactly `hz`, which
    // need not fall on an FFT bin. A plain pass gives h = 1, 0, 0, ... and so 0 dB. The response
    // has to fade within `length` samples (65536, about 1.4 s at 48 kHz), both for the sum to be
    // complete and because the next measurement on the same module starts from the state left
    // here.
    std::vector<double> in(length, 0.0), zero(length, 0.0);
    in[0] = 1.0;
    auto [h, unused] = runStereo<T>(m, in, zero, 1);
    std::complex<double> sum = 0.0;
    const double w = 2.0 * M_PI * hz / rate;
    for (size_t n = 0; n < h.size(); ++n) sum += static_cast<double>(h[n]) * std::polar(1.0, -w * double(n));
    return 20.0 * std::log10(std::abs(sum));
}

// The band design: a section of the given kind at the rate, in double.
double designMagnitudeDb(int kind, double rate, double hz, double gainDb, double q, double at, bool second = true) {
    // The reference is computed in double for both precisions, so a float module is held to the
    // same figures as a double one. The result is the analytic magnitude at `at`, of the biquad or
    // of the first-order part as `second` chooses; no audio runs through this section.
    korcGenfilter<double, 1> g(kind, rate);
    g.setFrequency(hz);
    g.setGain(gainDb);
    g.setQ(q);
    g.setType(kind);
    g.bValid = false;
    g.design();
    return 20.0 * std::log10(second ? g.biquadMagnitude(at) : g.firstOrderMagnitude(at));
}

template <typename T>
class Equalisers : public ::testing::Test {};
using Precisions = ::testing::Types<float, double>;
// Runs each test of the suite twice, with TypeParam as float and then as double.
TYPED_TEST_SUITE(Equalisers, Precisions);

// Band ids of bands 1..3 (shared by both modules).
constexpr int32_t kFreq[3] = {11, 15, 64}, kGain[3] = {12, 16, 65}, kQ[3] = {13, 17, 66}, kType[3] = {14, 18, 67},
                  kEnable[3] = {61, 62, 63}, kSecond[3] = {73, 74, 75};

template <typename M>
void setBand(M& m, int b, float hz, float db, float q, int32_t type, bool on = true, bool second = true) {
    // `b` counts from 0 and must stay below 3, the length of the id tables. Index 1 writes ids 15
    // to 18, then 62 and 74; the third band's ids do not follow on from the second's but start at
    // 64.
    m.setParameterFloat(kFreq[b], hz);
    m.setParameterFloat(kGain[b], db);
    m.setParameterFloat(kQ[b], q);
    m.setParameterInt(kType[b], type);
    m.setParameterBool(kEnable[b], on);
    m.setParameterBool(kSecond[b], second);
}

TYPED_TEST(Equalisers, NewModulesPassBitExact) {
    using T = TypeParam;
    for (const char* name : {"fx_01", "eq8"}) {
        korTestEngine engine(48000.0f);
        auto m = makeEq<T>(name, engine);
        // The two channels get different noise, so swapped or mixed channels would fail the exact
        // comparison below. The expected sample is cast to T first, because that is the value the
        // module was given.
        const auto l = noise(4096, 1), r = noise(4096, 2);
        auto [outL, outR] = runStereo<T>(*m, l, r);
        for (size_t i = 0; i < l.size(); ++i) {
            ASSERT_EQ(outL[i], static_cast<T>(l[i])) << name << " sample " << i;
            ASSERT_EQ(outR[i], static_cast<T>(r[i])) << name << " sample " << i;
        }
    }
}

TYPED_TEST(Equalisers, DefaultBandOnPassesWithinRounding) {
    using T = TypeParam;
    for (const char* name : {"fx_01", "eq8"}) {
        korTestEngine engine(48000.0f);
        auto m = makeEq<T>(name, engine);
        // Id 61 enables the first band and leaves its default settings, a type 1 band at 0 dB. Its
        // response is flat, but the samples now pass through filter arithmetic, hence a tolerance
        // for each precision instead of equality.
        m->setParameterBool(61, true);
        const auto l = noise(4096, 3);
        auto [out, unused] = runStereo<T>(*m, l, l);
        const double tol = std::is_same_v<T, float> ? 1e-6 : 1e-13;
        for (size_t i = 0; i < l.size(); ++i) ASSERT_NEAR(double(out[i]), l[i], tol) << name << " sample " << i;
    }
}

// Each type code of each module against the kind it designs: the measured
// magnitude at several frequencies within 0.05 dB of the design.
TYPED_TEST(Equalisers, TypeMagnitudesMatchTheirDesigns) {
    using T = TypeParam;
    struct Case {
        const char* name;
        int32_t code;
        int kind;
    };
    // `code` goes to the module and `kind` to the reference design. They are the same number
    // except for codes 2 and 3 of fx_01, which stand for kinds 8 and 9.
    const Case cases[] = {{"fx_01", 1, 1}, {"fx_01", 2, 8}, {"fx_01", 3, 9}, {"fx_01", 4, 4}, {"fx_01", 5, 5},
                          {"fx_01", 6, 6}, {"fx_01", 7, 7}, {"eq8", 1, 1},   {"eq8", 2, 2},   {"eq8", 3, 3},
                          {"eq8", 4, 4},   {"eq8", 5, 5},   {"eq8", 6, 6},   {"eq8", 7, 7}};
    const double rate = 48000.0;
    for (const Case& c : cases) {
        korTestEngine engine(static_cast<float>(rate));
        auto m = makeEq<T>(c.name, engine);
        setBand(*m, 1, 1000.0f, 9.0f, 1.4f, c.code);
        for (double at : {100.0, 500.0, 900.0, 1000.0, 1200.0, 3000.0, 10000.0}) {
            // Q is passed as 1.4f so that the reference is designed from the same rounded value
            // that setBand() hands to the module.
            const double want = designMagnitudeDb(c.kind, rate, 1000.0, 9.0, 1.4f, at);
            if (want < -60.0) continue;  // the notch's floor: rounding, not design
            EXPECT_NEAR(moduleMagnitudeDb<T>(*m, at, rate), want, 0.05)
                << c.name << " type " << c.code << " at " << at << " Hz";
        }
        // Both the getter and the payload must give back the code as set, not the kind it is
        // mapped to: for fx_01 code 2 has to read as 2, not 8.
        int32_t stored = -1;
        EXPECT_TRUE(m->getParameterInt(18, &stored));
        EXPECT_EQ(stored, c.code) << c.name;
        auto block = m->OnGetPreset();
        int32_t inPayload = 0;
        // The type sits 16 bytes into the second band's record: 24 + 36 + 16 = 76 for fx_01, 64 +
        // 36 + 16 = 116 for eq8.
        std::memcpy(&inPayload, block.get() + (std::strcmp(c.name, "eq8") == 0 ? 64 + 36 : 24 + 36) + 16, 4);
        EXPECT_EQ(inPayload, c.code) << c.name;
        // After a prepare the kind is still the one the module maps the code to.
        m->unprepare();
        m->prepare();
        EXPECT_NEAR(moduleMagnitudeDb<T>(*m, 500.0, rate), designMagnitudeDb(c.kind, rate, 1000.0, 9.0, 1.4f, 500.0),
                    0.05)
            << c.name << " type " << c.code << " after prepare";
    }
}

TYPED_TEST(Equalisers, FirstOrderParts) {
    using T = TypeParam;
    const double rate = 48000.0;
    for (const char* name : {"fx_01", "eq8"}) {
        // With the second order switched off, these three types have to leave the signal untouched
        // bit for bit, even with the band enabled and 9 dB of gain set.
        for (int32_t code : {1, 6, 7}) {
            korTestEngine engine(48000.0f);
            auto m = makeEq<T>(name, engine);
            setBand(*m, 0, 1000.0f, 9.0f, 1.0f, code, true, false);
            const auto l = noise(2048, 4);
            auto [out, unused] = runStereo<T>(*m, l, l);
            for (size_t i = 0; i < l.size(); ++i) ASSERT_EQ(out[i], static_cast<T>(l[i])) << name << " " << code;
        }
        korTestEngine engine(48000.0f);
        auto m = makeEq<T>(name, engine);
        setBand(*m, 0, 1000.0f, 0.0f, 0.7f, 4, true, false);
        for (double at : {200.0, 1000.0, 5000.0})
            EXPECT_NEAR(moduleMagnitudeDb<T>(*m, at, rate), designMagnitudeDb(4, rate, 1000.0, 0.0, 0.7f, at, false),
                        0.05)
                << name << " first-order low pass at " << at;
        // This bound does not depend on the reference design: an ideal first-order low pass is
        // about 20 dB down at ten times its corner frequency, so a band that passed flat would
        // fail here even if the design agreed with it.
        EXPECT_LT(moduleMagnitudeDb<T>(*m, 10000.0, rate), -15.0) << name;
    }
}

// The shelf codes' kinds show in the first-order parts (the biquads of the
// plain and the centred shelves are the same): fx_01 designs 8 and 9, eq8 2 and 3.
TYPED_TEST(Equalisers, ShelfCodesFirstOrderKinds) {
    using T = TypeParam;
    const double rate = 48000.0;
    struct Case {
        const char* name;
        int32_t code;
        int kind, other;
    };
    const Case cases[] = {{"fx_01", 2, 8, 2}, {"fx_01", 3, 9, 3}, {"eq8", 2, 2, 8}, {"eq8", 3, 3, 9}};
    for (const Case& c : cases) {
        // Each case runs once with the code as set on a prepared module and once after a further
        // prepare, so both ways of reaching the design must map the code to the same kind.
        for (bool reprepare : {false, true}) {
            korTestEngine engine(48000.0f);
            auto m = makeEq<T>(c.name, engine);
            setBand(*m, 0, 1000.0f, 9.0f, 0.7f, c.code, true, false);
            if (reprepare) {
                m->unprepare();
                m->prepare();
            }
            const double at = 1000.0;
            const double want = designMagnitudeDb(c.kind, rate, 1000.0, 9.0, 0.7f, at, false);
            // Checks the test itself: at this frequency the expected kind and its counterpart must
            // lie more than 0.5 dB apart, ten times the tolerance below, or a match would not tell
            // which of them was designed.
            ASSERT_GT(std::abs(want - designMagnitudeDb(c.other, rate, 1000.0, 9.0, 0.7f, at, false)), 0.5);
            EXPECT_NEAR(moduleMagnitudeDb<T>(*m, at, rate), want, 0.05)
                << c.name << " code " << c.code << (reprepare ? " after prepare" : "");
        }
    }
}

TYPED_TEST(Equalisers, Eq8EqualsFx01OnSharedSettings) {
    using T = TypeParam;
    korTestEngine engine(44100.0f);
    auto a = makeEq<T>("fx_01", engine);
    auto b = makeEq<T>("eq8", engine);
    for (auto* m : {a.get(), b.get()}) {
        // The types used are 1, 6 and 4, which stand for the same kind in both modules. Codes 2
        // and 3 would break the exact comparison, since fx_01 and eq8 map them to different
        // shelves.
        setBand(*m, 0, 180.0f, 6.0f, 0.8f, 1);
        setBand(*m, 1, 2500.0f, -4.0f, 2.0f, 6, true, true);
        setBand(*m, 2, 8000.0f, 0.0f, 0.7f, 4, true, false);
    }
    const auto l = noise(8192, 5), r = noise(8192, 6);
    auto [al, ar] = runStereo<T>(*a, l, r);
    auto [bl, br] = runStereo<T>(*b, l, r);
    for (size_t i = 0; i < l.size(); ++i) {
        ASSERT_EQ(al[i], bl[i]) << "left " << i;
        ASSERT_EQ(ar[i], br[i]) << "right " << i;
    }
}

// A band stored with type 0 is flat at the module's rate; switched to a
// peak it is designed at 96 kHz, not at 44.1 kHz.
TYPED_TEST(Equalisers, BandFromTypeZeroAt96k) {
    using T = TypeParam;
    const double rate = 96000.0;
    for (const char* name : {"fx_01", "eq8"}) {
        korTestEngine engine(static_cast<float>(rate));
        auto m = makeEq<T>(name, engine);
        ASSERT_EQ(m->getSampleRate(), rate);
        m->setParameterInt(14, 0);
        m->setParameterBool(61, true);
        // The second prepare has to come after type 0 is stored, so that the module is prepared
        // with a flat band; the change to type 1 then happens on the running module.
        m->unprepare();
        m->prepare();
        EXPECT_NEAR(moduleMagnitudeDb<T>(*m, 1000.0, rate), 0.0, 1e-4) << name << " flat";
        m->setParameterInt(14, 1);
        m->setParameterFloat(11, 1000.0f);
        m->setParameterFloat(12, 12.0f);
        m->setParameterFloat(13, 2.0f);
        // A peak designed for 44.1 kHz but run at 96 kHz would land at 1000 * 96000 / 44100, about
        // 2177 Hz. Measuring there as well as at 1000 Hz shows both a missing peak and a misplaced
        // one.
        for (double at : {1000.0, 2177.0})
            EXPECT_NEAR(moduleMagnitudeDb<T>(*m, at, rate), designMagnitudeDb(1, rate, 1000.0, 12.0, 2.0, at), 0.05)
                << name << " at " << at;
    }
}

TYPED_TEST(Equalisers, StoredValuesAndForeignIds) {
    using T = TypeParam;
    korTestEngine engine(48000.0f);
    auto a = makeEq<T>("fx_01", engine);
    auto b = makeEq<T>("eq8", engine);
    float f = 0;
    a->setParameterFloat(11, 30000.0f);
    EXPECT_TRUE(a->getParameterFloat(11, &f));
    // 30 kHz lies above half the 48 kHz rate, yet it must read back as it was set. Infinity,
    // below, is not kept and reads back as 0.5.
    EXPECT_EQ(f, 30000.0f);
    a->setParameterFloat(11, std::numeric_limits<float>::infinity());
    EXPECT_TRUE(a->getParameterFloat(11, &f));
    EXPECT_EQ(f, 0.5f);
    b->setParameterFloat(101, 4321.0f);
    EXPECT_TRUE(b->getParameterFloat(101, &f));
    EXPECT_EQ(f, 4321.0f);
    // For an id it does not own, the module has to return false from both calls and leave the
    // caller's float and int as they were, which is why these start at 7.
    for (int32_t id : {19, 60, 68, 72, 76, 81, 105, 106, 10}) {
        float v = 7.0f;
        int32_t i = 7;
        bool bo = true;
        EXPECT_FALSE(a->OnSetParameter(id, 1.0f, 1, true)) << id;
        EXPECT_FALSE(a->OnGetParameter(id, &v, &i, &bo)) << id;
        EXPECT_EQ(v, 7.0f);
        EXPECT_EQ(i, 7);
    }
    // The five further bands of eq8 take six ids each, 76 to 105. The ids tried are the first and
    // last of its fourth band and the last of its eighth; 106, just past the range, must be
    // refused.
    for (int32_t id : {76, 81, 105}) EXPECT_TRUE(b->OnSetParameter(id, 0.0f, 0, true)) << id;
    for (int32_t id : {19, 60, 68, 72, 106, 10}) EXPECT_FALSE(b->OnSetParameter(id, 0.0f, 0, true)) << id;
}

TYPED_TEST(Equalisers, PresetWaitsForPrepare) {
    using T = TypeParam;
    korTestEngine engine(48000.0f);
    auto m = makeEq<T>("fx_01", engine);
    auto block = m->OnGetPreset();
    std::vector<uint8_t> bytes(block.get(), block.get() + 196);
    const int32_t on = KOR_TRUE, peak = 1;
    const float gain = 12.0f;
    // Offset 8 is the third band's enable code and 96 = 24 + 2 * 36 its record, with the gain 4
    // bytes in and the type 16. Frequency and Q stay at the defaults of 1000 Hz and 0.7, which the
    // expected design below uses.
    std::memcpy(bytes.data() + 8, &on, 4);
    std::memcpy(bytes.data() + 96 + 4, &gain, 4);
    std::memcpy(bytes.data() + 96 + 16, &peak, 4);
    m->OnSetPreset(bytes.data(), 196);
    const auto l = noise(1024, 7);
    auto [out, unused] = runStereo<T>(*m, l, l);
    // The new payload enables a 12 dB peak, but the module still runs as it was prepared, with its
    // bands off, so the output must equal the input exactly.
    for (size_t i = 0; i < l.size(); ++i) ASSERT_EQ(out[i], static_cast<T>(l[i]));
    m->unprepare();
    m->prepare();
    EXPECT_NEAR(moduleMagnitudeDb<T>(*m, 1000.0, 48000.0), designMagnitudeDb(1, 48000.0, 1000.0, 12.0, 0.7f, 1000.0),
                0.05);
}

TYPED_TEST(Equalisers, EightBandsAt192k) {
    using T = TypeParam;
    korTestEngine engine(192000.0f);
    auto m = makeEq<T>("eq8", engine);
    const int32_t types[8] = {1, 2, 3, 4, 5, 6, 7, 1};
    for (int b = 0; b < 8; ++b) {
        // From the fourth band on, frequency ids start at 77 and step by 6, so b = 7 gives 101;
        // the enable id is the one just before. In both id ranges gain is base + 1 and type base +
        // 3.
        const int32_t base = b < 3 ? kFreq[b] : 77 + 6 * (b - 3);
        // The bands are spread quadratically, from 100 Hz for the first to 6400 Hz for the eighth.
        m->setParameterFloat(base, 100.0f * float(b + 1) * float(b + 1));
        m->setParameterFloat(base + 1, 3.0f);
        m->setParameterInt(base + 3, types[b]);
        m->setParameterBool(b < 3 ? kEnable[b] : 76 + 6 * (b - 3), true);
    }
    const auto l = noise(1 << 14, 8);
    auto [outL, outR] = runStereo<T>(*m, l, l);
    // Both channels get the same input, so they must agree exactly. The response itself is not
    // compared with a design here.
    for (size_t i = 0; i < l.size(); ++i) ASSERT_TRUE(std::isfinite(double(outL[i])) && outL[i] == outR[i]);
}

// A band switched off is not redesigned while it moves; switched on during
// the move or after it lands, it plays the design of where the move stands
// (once its own history has died away, 4 ms): the same as the band that was
// on throughout. Both equalisers, the frequency and the gain moved together
// in the chain's blocks.
TYPED_TEST(Equalisers, BandMovedWhileOffPlaysWhereTheMoveStands) {
    using T = TypeParam;
    constexpr float kRate = 48000.0f;
    constexpr int32_t kBlock = 64, kMoveAt = 8 * kBlock, kEnd = 64 * kBlock;
    constexpr int32_t kSettle = 192;  // 4 ms: a band's own history has died away
    // When band 1 is switched on (-1: on from the start): during the move
    // and after it landed.
    const int32_t onAt[3] = {-1, kMoveAt + 3 * kBlock, kMoveAt + 24 * kBlock};
    const auto in = noise(kEnd, 9);
    for (const char* name : {"fx_01", "eq8"}) {
        std::vector<T> out[3];
        for (int k = 0; k < 3; ++k) {
            korTestEngine engine(kRate);
            auto m = makeEq<T>(name, engine, KOR_CHANNEL_MODE_MONO);
            setBand(*m, 0, 1000.0f, 9.0f, 0.7f, 1, onAt[k] < 0);
            korTestBuffers<T> buf(kBlock);
            for (int32_t at = 0; at < kEnd; at += kBlock) {
                // Changes are made before the block is processed, so they take effect from a block
                // boundary and at the same sample in all three runs.
                if (at == kMoveAt) {
                    m->setParameterFloat(kFreq[0], 8000.0f);
                    m->setParameterFloat(kGain[0], -6.0f);
                }
                if (at == onAt[k]) m->setParameterBool(kEnable[0], true);
                for (int32_t i = 0; i < kBlock; ++i) buf.at(0, i) = static_cast<T>(in[static_cast<size_t>(at + i)]);
                m->processBlock(buf.get(), kBlock, KOR_CHANNEL_MODE_MONO);
                for (int32_t i = 0; i < kBlock; ++i) out[k].push_back(buf.at(0, i));
            }
        }
        const double tol = std::is_same_v<T, float> ? 1e-5 : 1e-8;
        for (int k = 1; k < 3; ++k) {
            double worst = 0.0;
            // The comparison starts 192 samples after the switch, at 896 and 2240, since a band
            // that was off has no history of the input and differs from the reference until that
            // fades.
            for (int32_t i = onAt[k] + kSettle; i < kEnd; ++i)
                worst = std::max(worst, std::fabs(double(out[k][size_t(i)]) - double(out[0][size_t(i)])));
            EXPECT_LE(worst, tol) << name << ": switched on " << (k == 1 ? "during the move" : "after it landed");
        }
    }
}

}  // namespace

// Moving controls play the same at every block size: every control of the
// table of moving controls (every Float control with a range of every
// catalogue module), turned from one end of its range to the other and back
// during a 200 Hz sine at -12 dBFS, gives the same samples in blocks of
// 4096, 64 and 1 (the 64-bit engine, which runs blocks of four times the
// host's, 4096, 64 and 4), in both precisions: a move steps on the module's
// own clock, not on the block boundaries. (That the moves add no click is
// the table test's, test_control_steps.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/kit/korTestBuffers.h"
#include "tests/modules/korControlTable.h"

namespace {

constexpr float kRate = 48000.0f;
constexpr double kPi = 3.14159265358979323846;
// Moves at two block boundaries of every block size under test.
constexpr int32_t kUp = 3 * 4096, kDown = 6 * 4096, kEnd = 9 * 4096;

template <typename T>
std::vector<double> play(const korControlCase& c, int32_t block) {
    constexpr int B = std::is_same_v<T, double> ? 1 : 0;
    korTestEngine engine(kRate, B == 1);
    auto m = korCreateRegisteredModule<T>(c.module.c_str(), &engine);
    if (!m) return {};
    if (auto* f = dynamic_cast<korModuleFrameInfo*>(m.get())) f->frameSetSeed(11);
    m->resetPreset();
    korControlSetUp(*m, c);
    m->setChannelMode(KOR_CHANNEL_MODE_STEREO);
    m->setParameterFloat(c.id, c.lo);
    m->prepare();
    korTestBuffers<T> buf(block);
    std::vector<double> out(2 * static_cast<size_t>(kEnd));
    const double a = std::pow(10.0, -12.0 / 20.0);
    for (int32_t at = 0; at < kEnd; at += block) {
        if (at == kUp) m->setParameterFloat(c.id, c.hi);
        if (at == kDown) m->setParameterFloat(c.id, c.lo);
        for (int32_t i = 0; i < block; ++i)
            buf.at(0, i) = buf.at(1, i) = static_cast<T>(a * std::sin(2.0 * kPi * 200.0 * (at + i) / kRate));
        m->processBlock(buf.get(), block, KOR_CHANNEL_MODE_STEREO);
        for (int32_t i = 0; i < block; ++i) {
            out[2 * static_cast<size_t>(at + i)] = static_cast<double>(buf.at(0, i));
            out[2 * static_cast<size_t>(at + i) + 1] = static_cast<double>(buf.at(1, i));
        }
    }
    return out;
}

template <typename T>
void checkControl(const korControlCase& c) {
    SCOPED_TRACE(std::string(std::is_same_v<T, double> ? "double " : "float ") + korControlCaseName(c));
    const std::vector<double> y = play<T>(c, 4096);
    ASSERT_FALSE(y.empty());
    // The sanitizers' run compares the largest blocks with the smallest alone.
    std::vector<int32_t> blocks = {64, std::is_same_v<T, double> ? 4 : 1};
    if (korSanitizedRun()) blocks.erase(blocks.begin());
    for (int32_t block : blocks) {
        const std::vector<double> z = play<T>(c, block);
        size_t differing = 0;
        for (size_t i = 0; i < y.size(); ++i) differing += z[i] != y[i];
        EXPECT_EQ(differing, 0u) << "blocks of " << block;
    }
}

class SmoothedControl : public ::testing::TestWithParam<korControlCase> {};

TEST_P(SmoothedControl, PlaysTheSameAtEveryBlockSize) {
    checkControl<float>(GetParam());
    checkControl<double>(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Catalogue, SmoothedControl, ::testing::ValuesIn(korControlTableCases()),
                         [](const ::testing::TestParamInfo<korControlCase>& p) { return korControlCaseName(p.param); });

// A host turns every control of a module at once (each moves: the frame
// has a slot for every one), each control in turn the last, up and back
// before the moves land. Hooks set other controls while a
// move is staged (a gain's hook re-applies the output level), and designs
// read several controls that move together (the noise gate's top stage, its
// corner and its depth: read as one the target and the other the moment,
// each step swung the stage between two designs until it ran away; amp_m17's
// channel, designed from its gain, volume and tone stack at their targets
// while its master stood at its moment, burst 46 dB over both ends). Each
// module plays on, finite, and never louder than 6 dB over the loudest of
// the renders held at its defaults, at the low ends and at the high ends.
constexpr double kSwellLimitDb = 6.0;

enum class Held { No, Defaults, Low, High };

struct Turned {
    bool finite = true;
    std::string firstNotFinite;  // what was turned last when the output first went bad
    double peak = 0.0;           // the loudest sample after the first blocks
};

template <typename T>
Turned turnEverything(const std::string& module, const std::vector<korControlCase>& cases, Held held) {
    constexpr int B = std::is_same_v<T, double> ? 1 : 0;
    Turned r;
    korTestEngine engine(kRate, B == 1);
    auto m = korCreateRegisteredModule<T>(module.c_str(), &engine);
    if (!m) {
        r.finite = false;
        r.firstNotFinite = "no module";
        return r;
    }
    if (auto* f = dynamic_cast<korModuleFrameInfo*>(m.get())) f->frameSetSeed(11);
    m->resetPreset();
    for (const korControlCase& c : cases) korControlSetUp(*m, c);
    if (held == Held::Low || held == Held::High)
        for (const korControlCase& c : cases) m->setParameterFloat(c.id, held == Held::High ? c.hi : c.lo);
    m->setChannelMode(KOR_CHANNEL_MODE_STEREO);
    m->prepare();
    constexpr int32_t kBlock = 64;
    korTestBuffers<T> buf(kBlock);
    std::string turning = "nothing";
    int32_t at = 0;
    auto play = [&](int32_t blocks) {
        for (int32_t k = 0; k < blocks; ++k, at += kBlock) {
            for (int32_t i = 0; i < kBlock; ++i)
                buf.at(0, i) = buf.at(1, i) = static_cast<T>(0.25 * std::sin(2.0 * kPi * 200.0 * (at + i) / kRate));
            m->processBlock(buf.get(), kBlock, KOR_CHANNEL_MODE_STEREO);
            for (int32_t i = 0; i < kBlock && r.finite; ++i) {
                const double a = double(buf.at(0, i)), b = double(buf.at(1, i));
                r.finite = std::isfinite(a) && std::isfinite(b);
                if (at > 0) r.peak = std::max({r.peak, std::fabs(a), std::fabs(b)});
            }
            if (!r.finite && r.firstNotFinite.empty()) r.firstNotFinite = turning;
        }
    };
    play(4);
    // Each control in turn comes last, after all the others.
    for (size_t last = 0; last < cases.size(); ++last) {
        for (bool up : {true, false}) {
            for (size_t k = 0; held == Held::No && k < cases.size(); ++k)
                if (k != last) m->setParameterFloat(cases[k].id, up ? cases[k].hi : cases[k].lo);
            if (held == Held::No) m->setParameterFloat(cases[last].id, up ? cases[last].hi : cases[last].lo);
            turning = "everything, " + std::to_string(cases[last].id) + (up ? " last, up" : " last, down");
            play(2);
        }
    }
    play(100);
    return r;
}

template <typename T>
void turnAndCompare(const std::string& module, const std::vector<korControlCase>& cases) {
    SCOPED_TRACE(std::string(std::is_same_v<T, double> ? "double " : "float ") + module);
    const Turned turned = turnEverything<T>(module, cases, Held::No);
    EXPECT_TRUE(turned.finite) << "not finite after " << turned.firstNotFinite;
    double loudest = 1e-5;  // 80 dB under the input
    for (Held h : {Held::Defaults, Held::Low, Held::High}) loudest = std::max(loudest, turnEverything<T>(module, cases, h).peak);
    const double swell = 20.0 * std::log10(std::max(turned.peak, 1e-30) / loudest);
    std::printf("[figures] %s %s: every control at once, %.1f dB over the loudest held render\n", module.c_str(),
                std::is_same_v<T, double> ? "double" : "float", swell);
    if (const korControlSetOpen* open = korControlSetOpenFor(module); open && open->swell) return;
    EXPECT_LE(swell, kSwellLimitDb) << "louder than every held render";
}

TEST(SmoothedControls, EveryControlOfAModuleTurnedAtOnce) {
    std::map<std::string, std::vector<korControlCase>> byModule;
    for (const korControlCase& c : korControlTableCases()) byModule[c.module].push_back(c);
    for (const auto& [module, cases] : byModule) {
        turnAndCompare<float>(module, cases);
        turnAndCompare<double>(module, cases);
    }
}

}  // namespace

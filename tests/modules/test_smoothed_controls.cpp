// Smoothed controls as a player hears them: every catalogue module's level,
// gain, mix, depth, wet and pan controls, turned from one end of their range
// to the other and back during a 200 Hz sine at -12 dBFS, add no click (no
// sample-to-sample step above twice the steady sine's largest), in both
// precisions; blocks of 1, 64 and 4096 give the same samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "modules/frame/korModuleFrame.h"
#include "primitives/korAudioPlugin/engine/korModuleRegistry.h"
#include "primitives/korAudioPlugin/engine/korStockParameterTable.h"
#include "tests/kit/korTestBuffers.h"
#include "tests/kit/korTestEngine.h"

namespace {

constexpr float kRate = 48000.0f;
constexpr double kPi = 3.14159265358979323846;
// Moves at two block boundaries of every block size under test.
constexpr int32_t kUp = 3 * 4096, kDown = 6 * 4096, kEnd = 9 * 4096;
constexpr int32_t kSettle = 2048;  // after a move: the ramp and any smoothing of the module's own

// Control ids that are a level, gain, mix, depth, wet share or pan wherever
// a module has them as a continuous control.
const std::set<int32_t>& levelLikeIds() {
    static const std::set<int32_t> ids = {28, 113, 141, 144, 162, 166, 203, 229, 230, 231, 236, 241, 243, 248, 249};
    return ids;
}

struct Range {
    float lo, hi;
};
// The descriptor table's range of a control (or of its alias).
bool rangeOf(int32_t id, int32_t alias, Range& r) {
    for (const korStockParameterRow& row : korStockParameterRows())
        if (row.controlId == id || (alias >= 0 && row.controlId == alias)) {
            r = {row.minimum, row.maximum};
            return true;
        }
    // Levels that have no descriptor: the range of the level faders.
    if (id == 129 || id == 130) {
        r = {-32.0f, 32.0f};
        return true;
    }
    return false;
}

struct Case {
    std::string module;
    int32_t id;
    Range range;
};

std::vector<MODULE_CORE_INFO> catalogue() {
    std::vector<MODULE_CORE_INFO> c;
    korBuildModuleCatalogue(c);
    return c;
}

std::vector<Case> smoothedControls() {
    std::vector<Case> cases;
    korTestEngine engine(kRate);
    for (const MODULE_CORE_INFO& info : catalogue()) {
        std::unique_ptr<korcModuleCore<float, 0>> m(info.createFloat ? info.createFloat(&engine) : nullptr);
        auto* frame = dynamic_cast<korModuleFrameInfo*>(m.get());
        if (!frame) continue;
        for (int32_t k = 0; k < frame->frameControlCount(); ++k) {
            const korModuleFrameInfo::Control c = frame->frameControl(k);
            if (c.smooth == korSmooth::None) continue;
            Range r{0, 0};
            if (rangeOf(c.id, c.alias, r)) cases.push_back({info.name, c.id, r});
            else cases.push_back({info.name, c.id, {0.0f, 0.0f}});  // reported by the test
        }
    }
    return cases;
}

template <typename T>
std::vector<double> play(const Case& c, int32_t block) {
    constexpr int B = std::is_same_v<T, double> ? 1 : 0;
    korTestEngine engine(kRate, B == 1);
    auto m = korCreateRegisteredModule<T>(c.module.c_str(), &engine);
    if (!m) return {};
    if (auto* f = dynamic_cast<korModuleFrameInfo*>(m.get())) f->frameSetSeed(11);
    m->resetPreset();
    m->setChannelMode(KOR_CHANNEL_MODE_STEREO);
    m->setParameterFloat(c.id, c.range.lo);
    m->prepare();
    korTestBuffers<T> buf(block);
    std::vector<double> out(2 * static_cast<size_t>(kEnd));
    const double a = std::pow(10.0, -12.0 / 20.0);
    for (int32_t at = 0; at < kEnd; at += block) {
        if (at == kUp) m->setParameterFloat(c.id, c.range.hi);
        if (at == kDown) m->setParameterFloat(c.id, c.range.lo);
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

// Largest sample-to-sample step of either channel in [from, to).
double largestStep(const std::vector<double>& y, int32_t from, int32_t to) {
    double s = 0.0;
    for (int32_t i = from + 1; i < to; ++i)
        for (int32_t ch = 0; ch < 2; ++ch) {
            const double d = std::fabs(y[2 * static_cast<size_t>(i) + ch] - y[2 * static_cast<size_t>(i - 1) + ch]);
            s = std::max(s, d);
        }
    return s;
}

class SmoothedControl : public ::testing::TestWithParam<Case> {};

template <typename T>
void checkControl(const Case& c) {
    SCOPED_TRACE(std::string(std::is_same_v<T, double> ? "double " : "float ") + c.module + " id " +
                 std::to_string(c.id));
    ASSERT_LT(c.range.lo, c.range.hi) << "no range for the control";
    const std::vector<double> y = play<T>(c, 4096);
    ASSERT_FALSE(y.empty());
    const double steady = std::max({largestStep(y, kUp - 4096, kUp), largestStep(y, kDown - 4096, kDown),
                                    largestStep(y, kEnd - 4096, kEnd)});
    EXPECT_LE(largestStep(y, kUp - 1, kUp + kSettle), 2.0 * steady + 1e-9) << "turned up";
    EXPECT_LE(largestStep(y, kDown - 1, kDown + kSettle), 2.0 * steady + 1e-9) << "turned down";
    // The double engine runs blocks of four times the host's.
    for (int32_t block : {64, std::is_same_v<T, double> ? 4 : 1}) {
        const std::vector<double> z = play<T>(c, block);
        size_t differing = 0;
        for (size_t i = 0; i < y.size(); ++i) differing += z[i] != y[i];
        EXPECT_EQ(differing, 0u) << "blocks of " << block;
    }
}

TEST_P(SmoothedControl, TurnsWithoutAClickAtEveryBlockSize) {
    checkControl<float>(GetParam());
    checkControl<double>(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Catalogue, SmoothedControl, ::testing::ValuesIn(smoothedControls()),
                         [](const ::testing::TestParamInfo<Case>& p) {
                             return p.param.module + "_" + std::to_string(p.param.id);
                         });

// Every continuous level, gain, mix, depth, wet or pan control of every
// catalogue module is smoothed.
TEST(SmoothedControls, EveryLevelLikeControlIsSmoothed) {
    korTestEngine engine(kRate);
    std::vector<std::string> unsmoothed;
    size_t smoothed = 0;
    for (const MODULE_CORE_INFO& info : catalogue()) {
        std::unique_ptr<korcModuleCore<float, 0>> m(info.createFloat ? info.createFloat(&engine) : nullptr);
        auto* frame = dynamic_cast<korModuleFrameInfo*>(m.get());
        if (!frame) continue;
        for (int32_t k = 0; k < frame->frameControlCount(); ++k) {
            const korModuleFrameInfo::Control c = frame->frameControl(k);
            if (c.smooth != korSmooth::None) ++smoothed;
            if (c.kind == korControlKind::Float && c.applies && c.smooth == korSmooth::None &&
                (levelLikeIds().count(c.id) || (c.alias >= 0 && levelLikeIds().count(c.alias))) &&
                !(std::string(info.name) == "vibrato" && c.id == 144))  // a pitch depth: the sweep of a delay
                unsmoothed.push_back(std::string(info.name) + " " + std::to_string(c.id));
        }
    }
    EXPECT_GT(smoothed, 20u);
    std::string list;
    for (const std::string& s : unsmoothed) list += s + "; ";
    EXPECT_TRUE(unsmoothed.empty()) << list;
}

}  // namespace

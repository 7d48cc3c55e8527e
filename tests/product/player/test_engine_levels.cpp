// The chain header's output level as a player hears it, in both product
// engines: moved from the bottom of its fader to 0 dB and back during a 200 Hz sine at
// -12 dBFS, add no click (no step above twice the steady sine's largest).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "primitives/korAudioPlugin/core/korModuleDefs.h"
#include "primitives/korAudioPlugin/engine/korHeadlessHost.h"
#include "primitives/korAudioPlugin/engine/korcGenericNative.h"
#include "primitives/sessionlog/korPaths.h"
#include "product/CreateDestroy.h"

namespace {

constexpr float kRate = 48000.0f;
constexpr double kPi = 3.14159265358979323846;
// Frame positions of the moves: up at 12288, down at 24576, end at 36864. play() compares them
// with the first frame of a block, so a block length has to divide 12288 or a move would be
// missed.
constexpr int32_t kUp = 3 * 4096, kDown = 6 * 4096, kEnd = 9 * 4096;
// Frames searched for a click after a move: 2048 at 48 kHz is about 43 ms, half a block of the
// default length.
constexpr int32_t kSettle = 2048;

struct Float32 {
    static constexpr const char* mode = "no";
};
struct Float64 {
    static constexpr const char* mode = "yes";
};

// An engine of the product in the quality mode asked for, one real module in its chain.
class Player {
public:
    // The mode reaches the engine through the options file, so the file has to be written before
    // createOurNativePlug(). It is removed straight afterwards so that it does not carry over into
    // the next player.
    explicit Player(const char* mode) : m_host("Test Host") {
        const std::string options = korDataPath("options.ini");
        if (FILE* f = std::fopen(options.c_str(), "wb")) {
            std::fprintf(f, "[options]\r\nqualitymode = %s\r\n", mode);
            std::fclose(f);
        }
        createOurNativePlug(m_host);
        std::remove(options.c_str());
        engine = m_host.getCurrentEngine();
    }
    // The body runs before m_host is destroyed, so the engine is stopped while its host still
    // exists.
    ~Player() {
        if (engine) engine->unprepareProcessing();
    }
    // insertModuleLast() takes a catalogue index, so the name is looked up first. An unknown name
    // or a missing catalogue gives false, and play() then returns an empty vector.
    bool addModule(const char* name) {
        std::vector<MODULE_CORE_INFO>* list = engine->getModuleCoreList();
        if (!list) return false;
        for (size_t i = 0; i < list->size(); ++i)
            if (std::string((*list)[i].name) == name) return engine->insertModuleLast(static_cast<int32_t>(i));
        return false;
    }
    Ux_miscNativeAccess* engine = nullptr;

private:
    korHeadlessHost m_host;
};

enum class Level { Input, Output };

// Returns interleaved stereo, frame n at 2n (left) and 2n + 1 (right), or an empty vector if the
// setup fails.
std::vector<double> play(const char* mode, Level which, int32_t block = 4096) {
    Player p(mode);
    if (!p.engine || !p.addModule("utl_levels")) return {};
    auto set = [&](float db) {
        p.engine->setHeaderParameterFloat(which == Level::Input ? KOR_CTRL_INPUT_LEVEL : KOR_CTRL_OUTPUT_LEVEL,
                                              db);
    };
    p.engine->setOutputLimiter(false);
    p.engine->setExternalSampleRate(kRate);
    set(-32.0f);
    if (!p.engine->prepareProcessing()) return {};
    std::vector<float> left(static_cast<size_t>(block)), right(static_cast<size_t>(block));
    std::vector<double> out(2 * static_cast<size_t>(kEnd));
    const double a = std::pow(10.0, -12.0 / 20.0);
    for (int32_t at = 0; at < kEnd; at += block) {
        if (at == kUp) set(0.0f);
        if (at == kDown) set(-32.0f);
        // The phase comes from the absolute frame, so the sine runs on unbroken across blocks.
        // Processing is in place, so the input has to be written afresh for each block.
        for (int32_t i = 0; i < block; ++i)
            left[i] = right[i] = static_cast<float>(a * std::sin(2.0 * kPi * 200.0 * (at + i) / kRate));
        float* io[2] = {left.data(), right.data()};
        p.engine->processNonInterleaved(io, io, block);
        for (int32_t i = 0; i < block; ++i) {
            out[2 * static_cast<size_t>(at + i)] = left[i];
            out[2 * static_cast<size_t>(at + i) + 1] = right[i];
        }
    }
    return out;
}

// Frame "from" serves just as the first reference; the last frame compared is to - 1. Channels are
// never mixed, and a range under two frames gives 0.
double largestStep(const std::vector<double>& y, int32_t from, int32_t to) {
    double s = 0.0;
    for (int32_t i = from + 1; i < to; ++i)
        for (int32_t ch = 0; ch < 2; ++ch)
            s = std::max(s, std::fabs(y[2 * static_cast<size_t>(i) + ch] - y[2 * static_cast<size_t>(i - 1) + ch]));
    return s;
}

template <typename P>
class EngineLevels : public ::testing::Test {};
using Precisions = ::testing::Types<Float32, Float64>;
TYPED_TEST_SUITE(EngineLevels, Precisions);

TYPED_TEST(EngineLevels, MoveWithoutAClick) {
    const struct {
        Level level;
        const char* name;
    } cases[] = {{Level::Output, "output level"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> y = play(TypeParam::mode, c.level, 4096);
        ASSERT_FALSE(y.empty());
        const double steady = std::max(largestStep(y, kDown - 4096, kDown), largestStep(y, kEnd - 4096, kEnd));
        // 32 dB is a factor of about 40, so 10 leaves room. An engine that ignored the level would
        // pass both click checks below, and this line catches it.
        EXPECT_GT(largestStep(y, kDown - 4096, kDown), 10.0 * largestStep(y, kEnd - 4096, kEnd)) << "the level moved";
        // Starting one frame early includes the step across the block border. The input there is
        // about 0.239, so an abrupt gain change would step by about 0.23, some 35 times the sine's
        // steady 0.0066.
        EXPECT_LE(largestStep(y, kUp - 1, kUp + kSettle), 2.0 * steady) << "turned up";
        EXPECT_LE(largestStep(y, kDown - 1, kDown + kSettle), 2.0 * steady) << "turned down";
    }
}

}  // namespace

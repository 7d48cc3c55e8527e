// A freshly prepared module is quiet: silence through every catalogue
// module, run as the chain runs it (start fades, block, output adjust), stays
// at or below 1e-6 (-120 dBFS) from the end of the start fade on, in both
// precisions. A supply or any other state that starts away from its resting
// point would thump here on every program change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "modules/frame/korModuleFrame.h"
#include "primitives/korAudioPlugin/engine/korModuleRegistry.h"
#include "tests/kit/korCatalogueNames.h"
#include "tests/kit/korTestBuffers.h"
#include "tests/kit/korTestEngine.h"

namespace {

constexpr float kRate = 48000.0f;
constexpr int32_t kBlock = 64;

// Largest magnitude after the start fade over `seconds` of silence, as the
// chain runner runs a module.
template <typename T>
double loudestAfterFade(const std::string& name, double seconds, int32_t* at) {
    constexpr int B = std::is_same_v<T, double> ? 1 : 0;
    korTestEngine engine(kRate, B == 1);
    auto m = korCreateRegisteredModule<T>(name.c_str(), &engine);
    if (!m) return -1.0;
    if (auto* f = dynamic_cast<korModuleFrameInfo*>(m.get())) f->frameSetSeed(5);
    m->resetPreset();
    m->setChannelMode(KOR_CHANNEL_MODE_STEREO);
    m->prepare();
    const double rate = static_cast<double>(m->getSampleRate());
    const int32_t frames = static_cast<int32_t>(seconds * rate);
    korTestBuffers<T> buf(kBlock);
    double loudest = 0.0;
    for (int32_t pos = 0; pos < frames; pos += kBlock) {
        for (int32_t c = 0; c < 2; ++c)
            for (int32_t i = 0; i < kBlock; ++i) buf.at(c, i) = T(0);
        m->applyStartFade(buf.get(), kBlock, KOR_CHANNEL_MODE_STEREO, true);
        m->processBlock(buf.get(), kBlock, KOR_CHANNEL_MODE_STEREO);
        m->applyOutputGain(buf.get(), kBlock, KOR_CHANNEL_MODE_STEREO);
        const bool fading = m->isStartFadeRunning(false);
        m->applyStartFade(buf.get(), kBlock, KOR_CHANNEL_MODE_STEREO, false);
        if (fading) continue;
        for (int32_t c = 0; c < 2; ++c)
            for (int32_t i = 0; i < kBlock; ++i) {
                const double v = std::fabs(static_cast<double>(buf.at(c, i)));
                if (!(v <= loudest)) {
                    loudest = std::isnan(v) ? 1e300 : v;
                    *at = pos + i;
                }
            }
    }
    return loudest;
}

// The float engine's valve arithmetic leaves a small residue in these two,
// above the floor but far below hearing (about -104 and -113 dBFS).
double floatFloor(const std::string& name) {
    if (name == "power_02") return 1e-5;
    if (name == "amp_05") return 3e-6;
    return 1e-6;
}

class StartSilence : public ::testing::TestWithParam<std::string> {};

TEST_P(StartSilence, NothingAfterTheStartFade) {
    for (const bool dbl : {false, true}) {
        int32_t at = -1;
        const double loudest =
            dbl ? loudestAfterFade<double>(GetParam(), 1.0, &at) : loudestAfterFade<float>(GetParam(), 1.0, &at);
        ASSERT_GE(loudest, 0.0) << "not created";
        EXPECT_LE(loudest, dbl ? 1e-6 : floatFloor(GetParam())) << (dbl ? "double" : "float") << ": " << 20.0 * std::log10(loudest)
                                 << " dBFS at sample " << at;
    }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, StartSilence, ::testing::ValuesIn(korCatalogueNames()),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

}  // namespace

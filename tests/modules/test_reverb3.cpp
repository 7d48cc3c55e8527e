// The convolution reverb by measurement, in both precisions: its controls
// and their read-backs, the impulse it plays (the default room, a second
// room from the list), the bit-exact dry path, and the impulse names it
// accepts: only files inside the reverbs folder are opened, whatever the
// name says; anything else is refused with one message and the stored name
// and the playing impulse stay. The run uses an installation folder of its
// own (the keys and a few rooms copied from the build's, one per process),
// so that the tests can put files beside and inside its reverbs folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "kit/korTestKit.h"
#include "tests/modules/korModuleMessageRecorder.h"
#include "modules/frame/korModuleServices.h"
#include "modules/reverb/korReverb3Module.h"
#include "primitives/sessionlog/korPaths.h"

namespace fs = std::filesystem;

namespace {

std::string g_outside;  // a copy of a room outside the reverbs folder

class OwnInstallation : public ::testing::Environment {
public:
    void SetUp() override {
        korGetInstallDir("Kestrune", "Kestrune");
        korJoinInstallPath("");
        const fs::path built = korAssetPath("");
        // One folder per process: ctest runs this file's cases side by side.
        own = korDataPath("install-" + std::to_string(::getpid()));
        std::error_code ec;
        fs::remove_all(own, ec);
        fs::create_directories(own / "reverbs" / "More", ec);
        fs::copy(built / "keys", own / "keys", fs::copy_options::recursive, ec);
        ASSERT_FALSE(ec) << ec.message();
        for (const char* room : {"Default.ewav", "Small Room.ewav"}) {
            fs::copy_file(built / "reverbs" / room, own / "reverbs" / room, ec);
            ASSERT_FALSE(ec) << room << ": " << ec.message();
        }
        fs::copy_file(built / "reverbs" / "Small Room.ewav", own / "reverbs" / "More" / "Room.ewav", ec);
        g_outside = (own / "Outside.ewav").string();
        fs::copy_file(built / "reverbs" / "Small Room.ewav", g_outside, ec);
        // A link inside the folder that leads out of it.
        fs::create_symlink(g_outside, own / "reverbs" / "Link.ewav", ec);
        ::setenv("KESTRUNE_INSTALL_DIR", own.c_str(), 1);
        korGetInstallDir("Kestrune", "Kestrune");
        ASSERT_EQ(fs::path(korAssetPath("")).lexically_normal(), own.lexically_normal());
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(own, ec);
    }
    fs::path own;
};
const ::testing::Environment* const g_install = ::testing::AddGlobalTestEnvironment(new OwnInstallation);

// The messages posted since the last call.
std::vector<std::string> taken(korModuleMessageRecorder& r) {
    std::vector<std::string> t;
    t.swap(r.texts);
    return t;
}

template <typename T>
using Reverb = reverb_3<T, std::is_same_v<T, double> ? 1 : 0>;

template <typename T>
class Reverb3 : public ::testing::Test {
protected:
    Reverb3() : m(&engine) {
        m.resetChannelMode();
        m.resetPreset();
        m.setChannelMode(KOR_CHANNEL_MODE_MONO);
    }
    std::string name() {
        std::string s;
        m.getParameterText(kReverb3IdName, s);
        return s;
    }
    float getF(int32_t id) {
        float f = -12345.0f;
        m.getParameterFloat(id, &f);
        return f;
    }
    // The wet response to an impulse, 1.5 s (mix 100).
    std::vector<double> wetResponse() {
        m.setParameterFloat(kReverb3IdMix, 100.0f);
        const_cast<Ux_fftconv<T, Reverb<T>::precision_flag>*>(m.impulseConvolver())->clear();
        return korRunMono<T>(m, korMakeImpulse(66150), 256);
    }
    // Mean square difference of two responses against their mean energy, dB.
    static double differenceDb(const std::vector<double>& a, const std::vector<double>& b) {
        double d = 0, e = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            d += (a[i] - b[i]) * (a[i] - b[i]);
            e += 0.5 * (a[i] * a[i] + b[i] * b[i]);
        }
        return e > 0 ? 10.0 * std::log10(d / e + 1e-300) : -400.0;
    }

    korTestEngine engine{44100.0f};
    korModuleMessageRecorder messages;
    Reverb<T> m;
};

using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(Reverb3, Precisions);

TYPED_TEST(Reverb3, ControlsAndReadBacks) {
    auto& m = this->m;
    EXPECT_EQ(m.getPresetSize(), 400);
    EXPECT_EQ(this->name(), "Default.ewav");
    EXPECT_FLOAT_EQ(this->getF(kReverb3IdMix), 10.0f) << "mix setting 1.0 reads as 10 percent";
    bool b = false;
    EXPECT_TRUE(m.getParameterBool(kReverb3IdUseFolder, &b));
    EXPECT_TRUE(b);
    EXPECT_EQ(m.impulseConvolver(), nullptr) << "no convolver before the first load";
    m.prepare();
    ASSERT_NE(m.impulseConvolver(), nullptr);
    EXPECT_EQ(m.impulseConvolver()->m_iLog2N, 9);
    EXPECT_TRUE(taken(this->messages).empty());
    // The convolver's repaired band frequencies land in the payload.
    EXPECT_EQ(m.record().impulse.fLowFrequency, korcImpulseSettings::kDefaultLowFrequency);
    EXPECT_EQ(m.record().impulse.fHighFrequency, korcImpulseSettings::kDefaultHighFrequency);
    const auto* conv = dynamic_cast<const korcFFTConvolver<TypeParam, Reverb<TypeParam>::precision_flag, 9, 512>*>(
        m.impulseConvolver());
    ASSERT_NE(conv, nullptr);
    EXPECT_TRUE(conv->hasImpulse());
    EXPECT_FLOAT_EQ(conv->getWet(), 0.1f);
    const struct {
        float knob, wet, dry;
    } mixes[] = {{100.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {35.0f, 0.35f, 0.65f}};
    for (const auto& c : mixes) {
        m.setParameterFloat(kReverb3IdMix, c.knob);
        EXPECT_NEAR(conv->getWet(), c.wet, 1e-6) << c.knob;
        EXPECT_NEAR(conv->getDry(), c.dry, 1e-6) << c.knob;
        EXPECT_NEAR(this->getF(kReverb3IdMix), c.knob, 1e-4);
    }
    // The equaliser gains reach the convolver's sections (a non-finite
    // value as the sanitised 0.5 dB; the payload keeps what was set).
    m.setParameterFloat(kReverb3IdHigh, std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isinf(m.record().impulse.fHighGainDb));
    EXPECT_EQ(this->getF(kReverb3IdHigh), 0.5f);
    EXPECT_NEAR(static_cast<double>(const_cast<std::remove_const_t<std::remove_pointer_t<decltype(conv)>>*>(conv)
                                        ->highAdjust()
                                        .gain),
                0.5, 1e-6);
    // A name of 300 characters is cut to 255; id 118 alone reloads nothing.
    const std::string longName(300, 'x');
    m.setParameterText(kReverb3IdName, longName);
    EXPECT_EQ(this->name(), std::string(255, 'x'));
    EXPECT_EQ(m.record().impulse.szFileName[255], '\0');
    EXPECT_EQ(taken(this->messages).size(), 1u) << "the long name names no file";
    m.setParameterBool(kReverb3IdUseFolder, false);
    EXPECT_EQ(m.record().impulse.iUseFolder, 0);
    EXPECT_TRUE(taken(this->messages).empty()) << "118 alone loads nothing";
    // Ids outside the table.
    float f = 7.0f;
    EXPECT_FALSE(m.getParameterFloat(13, &f));
    EXPECT_EQ(f, 7.0f);
}

// Mix 100 plays the room alone: a tail that is still there after a second
// and has died away 60 dB at 2.5 s; mix 0 passes the input bit-exact.
TYPED_TEST(Reverb3, DryPathAndRoomTail) {
    using T = TypeParam;
    auto& m = this->m;
    m.prepare();
    const std::vector<double> wet = this->wetResponse();
    EXPECT_GT(korPeak(wet), 1e-3);
    const double early = korRmsDb(wet, 0, 8820), late = korRmsDb(wet, 44100, 8820);
    EXPECT_GT(late, -200.0) << "a room tail after 1 s";
    EXPECT_LT(late, early - 10.0) << "which decays";
    const std::vector<double> end = korRunMono<T>(m, std::vector<double>(44100, 0.0), 256);
    EXPECT_LT(korRmsDb(end, 22050, 22050), early - 60.0);

    m.setParameterFloat(kReverb3IdMix, 0.0f);
    const std::vector<double> in = korMakeSine(20000, 440.0, 44100.0, 0.5);
    const std::vector<double> dry = korRunMono<T>(m, in, 100);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ(dry[i], static_cast<double>(static_cast<T>(in[i]))) << i;
}

// The room in the convolver's longer partitions plays as in partitions of
// 256 only: the wet response to noise agrees within -120 dB. A 32-bit
// result is rounded to within about -121 dB of the exact one whichever way
// it is computed, so there both are set against the 64-bit reverb in
// partitions of 256: the longer partitions are within -120 dB of it and no
// further from it than the short ones.
TYPED_TEST(Reverb3, TheRoomInLongPartitionsPlaysAsInPartitionsOfOneSize) {
    using T = TypeParam;
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-0.5, 0.5);
    std::vector<double> in(3 * 44100);
    for (double& v : in) v = u(rng);
    // The wet response of a module of its own, so that everything else starts alike.
    auto play = [&](auto precision, bool longer) {
        using P = decltype(precision);
        Reverb<P> r(&this->engine);
        r.resetChannelMode();
        r.resetPreset();
        r.setChannelMode(KOR_CHANNEL_MODE_MONO);
        korConvolverLongPartitions(longer);
        r.prepare();
        korConvolverLongPartitions(true);
        const auto* conv =
            dynamic_cast<const korcFFTConvolver<P, Reverb<P>::precision_flag, 9, 512>*>(r.impulseConvolver());
        EXPECT_TRUE(conv && (conv->stages().size() > 1) == longer) << "stages for the room";
        r.setParameterFloat(kReverb3IdMix, 100.0f);
        return korRunMono<P>(r, in, 64);
    };
    const std::vector<double> shorter = play(T(0), false), longer = play(T(0), true);
    EXPECT_GT(korRmsDb(shorter, 44100, 44100), -80.0) << "the room plays";
    if constexpr (std::is_same_v<T, double>) {
        EXPECT_LT(this->differenceDb(longer, shorter), -120.0);
    } else {
        const std::vector<double> exact = play(0.0, false);
        const double shortDb = this->differenceDb(shorter, exact), longDb = this->differenceDb(longer, exact);
        EXPECT_LT(longDb, -120.0);
        EXPECT_LT(longDb, shortDb + 1.0);
    }
}

// Names from the list (bare, with a subfolder) and full paths inside the
// folder load at once; the loaded room is the named one.
TYPED_TEST(Reverb3, NamesInsideTheFolderLoad) {
    auto& m = this->m;
    m.prepare();
    const std::vector<double> defaultRoom = this->wetResponse();
    const std::string folder = korAssetPath("reverbs") + "/";
    const struct {
        const char* name;
        bool useFolder;
        std::string text;
    } cases[] = {
        {"bare name", true, "Small Room.ewav"},
        {"subfolder", true, "More/Room.ewav"},
        {"backslashes", true, "More\\Room.ewav"},
        {"full path inside", false, folder + "Small Room.ewav"},
        {"full path with a step back inside", false, folder + "More/../Small Room.ewav"},
    };
    for (const auto& c : cases) {
        m.setParameterBool(kReverb3IdUseFolder, c.useFolder);
        m.setParameterText(kReverb3IdName, c.text);
        EXPECT_TRUE(taken(this->messages).empty()) << c.name;
        EXPECT_EQ(this->name(), c.text) << c.name;
        const std::vector<double> room = this->wetResponse();
        EXPECT_GT(this->differenceDb(room, defaultRoom), -3.0) << c.name << ": another room plays";
    }
    // And back to the default.
    m.setParameterBool(kReverb3IdUseFolder, true);
    m.setParameterText(kReverb3IdName, "Default.ewav");
    EXPECT_LT(this->differenceDb(this->wetResponse(), defaultRoom), -40.0);
}

// Names that would open anything outside the reverbs folder, and missing
// files: one message with the path, the stored name kept, the room that
// played before still playing.
TYPED_TEST(Reverb3, NamesOutsideTheFolderAreRefused) {
    auto& m = this->m;
    m.prepare();
    const std::vector<double> before = this->wetResponse();
    const std::string folder = korAssetPath("reverbs") + "/";
    const struct {
        const char* name;
        bool useFolder;
        std::string text;
    } cases[] = {
        {"climbs out", true, "../Outside.ewav"},
        {"climbs out of a subfolder", true, "More/../../Outside.ewav"},
        {"full path stored as relative", true, g_outside},
        {"full path outside", false, g_outside},
        {"full path that steps out", false, folder + "../Outside.ewav"},
        {"link that leads out", true, "Link.ewav"},
        {"the folder itself", false, folder},
        {"missing file", true, "No Such Room.ewav"},
        {"empty name", true, ""},
    };
    for (const auto& c : cases) {
        m.setParameterBool(kReverb3IdUseFolder, c.useFolder);
        m.setParameterText(kReverb3IdName, c.text);
        const std::vector<std::string> texts = taken(this->messages);
        ASSERT_EQ(texts.size(), 1u) << c.name;
        EXPECT_EQ(texts[0].rfind("reverb_3: Could not load file ", 0), 0u) << texts[0];
        EXPECT_EQ(this->name(), c.text) << c.name << ": the stored name stays";
        EXPECT_LT(this->differenceDb(this->wetResponse(), before), -40.0) << c.name << ": the room stays";
    }
    // A preset whose name fills all 256 bytes without a terminator.
    std::unique_ptr<uint8_t[]> p = m.OnGetPreset();
    std::memset(p.get(), 'y', 256);
    m.OnSetPreset(p.get(), 400);
    EXPECT_EQ(this->name(), std::string(255, 'y'));
    m.unprepare();
    m.prepare();
    EXPECT_EQ(taken(this->messages).size(), 1u);
}

// A FIFO in the reverbs folder is not waited on: the load gives up at once
// (no writer ever comes), the room stays and one message says why.
TYPED_TEST(Reverb3, AFifoInTheFolderIsRefusedAtOnce) {
    auto& m = this->m;
    m.prepare();
    const std::string fifo = korAssetPath("reverbs/Stalled.ewav");
    ::unlink(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto t0 = std::chrono::steady_clock::now();
    std::thread loader([&] { m.setParameterText(kReverb3IdName, "Stalled.ewav"); });
    loader.join();
    const auto took = std::chrono::steady_clock::now() - t0;
    ::unlink(fifo.c_str());
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 1000);
    EXPECT_TRUE(this->engine.getLock()->TryEnter());
    this->engine.getLock()->Leave();
    const std::vector<std::string> texts = taken(this->messages);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("It is not a regular file."), std::string::npos) << texts[0];
}

// Without its reverbs folder the reverb plays dry and says so: one message
// naming the file it looked for, with the dry signal passing unchanged.
TYPED_TEST(Reverb3, AMissingReverbsFolderIsToldAndPlaysDry) {
    const fs::path folder = fs::path(korAssetPath("reverbs"));
    const fs::path aside = folder.string() + "-aside";
    std::error_code ec;
    fs::rename(folder, aside, ec);
    ASSERT_FALSE(ec) << ec.message();
    auto& m = this->m;
    m.prepare();
    const std::vector<std::string> texts = taken(this->messages);
    fs::rename(aside, folder, ec);
    ASSERT_FALSE(ec) << ec.message();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "reverb_3: Could not load file " + (folder / "Default.ewav").string() +
                            "\nIt does not seem to exist.");
    m.setParameterFloat(kReverb3IdMix, 50.0f);
    const std::vector<double> in = korMakeImpulse(4096);
    const std::vector<double> out = korRunMono<TypeParam>(m, in, 256);
    double wet = 0;
    for (size_t i = 1; i < out.size(); ++i) wet = std::max(wet, std::fabs(out[i]));
    EXPECT_EQ(wet, 0.0) << "nothing but the dry click";
    EXPECT_GT(out[0], 0.0);
}

}  // namespace

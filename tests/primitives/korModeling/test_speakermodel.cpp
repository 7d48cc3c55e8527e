// Speaker model: model files (both forms, conversion, failures), cabinet and
// microphone set-ups from stored records, the microphone models' responses and
// the per-sample chain.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <vector>

#include "primitives/korModeling/korcSpeakerModel.h"
#include "primitives/sessionlog/korBytes.h"
#include "primitives/sessionlog/korPaths.h"
#include "tests/kit/korTestKit.h"

namespace fs = std::filesystem;

namespace {

template <typename T>
constexpr int kFlag = std::is_same_v<T, double> ? 1 : 0;
template <typename T>
using Model = speaker_model<T, kFlag<T>>;
template <typename T>
using Mic = miking<T, kFlag<T>>;
template <typename T>
using Box = cabinetBox<T, kFlag<T>>;

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// A flag counts as set only when it equals KOR_TRUE. Any other value, 1 included, reads as off,
// which is why on and second are whole integers here and not bool.
struct BandSpec {
    int32_t on, second;
    float freq, gain, q, levelDb;
    int32_t kind;
};

// The speakers folder of a data folder of this test's own, beside an
// installation folder of its own (empty unless a test puts models there).
class SpeakerFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so the template has to be a
        // writable array. The old folders are saved before the new ones are set, since both
        // settings are global to the process and other tests depend on them.
        char tmpl[] = "/tmp/kor_speaker_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        fs::create_directories(root / "speakers");
        fs::create_directories(root / "install" / "speakers");
        previous = korDataFolder();
        previousInstall = korInstallFolder();
        korSetDataFolder(root.string());
        korSetInstallFolder((root / "install").string());
    }
    void TearDown() override {
        korSetDataFolder(previous);
        korSetInstallFolder(previousInstall);
        // The error code overload keeps a failed clean-up from throwing out of TearDown. The
        // global folders are already restored by then.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path file(int type) const { return root / "speakers" / ("model_" + std::to_string(type) + ".eq8"); }
    fs::path installed(int type) const {
        return root / "install" / "speakers" / ("model_" + std::to_string(type) + ".eq8");
    }
    // A file that cannot be opened reads as an empty vector, so a missing file shows up as a size
    // mismatch in the caller's checks.
    static std::vector<uint8_t> read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    static void write(const fs::path& p, const std::vector<uint8_t>& bytes) {
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // A file of either form from eight bands.
    static std::vector<uint8_t> modelBytes(const BandSpec (&bands)[8], bool oldForm) {
        // Both forms hold eight on flags, eight order flags and eight records. The old one is 4 +
        // 64 + 8 x 20 = 228 bytes. The current one is 8 + 64 + 8 x 36 = 360 bytes plus 24 zero
        // bytes at the end, 384 in all.
        const size_t flags = oldForm ? 4 : 8, records = oldForm ? 68 : 72, stride = oldForm ? 20 : 36;
        std::vector<uint8_t> f(oldForm ? 228 : 384, 0);
        // The first word is deliberately not KOR_TRUE, so that the conversion test can tell a
        // freshly written header from a copied one.
        korPutLE<int32_t>(&f[0], 77);
        if (!oldForm) korPutLE<int32_t>(&f[4], KOR_TRUE);
        for (int i = 0; i < 8; ++i) {
            korPutLE<int32_t>(&f[flags + 4 * i], bands[i].on);
            korPutLE<int32_t>(&f[flags + 32 + 4 * i], bands[i].second);
            uint8_t* r = &f[records + stride * i];
            // These five values fill the 20 bytes that both forms have in common. In the current
            // form the other 16 bytes of each record stay zero from the vector's initial fill.
            korPutLE<float>(r, bands[i].freq);
            korPutLE<float>(r + 4, bands[i].gain);
            korPutLE<float>(r + 8, bands[i].q);
            korPutLE<float>(r + 12, bands[i].levelDb);
            korPutLE<int32_t>(r + 16, bands[i].kind);
        }
        return f;
    }
    fs::path root;
    std::string previous, previousInstall;
};

// Eight bands: on/off and second/first order mixed, one flag of 1 (off), one
// kind 0 band that is on.
const BandSpec kBands[8] = {
    {KOR_TRUE, KOR_TRUE, 90.0f, 0.0f, 0.8f, 0.0f, 5},  {KOR_TRUE, KOR_TRUE, 110.0f, 4.0f, 1.6f, 0.0f, 1},
    {KOR_TRUE, 0, 500.0f, -3.0f, 0.9f, 0.0f, 2},       {1, KOR_TRUE, 2500.0f, 5.0f, 1.2f, 0.0f, 1},
    {KOR_TRUE, KOR_TRUE, 4300.0f, 2.0f, 3.0f, -1.0f, 1}, {KOR_TRUE, KOR_TRUE, 6000.0f, 0.0f, 0.8f, 0.0f, 4},
    {KOR_TRUE, KOR_TRUE, 3000.0f, 9.0f, 0.7f, 0.0f, 0}, {0, 0, 1000.0f, 0.0f, 1.0f, 0.0f, 1},
};

TEST_F(SpeakerFiles, MissingOrBadFilesFailWithTheMessageAndBandsOff) {
    write(file(3), std::vector<uint8_t>(300, 0));          // wrong size
    // 612 is the sum of the two valid sizes, so a check that merely asks for enough bytes would
    // accept this file. Only an exact match of 228 or 384 passes.
    write(file(5), std::vector<uint8_t>(228 + 384, 0));    // wrong size
    ASSERT_EQ(::mkfifo(file(9).c_str(), 0600), 0);          // never opened for waiting
    const struct {
        int type;
        const char* cause;
    } cases[] = {{7, "model_7.eq8\ndoes not seem to exist"},
                 {3, "has an unsupported format (300 bytes)"},
                 {5, "has an unsupported format (612 bytes)"},
                 {9, "is not a regular file"}};
    for (const auto& [type, cause] : cases) {
        SCOPED_TRACE(type);
        korLogCapture log;
        korMessageCapture boxes;
        Model<float> m;
        // Every band starts switched on, so the check below proves that a failed load clears them
        // and does not just leave the defaults.
        for (bool& on : m.bBandOn) on = true;
        EXPECT_FALSE(m.loadModel(16000.0f, type));
        // The message is posted to the GUI and not shown inside loadModel, so the queue has to run
        // before the boxes are counted.
        boxes.gui().runPosted();
        ASSERT_EQ(boxes.count(), 1);
        EXPECT_EQ(boxes.boxes()[0].text,
                  "The speaker model you selected could not be loaded.\nA file is either out of date or corrupt.");
        // One line names the model and the cause.
        EXPECT_EQ(log.count(KOR_LOG_ERROR, "Could not load speaker model " + std::to_string(type) + ".\n"), 1);
        EXPECT_EQ(log.count(KOR_LOG_ERROR, cause), 1);
        for (bool on : m.bBandOn) EXPECT_FALSE(on);
        // The fixed sections are designed whatever happened.
        EXPECT_EQ(m.lowShelf.kind, 2);
        EXPECT_FLOAT_EQ(m.lowShelf.frequency, 230.0f);
        EXPECT_FLOAT_EQ(m.lowShelf.gain, 4.0f);
        EXPECT_EQ(m.outputLowPass.kind, 4);
        // The output low pass sits at 10000 Hz for 44100 Hz, as checked below, but 16000 Hz leaves
        // no room for that: 7840 Hz is 0.49 x 16000, just under the Nyquist frequency.
        EXPECT_FLOAT_EQ(m.outputLowPass.frequency, 7840.0f);
    }
    EXPECT_EQ(read(file(3)).size(), 300u);  // a rejected file is left alone
    Model<double> d;
    korMessageCapture boxes;
    d.loadModel(44100.0f, 7);
    EXPECT_DOUBLE_EQ(d.outputLowPass.frequency, 10000.0);
}

TEST_F(SpeakerFiles, OldFormIsReadAndReplacedByTheCurrentForm) {
    write(file(2), modelBytes(kBands, true));
    korMessageCapture boxes;
    Model<double> first;
    ASSERT_TRUE(first.loadModel(44100.0f, 2));
    EXPECT_EQ(boxes.count(), 0);
    // Band 3 is off because its stored flag is 1 and not KOR_TRUE, and band 7 because its flag is
    // 0. Band 2 is on but first order.
    const bool on[8] = {true, true, true, false, true, true, true, false};
    const bool second[8] = {true, true, false, true, true, true, true, false};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(first.bBandOn[i], on[i]) << i;
        EXPECT_EQ(first.bBandSecondOrder[i], second[i]) << i;
    }
    EXPECT_EQ(first.eqBands[1].kind, 1);
    // A peak reaches its full gain at its own frequency, so 4 dB at 110 Hz must read 10^(4/20),
    // about 1.585.
    EXPECT_NEAR(first.eqBands[1].biquadMagnitude(110.0), std::pow(10.0, 4.0 / 20.0), 1e-6);
    EXPECT_DOUBLE_EQ(first.eqBands[1].sampleRate, 44100.0);
    // A kind 0 record makes its band flat although its flag is on.
    EXPECT_NEAR(first.eqBands[6].biquadMagnitude(3000.0), 1.0, 1e-9);
    EXPECT_NEAR(first.eqBands[6].firstOrderMagnitude(3000.0), 1.0, 1e-9);

    const std::vector<uint8_t> now = read(file(2));
    ASSERT_EQ(now.size(), 384u);
    for (const auto& entry : fs::directory_iterator(file(2).parent_path()))
        EXPECT_EQ(entry.path().extension(), ".eq8") << "no temporary is left: " << entry.path();
    const std::vector<uint8_t> old = modelBytes(kBands, true);
    // The stored 77 is not carried over; both header words of the new file are KOR_TRUE.
    EXPECT_EQ(korGetLE<int32_t>(&now[0]), KOR_TRUE);
    EXPECT_EQ(korGetLE<int32_t>(&now[4]), KOR_TRUE);
    for (int i = 0; i < 8; ++i) {
        // Flags are written in their normal form, so band 3's stray 1 becomes 0. A later load of
        // the new file therefore makes the same choice as the load that converted it.
        EXPECT_EQ(korGetLE<int32_t>(&now[8 + 4 * i]), on[i] ? KOR_TRUE : 0);
        EXPECT_EQ(korGetLE<int32_t>(&now[40 + 4 * i]), second[i] ? KOR_TRUE : 0);
        // The shared 20 bytes move without change from one stride to the other; for band 3 they go
        // from offset 68 + 60 = 128 to 72 + 108 = 180. Comparing bytes rules out even a rounding
        // of the floats.
        EXPECT_EQ(std::memcmp(&now[72 + 36 * i], &old[68 + 20 * i], 20), 0) << i;
        for (int b = 20; b < 36; ++b) EXPECT_EQ(now[72 + 36 * i + b], 0);
    }
    for (size_t b = 360; b < 384; ++b) EXPECT_EQ(now[b], 0);

    // The converted file loads to the same sections.
    Model<double> again;
    ASSERT_TRUE(again.loadModel(44100.0f, 2));
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(again.bBandOn[i], first.bBandOn[i]);
        // Exact equality is fair here, since both loads compute the sections from the same stored
        // floats at the same rate.
        EXPECT_EQ(again.eqBands[i].n0, first.eqBands[i].n0);
        EXPECT_EQ(again.eqBands[i].d1, first.eqBands[i].d1);
        EXPECT_EQ(again.eqBands[i].p, first.eqBands[i].p);
    }
    // Loading a file that is already in the current form must leave its contents as they are.
    EXPECT_EQ(read(file(2)), now);
}

TEST_F(SpeakerFiles, FailedConversionIsReportedAndKeepsTheOldFile) {
    const std::vector<uint8_t> old = modelBytes(kBands, true);
    write(file(1), old);
    // Folders in the places of this process's temporary files make the new
    // file unwritable.
    for (int serial = 0; serial < 4096; ++serial)
        fs::create_directories(file(1).string() + ".kor-" + std::to_string(::getpid()) + "-" +
                               std::to_string(serial) + ".tmp");
    // The blocked names carry this process's id and the serials 0 to 4095, so the write fails even
    // if earlier tests in the same process have used up some serials.
    korLogCapture log;
    korMessageCapture boxes;
    Model<float> m;
    // The model was read correctly, so a conversion that cannot be saved is no failure for the
    // user: the load returns true, no box appears, and the only trace is one line in the log.
    EXPECT_TRUE(m.loadModel(48000.0f, 1));
    EXPECT_TRUE(m.bBandOn[0]);
    EXPECT_EQ(boxes.count(), 0);
    EXPECT_EQ(log.count(KOR_LOG_ERROR, "converted speaker model file"), 1);
    EXPECT_EQ(read(file(1)), old);
}

// A fresh data folder: the models installed with the program load as they
// are, and nothing is written anywhere.
TEST_F(SpeakerFiles, ShippedModelsLoadFromTheInstallationFolder) {
    // The test needs a real installation, named by this environment variable, and is skipped
    // without one.
    const char* install = std::getenv("KESTRUNE_INSTALL_DIR");
    if (!install) GTEST_SKIP() << "no installation folder";
    korSetInstallFolder(install);
    // With the data folder's copies gone, a successful load can only come from the installation
    // folder. The last check also relies on this: the speakers folder would reappear if a load
    // wrote a converted file.
    fs::remove_all(root / "speakers");
    korMessageCapture boxes;
    korLogCapture log;
    for (int type = 0; type <= 8; ++type) {
        ASSERT_TRUE(fs::exists(fs::path(install) / "speakers" / ("model_" + std::to_string(type) + ".eq8"))) << type;
        Model<float> m;
        EXPECT_TRUE(m.loadModel(44100.0f, type)) << type;
    }
    EXPECT_EQ(boxes.count(), 0);
    EXPECT_EQ(log.count(KOR_LOG_ERROR, ""), 0);
    EXPECT_FALSE(fs::exists(root / "speakers"));
}

// The data folder's copy wins over the installed one; an installed old-form
// model is converted into the data folder and the installation is left as
// it was.
TEST_F(SpeakerFiles, DataFolderCopyFirstAndConversionsGoToTheDataFolder) {
    // Value initialisation sets every flag to 0, so the installed copy has all bands off. Band 0
    // being on then shows which of the two files was read.
    BandSpec flat[8] = {};
    write(installed(4), modelBytes(flat, false));
    write(file(4), modelBytes(kBands, false));
    korMessageCapture boxes;
    Model<double> fromData;
    ASSERT_TRUE(fromData.loadModel(44100.0f, 4));
    EXPECT_TRUE(fromData.bBandOn[0]);  // the data folder's bands, not the installed flat ones

    const std::vector<uint8_t> old = modelBytes(kBands, true);
    write(installed(6), old);
    Model<double> fromInstall;
    ASSERT_TRUE(fromInstall.loadModel(44100.0f, 6));
    EXPECT_EQ(boxes.count(), 0);
    EXPECT_EQ(read(installed(6)), old);
    ASSERT_EQ(read(file(6)).size(), 384u);
    // The second load finds the converted copy in the data folder first, so equal coefficients
    // show that the copy stands in fully for the installed original.
    Model<double> again;
    ASSERT_TRUE(again.loadModel(44100.0f, 6));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(again.eqBands[i].n0, fromInstall.eqBands[i].n0) << i;

    // With the data folder's speakers folder gone, the conversion makes it.
    write(installed(7), old);
    fs::remove_all(root / "speakers");
    Model<float> made;
    ASSERT_TRUE(made.loadModel(44100.0f, 7));
    EXPECT_EQ(read(file(7)).size(), 384u);
    EXPECT_EQ(read(installed(7)), old);
}

// ------------------------------------------------------------ cabinet box

korcCabinetSettings cabinet(float h, float w, float d, int32_t n) {
    korcCabinetSettings c;
    c.height = h;
    c.width = w;
    c.depth = d;
    c.speakerCount = n;
    return c;
}

template <typename T>
class SpeakerModel : public ::testing::Test {};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(SpeakerModel, Precisions);

TYPED_TEST(SpeakerModel, CabinetPathLengthsAndPeaks) {
    using T = TypeParam;
    struct Case {
        int32_t speakers;
        int32_t length[5];
    };
    // Lengths are path metres x 44100 / 330, truncated. Path 0 goes there and back along the
    // depth: 0.44 m gives 58.8, so 58. With one speaker, path 1 is the width plus 0.01 m: 0.41 m
    // gives 54.8, so 54. Four speakers share the lengths of two.
    const Case cases[] = {{1, {58, 54, 56, 77, 78}}, {2, {58, 27, 84, 38, 117}}, {4, {58, 27, 84, 38, 117}}};
    for (const Case& c : cases) {
        Box<T> box;
        box.setup(44100.0f, cabinet(0.55f, 0.4f, 0.22f, c.speakers));
        for (int k = 0; k < 5; ++k) {
            for (int ch = 0; ch < 2; ++ch) {
                ASSERT_NE(box.reflections[k][ch], nullptr);
                EXPECT_EQ(box.reflections[k][ch]->length, c.length[k]) << c.speakers << " path " << k;
            }
        }
        // Each peak is the lowest resonance between two opposite walls, 330 / (2 x side): 330 /
        // 0.8 = 412.5 Hz for the width, 330 / 1.1 = 300 Hz for the height and 330 / 0.44 = 750 Hz
        // for the depth.
        EXPECT_NEAR(box.boxFilters[0].frequency, 412.5, 1e-3);  // width
        EXPECT_NEAR(box.boxFilters[1].frequency, 300.0, 1e-3);  // height
        EXPECT_NEAR(box.boxFilters[2].frequency, 750.0, 1e-3);  // depth
        EXPECT_NEAR(box.boxFilters[0].biquadMagnitude(412.5), std::pow(10.0, 6.0 / 20.0), 1e-4);
        EXPECT_EQ(box.directFilter.kind, 4);
        EXPECT_EQ(box.reflectionFilter.kind, 5);
    }
    // A dimension of 0 counts as the smallest box side, 0.05 m: its peak at
    // 3300 Hz, its paths as for 0.05 m.
    Box<T> flat;
    flat.setup(44100.0f, cabinet(0.55f, 0.0f, 0.22f, 1));
    EXPECT_NEAR(flat.boxFilters[0].frequency, 3300.0, 1e-2);
    EXPECT_EQ(flat.reflections[1][0]->length, 8);  // trunc(44100 x 0.06 / 330)
}

TYPED_TEST(SpeakerModel, DamagedCabinetRecordsSizeNothingUnbounded) {
    using T = TypeParam;
    // The records mix NaN, both infinities, huge and negative sides with impossible speaker
    // counts. These values decide how long the delay lines are, so each must be limited before
    // anything is sized from it.
    const korcCabinetSettings damaged[] = {
        cabinet(kNaN, kNaN, kNaN, 3),     cabinet(kInf, -kInf, kInf, -7),
        cabinet(1e30f, -1e30f, 1e30f, std::numeric_limits<int32_t>::max()),
        cabinet(-0.5f, -0.4f, -0.3f, std::numeric_limits<int32_t>::min()),
    };
    for (const korcCabinetSettings& c : damaged) {
        Box<T> box;
        box.setup(96000.0f, c);
        Mic<T> mic;
        korcMikingSettings ms;
        ms.distanceFromSpeaker = 1e30f;
        ms.distanceFromCone = kNaN;
        ms.angle = kInf;
        ms.microphoneModel = -1;
        mic.setup(96000.0f, ms, c);
        EXPECT_EQ(mic.tapCount, 1);  // an impossible speaker count counts as one
        // Every side held to 0.05 .. 5 m: no path longer than a 5 m box
        // gives (there and back along the depth: 2909 samples at 96 kHz), no
        // peak outside 33 .. 3300 Hz.
        for (auto& path : box.reflections) {
            for (auto* line : path) {
                ASSERT_NE(line, nullptr);
                EXPECT_GE(line->length, 0);
                EXPECT_LE(line->length, 2909);
            }
        }
        for (auto& peak : box.boxFilters) {
            EXPECT_GE(peak.frequency, 33.0 - 1e-3);
            EXPECT_LE(peak.frequency, 3300.0 + 1e-3);
        }
        ASSERT_NE(mic.tapDelay[0][0], nullptr);
        EXPECT_LE(mic.tapDelay[0][0]->length, korcSpeakerMaxDelay);
        // The weights of a channel add up to 1, so a single tap has to carry exactly 1 even when
        // its distance was absurd.
        EXPECT_FLOAT_EQ(mic.tapGain[0][0], 1.0f);
        // An impulse goes through the cabinet and on into the microphone, in the order of the real
        // chain, so a bad coefficient or weight in either one would show as a value that is not
        // finite.
        for (int n = 0; n < 64; ++n) {
            EXPECT_TRUE(std::isfinite(mic.tick(box.tick(T(n == 0), 0), 0)));
        }
    }
    // A box sized by an absurd rate still gets bounded lines.
    Box<T> box;
    // A rate that is not a number cannot give a length, and converting NaN to an integer is
    // undefined in C++. The set-up has to catch it first and fall back to lines of length 0.
    box.setup(kNaN, cabinet(0.55f, 0.4f, 0.22f, 1));
    for (auto& path : box.reflections) EXPECT_EQ(path[0]->length, 0);
}

// ------------------------------------------------------------- microphone

korcMikingSettings micSettings(float distance, float cone, float angle, int32_t present, int32_t model) {
    korcMikingSettings m;
    m.distanceFromSpeaker = distance;
    m.distanceFromCone = cone;
    m.angle = angle;
    m.microphonePresent = present;
    m.microphoneModel = model;
    return m;
}

TYPED_TEST(SpeakerModel, MicrophoneTapsAndWeights) {
    using T = TypeParam;
    struct Case {
        int32_t speakers;
        int32_t length[2][4];  // [channel][tap]
    };
    // With one speaker only the first entry of each channel is given; the rest are zero and never
    // read, because the loop stops at the speaker count. Channel 0 matches the hypotenuse of 0.15
    // m and 0.05 m: 0.158 m gives 21.1, so 21 samples.
    const Case cases[] = {{1, {{21}, {29}}}, {2, {{29, 20}, {21, 40}}}};
    for (const Case& c : cases) {
        Mic<T> mic;
        mic.setup(44100.0f, micSettings(0.15f, 0.05f, 0.0f, 1, 0), cabinet(0.55f, 0.4f, 0.22f, c.speakers));
        EXPECT_FALSE(mic.noMic);
        ASSERT_EQ(mic.tapCount, c.speakers);
        for (int ch = 0; ch < 2; ++ch) {
            double sum = 0.0;
            for (int j = 0; j < c.speakers; ++j) {
                ASSERT_NE(mic.tapDelay[j][ch], nullptr);
                EXPECT_EQ(mic.tapDelay[j][ch]->length, c.length[ch][j]) << c.speakers << " " << ch << " " << j;
                sum += mic.tapGain[j][ch];
            }
            EXPECT_NEAR(sum, 1.0, 1e-6);
            if (c.speakers == 2) {
                // Proportional to 1 / distance.
                EXPECT_NEAR(mic.tapGain[0][ch] / mic.tapGain[1][ch],
                            static_cast<double>(c.length[ch][1]) / c.length[ch][0], 1e-5);
            }
        }
    }
    Mic<T> four;
    four.setup(44100.0f, micSettings(0.15f, 0.05f, 0.0f, 1, 0), cabinet(0.55f, 0.4f, 0.22f, 4));
    ASSERT_EQ(four.tapCount, 4);
    for (int ch = 0; ch < 2; ++ch) {
        double sum = 0.0;
        for (int j = 0; j < 4; ++j) sum += four.tapGain[j][ch];
        EXPECT_NEAR(sum, 1.0, 1e-6);
    }
    // The off-axis shelf: flat at the cone's centre, -3 dB above 4500 Hz at 1.
    Mic<T> centre, edge;
    centre.setup(44100.0f, micSettings(0.15f, 0.0f, 0.0f, 1, 0), cabinet(0.55f, 0.4f, 0.22f, 1));
    edge.setup(44100.0f, micSettings(0.15f, 1.0f, 0.0f, 1, 0), cabinet(0.55f, 0.4f, 0.22f, 1));
    EXPECT_NEAR(centre.micOutputFilter.firstOrderMagnitude(15000.0), 1.0, 1e-6);
    // A first-order shelf only approaches its final level, so at 20000 Hz a tolerance of 0.3 dB is
    // allowed, while far below the corner, at 50 Hz, the gain must still be close to 1.
    EXPECT_NEAR(20.0 * std::log10(edge.micOutputFilter.firstOrderMagnitude(20000.0)), -3.0, 0.3);
    EXPECT_NEAR(edge.micOutputFilter.firstOrderMagnitude(50.0), 1.0, 0.01);
}

TYPED_TEST(SpeakerModel, NoMicrophoneKeepsTheStagesUnknownModelsHaveNone) {
    using T = TypeParam;
    const korcCabinetSettings cab = cabinet(0.55f, 0.4f, 0.22f, 2);
    Mic<T> mic;
    // Model 3 has three stages, and sections are stored as 2 x stage + channel, so micFilters[4]
    // is the third stage of channel 0. Its n0 serves below as a fingerprint that shows whether the
    // sections were designed anew.
    mic.setup(44100.0f, micSettings(0.15f, 0.05f, 0.0f, 1, 3), cab);
    ASSERT_EQ(mic.filterCount, 3);
    const T n0 = mic.micFilters[4].n0;
    // Model 7 has only two stages, so a count that stays at 3 proves that switching the microphone
    // off returns before the model is looked at. The taps are released all the same, and tick
    // hands its input straight through.
    mic.setup(44100.0f, micSettings(0.15f, 0.05f, 0.0f, 0, 7), cab);
    EXPECT_TRUE(mic.noMic);
    for (auto& tap : mic.tapDelay) EXPECT_TRUE(tap[0] == nullptr && tap[1] == nullptr);
    EXPECT_EQ(mic.filterCount, 3);
    EXPECT_EQ(mic.micFilters[4].n0, n0);
    EXPECT_EQ(mic.tick(T(0.25), 0), T(0.25));
    // A model outside the list has no stages (the sections stay as they were).
    for (int32_t bad : {20, -1, 1 << 30}) {
        // Model 3 is set again on each round, so the count of 0 must come from the bad model
        // number and not from the round before.
        mic.setup(44100.0f, micSettings(0.15f, 0.05f, 0.0f, 1, 3), cab);
        ASSERT_EQ(mic.filterCount, 3);
        mic.setup(44100.0f, micSettings(0.15f, 0.05f, 0.0f, 1, bad), cab);
        EXPECT_EQ(mic.filterCount, 0) << bad;
        EXPECT_EQ(mic.micFilters[4].n0, n0) << bad;
    }
    Mic<T> fresh;
    EXPECT_EQ(fresh.filterCount, 0);
    EXPECT_EQ(fresh.tapCount, 0);
    // A speaker count of 0 (or 3, 8 ...) counts as one speaker.
    for (int32_t bad : {0, 3, 8, -4}) {
        // The same object had two taps after the loop above. The empty second tap therefore also
        // shows that a new set-up removes the lines of the old one.
        mic.setup(44100.0f, micSettings(0.15f, 0.05f, 0.0f, 1, 0), cabinet(0.55f, 0.4f, 0.22f, bad));
        EXPECT_EQ(mic.tapCount, 1) << bad;
        ASSERT_NE(mic.tapDelay[0][0], nullptr);
        EXPECT_EQ(mic.tapDelay[0][0]->length, 21) << bad;
        EXPECT_EQ(mic.tapDelay[1][0], nullptr) << bad;
    }
}

TYPED_TEST(SpeakerModel, MicrophoneModelsRespondAsDesigned) {
    using T = TypeParam;
    struct Stage {
        int kind;
        double hz, q, db;
    };
    struct Row {
        int stages;
        Stage s[3];
    };
    // The rows are indexed by microphone model and each stage reads kind, frequency, q and gain in
    // dB. The stages run in this order, and each has one section per channel.
    const Row rows[20] = {
        {2, {{5, 150, 1, 0}, {1, 6300, 0.7, 6}}},       {2, {{3, 2300, 1, 3}, {5, 140, 1.3, 0}}},
        {2, {{1, 7100, 0.4, 10}, {5, 75, 0.8, 0}}},     {3, {{1, 7100, 0.4, 10}, {5, 75, 0.8, 0}, {2, 190, 1, -6}}},
        {3, {{1, 7100, 0.4, 10}, {5, 75, 0.8, 0}, {2, 190, 1, -9}}},
        {3, {{1, 7100, 0.4, 10}, {5, 75, 0.8, 0}, {2, 190, 1, -12}}},
        {3, {{1, 7100, 0.4, 10}, {5, 75, 0.8, 0}, {2, 190, 1, -18}}},
        {2, {{1, 9000, 0.5, 9}, {5, 49, 0.7, 0}}},      {2, {{1, 9000, 0.5, 3}, {5, 72, 0.7, 0}}},
        {2, {{1, 6000, 0.5, 3}, {5, 127, 0.8, 0}}},     {2, {{1, 9000, 0.5, 9}, {5, 49, 0.1, 0}}},
        {2, {{1, 9000, 0.5, 3}, {5, 72, 0.1, 0}}},      {2, {{1, 6000, 0.5, 3}, {5, 127, 0.2, 0}}},
        {1, {{5, 10, 0.1, 0}}},                         {1, {{1, 6300, 0.4, 5}}},
        {2, {{1, 6300, 0.4, 9}, {1, 2000, 2, -3}}},     {2, {{1, 6300, 0.4, 5}, {5, 75, 0.7, 0}}},
        {3, {{1, 6300, 0.4, 9}, {1, 2000, 2, -3}, {5, 75, 0.7, 0}}},
        {2, {{1, 6300, 0.4, 5}, {5, 150, 0.7, 0}}},     {3, {{1, 6300, 0.4, 9}, {1, 2000, 2, -3}, {5, 150, 0.7, 0}}},
    };
    const korcCabinetSettings cab = cabinet(0.55f, 0.4f, 0.22f, 1);
    for (int model = 0; model < 20; ++model) {
        Mic<T> mic;
        mic.setup(48000.0f, micSettings(0.15f, 0.05f, 0.0f, 1, model), cab);
        const Row& row = rows[model];
        ASSERT_EQ(mic.filterCount, row.stages) << model;
        for (int k = 0; k < row.stages; ++k) {
            const Stage& st = row.s[k];
            for (int c = 0; c < 2; ++c) {
                const auto& f = mic.micFilters[2 * k + c];
                EXPECT_EQ(f.kind, st.kind) << model << "/" << k;
                EXPECT_NEAR(f.frequency, st.hz, 1e-3) << model << "/" << k;
                EXPECT_DOUBLE_EQ(f.sampleRate, 48000.0);
                // Response at the stage's own worked point, in 20 log10 dB.
                double db = 0.0, want = 0.0, tol = 0.05;
                // Each kind is measured where its answer is known in advance: a peak at its
                // centre, a shelf far out on its raised or lowered side, at 5 Hz for kind 2 and
                // 22000 Hz for kind 3.
                if (st.kind == 1) {
                    db = 20.0 * std::log10(f.biquadMagnitude(st.hz));
                    want = st.db;
                } else if (st.kind == 5) {
                    db = 20.0 * std::log10(f.biquadMagnitude(st.hz));
                    // A second-order high pass has a magnitude equal to q at its corner, so q =
                    // 0.7 reads -3.1 dB and q = 0.1 reads -20 dB. The cast to float matches a q
                    // held in single precision.
                    want = 20.0 * std::log10(static_cast<double>(static_cast<float>(st.q)));
                    tol = 0.1;
                } else if (st.kind == 2) {
                    db = 20.0 * std::log10(f.biquadMagnitude(5.0));
                    want = st.db;
                    tol = 0.3;
                } else {
                    db = 20.0 * std::log10(f.biquadMagnitude(22000.0));
                    want = st.db;
                    tol = 0.3;
                }
                EXPECT_NEAR(db, want, tol) << "model " << model << " stage " << k;
            }
        }
        // The whole microphone's impulse response is finite and decays.
        std::vector<double> ir;
        // The impulse enters channel 0 at n = 0; odd steps run channel 1, which is fed only zeros.
        // Each channel thus advances 8192 samples.
        for (int n = 0; n < 16384; ++n) ir.push_back(static_cast<double>(mic.tick(T(n == 0), n & 1 ? 1 : 0)));
        for (double v : ir) ASSERT_TRUE(std::isfinite(v)) << model;
        EXPECT_GT(korPeak(ir), 0.0) << model;
        EXPECT_LT(korPeak(ir, 12000), 1e-4) << model;
    }
}

// --------------------------------------------------------------- the chain

template <typename T>
void prepare(Model<T>& m, float rate, const korcCabinetSettings& cab, const korcMikingSettings& mic) {
    // The missing model raises a message box, which this capture takes in; it has to exist before
    // loadModel is called. The load still designs the fixed sections, so the chain can run with
    // its bands off.
    korMessageCapture boxes;
    m.loadModel(rate, 99);  // no such file: bands off
    m.cabinet.setup(rate, cab);
    // The microphone needs the cabinet's record as well, because the number of speakers and their
    // places decide its taps.
    m.mic.setup(rate, mic, cab);
    korcSpeakerDistSettings s;
    s.logDrive = 1.2f;
    s.atanDrive = 2.4f;
    m.distortion.setupLogStage(static_cast<T>(rate), s);
    m.distortion.setupAtanStage(static_cast<T>(rate), s);
}

TYPED_TEST(SpeakerModel, ChainRunsFromSilenceWithTheMicrophoneDelays) {
    using T = TypeParam;
    const korcCabinetSettings cab = cabinet(0.55f, 0.4f, 0.22f, 1);
    Model<T> m;
    prepare(m, 44100.0f, cab, micSettings(0.15f, 0.05f, 0.0f, 1, 2));

    T silent = T(0);
    for (int n = 0; n < 2048; ++n) silent = std::max(silent, std::fabs(m.tick(0.0f, n & 1)));
    EXPECT_EQ(silent, T(0));

    // An impulse on channel 0 only: nothing before the 21-sample microphone
    // path, nothing on channel 1; an impulse on channel 1 arrives after 29.
    std::vector<double> left, right, second;
    // The space is reserved up front because push_back runs inside the guarded loop, where a
    // growing vector would be counted as an allocation by the chain.
    left.reserve(8192);
    right.reserve(8192);
    KOR_EXPECT_NO_ALLOCATION(for (int n = 0; n < 8192; ++n) {
        left.push_back(static_cast<double>(m.tick(n == 0 ? 0.1f : 0.0f, 0)));
        right.push_back(static_cast<double>(m.tick(0.0f, 1)));
    });
    // A second model gives channel 1 its own impulse from a clean state, without the tail of the
    // first run.
    Model<T> m2;
    prepare(m2, 44100.0f, cab, micSettings(0.15f, 0.05f, 0.0f, 1, 2));
    for (int n = 0; n < 64; ++n) second.push_back(static_cast<double>(m2.tick(n == 0 ? 0.1f : 0.0f, 1)));
    // Comparing with exactly 0 works because the chain returns exact zeros for silence, as checked
    // above. A response that never starts gives -1 and so fails both onset checks.
    const auto onset = [](const std::vector<double>& x) {
        for (size_t i = 0; i < x.size(); ++i) {
            if (x[i] != 0.0) return static_cast<int>(i);
        }
        return -1;
    };
    // These are the single-speaker tap lengths from the microphone test, so the stages ahead of
    // the microphone must pass the start of a signal with no delay of their own.
    EXPECT_EQ(onset(left), 21);
    EXPECT_EQ(onset(second), 29);
    // Channel 1 was run in turn with channel 0 and fed only zeros, so any value other than 0 would
    // mean that state is shared between the channels.
    EXPECT_EQ(korPeak(right), 0.0);
    for (double v : left) ASSERT_TRUE(std::isfinite(v));
    EXPECT_GT(korPeak(left), 1e-4);

    // Without a microphone the cabinet's output comes at once.
    Model<T> open;
    prepare(open, 44100.0f, cab, micSettings(0.15f, 0.05f, 0.0f, 0, 2));
    EXPECT_NE(open.tick(0.1f, 0), T(0));
}

}  // namespace

// The factory bank as players meet it: every program loads in both engines,
// plays a plucked guitar at a usable level, stores back byte for byte, and
// sounds unlike its input and unlike every other program; a fresh data folder
// starts on its first program; the bank itself is never written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <wx/xml/xml.h>

#include "modules/cabinet/korConvolverModule.h"
#include "modules/face/korFacePanel.h"
#include "modules/frame/korModuleFrame.h"
#include "primitives/korAudioPlugin/engine/korStockParameterTable.h"
#include "primitives/korAudioPlugin/core/korModuleDefs.h"
#include "primitives/korAudioPlugin/engine/korHeadlessHost.h"
#include "primitives/korAudioPlugin/engine/korPresetChunk.h"
#include "primitives/korAudioPlugin/engine/korcGenericNative.h"
#include "primitives/korAudioPlugin/presets/korBankFile.h"
#include "primitives/korConvolver/korSplitFFT.h"
#include "primitives/sessionlog/korPaths.h"
#include "product/CreateDestroy.h"
#include "product/FerroNative_Vesk.h"
#include "tests/kit/korCapture.h"
#include "tests/kit/korTestFiles.h"
#include "tools/bankgen/korPluckedStrings.h"

namespace {

namespace fs = std::filesystem;

constexpr float kRate = 44100.0f;
constexpr int32_t kBlock = 64;

// The hosts of these tests: no host behind the engine.
class Host : public korHeadlessHost {
public:
    Host() : korHeadlessHost("Test Host") {}
};


// A fresh data folder of the test's own; the installation folder stays the
// build tree's, where the factory bank was built.
class FreshDataFolder {
public:
    FreshDataFolder() {
        std::random_device rd;
        m_path = fs::temp_directory_path() / ("kor_factory_" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(m_path);
        m_old = korDataFolder();
        if (const char* v = std::getenv("KESTRUNE_DATA_DIR")) m_oldEnv = v;
        setenv("KESTRUNE_DATA_DIR", m_path.c_str(), 1);
        korSetDataFolder(m_path.string());
    }
    ~FreshDataFolder() {
        setenv("KESTRUNE_DATA_DIR", m_oldEnv.c_str(), 1);
        korSetDataFolder(m_old);
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    const fs::path& path() const { return m_path; }
    void write(const std::string& name, const std::string& text) const {
        FILE* f = std::fopen((m_path / name).c_str(), "wb");
        std::fputs(text.c_str(), f);
        std::fclose(f);
    }

private:
    fs::path m_path;
    std::string m_old, m_oldEnv;
};

struct Bank {
    korBankHeader header{};
    std::vector<korLoadedRecord> records;
    std::vector<uint8_t> bytes;
};

// The bank as it was built into the installation folder.
std::string factoryBankPath() {
    return korJoinPath(korGetInstallDir(KOR_PRODUCT_NAME, KOR_MAKER_NAME), "banks/0.bank");
}

const Bank& factoryBank() {
    static const Bank bank = [] {
        Bank b;
        b.bytes = korReadFileBytes(factoryBankPath());
        korParseBankImage(b.bytes.data(), b.bytes.size(), b.header, &b.records);
        return b;
    }();
    return bank;
}

// Short-time spectrum: third-octave band levels (80 Hz .. 10 kHz) of Hann
// frames of 2048 samples, hop 1024, in dB relative to the whole signal's
// mean band level, so that level alone makes no difference.
std::vector<double> spectrogram(const std::vector<float>& x) {
    constexpr int32_t n = 2048, hop = 1024;
    korSplitFFT<double> fft(n);
    std::vector<double> frame(n), spectrum(n), out;
    std::vector<double> edges;
    for (double f = 80.0; f < 10000.0; f *= std::pow(2.0, 1.0 / 3.0)) edges.push_back(f);
    for (size_t at = 0; at + n <= x.size(); at += hop) {
        for (int32_t i = 0; i < n; ++i)
            frame[i] = x[at + i] * (0.5 - 0.5 * std::cos(2.0 * M_PI * i / n));
        fft.forward(spectrum.data(), frame.data());
        for (size_t b = 0; b + 1 < edges.size(); ++b) {
            double e = 1e-12;
            const int32_t lo = static_cast<int32_t>(edges[b] * n / kRate);
            const int32_t hi = std::max(lo + 1, static_cast<int32_t>(edges[b + 1] * n / kRate));
            for (int32_t k = std::max(lo, 1); k < hi && k < n / 2; ++k)
                e += spectrum[k] * spectrum[k] + spectrum[n / 2 + k] * spectrum[n / 2 + k];
            out.push_back(10.0 * std::log10(e));
        }
    }
    double mean = 0;
    for (double v : out) mean += v;
    mean /= static_cast<double>(out.size());
    for (double& v : out) v = std::max(v - mean, -60.0);
    return out;
}

// Mean absolute difference of two short-time spectra, dB.
double distanceDb(const std::vector<double>& a, const std::vector<double>& b) {
    double d = 0;
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) d += std::fabs(a[i] - b[i]);
    return n ? d / static_cast<double>(n) : 0.0;
}

// Programs this far apart (and from their input) are told apart by ear.
constexpr double kAudibleDb = 1.5;

struct Rendered {
    std::vector<float> left;
    bool finite = true;
    double rmsDb = -300, peakDb = -300;
};

Rendered render(Ux_miscNativeAccess& engine, const std::vector<float>& input, int32_t block = kBlock) {
    Rendered r;
    r.left.resize(input.size());
    std::vector<float> left(block), right(block);
    double sum = 0, peak = 0;
    for (size_t at = 0; at < input.size(); at += block) {
        const int32_t n = static_cast<int32_t>(std::min<size_t>(block, input.size() - at));
        std::copy_n(input.data() + at, n, left.data());
        std::copy_n(input.data() + at, n, right.data());
        float* io[2] = {left.data(), right.data()};
        engine.processNonInterleaved(io, io, n);
        for (int32_t i = 0; i < n; ++i) {
            r.finite = r.finite && std::isfinite(left[i]) && std::isfinite(right[i]);
            r.left[at + i] = left[i];
            sum += 0.5 * (double(left[i]) * left[i] + double(right[i]) * right[i]);
            peak = std::max({peak, std::fabs(double(left[i])), std::fabs(double(right[i]))});
        }
    }
    r.rmsDb = sum > 0 ? 10.0 * std::log10(sum / static_cast<double>(input.size())) : -300.0;
    r.peakDb = peak > 0 ? 20.0 * std::log10(peak) : -300.0;
    return r;
}

std::vector<Ux_miscCoreAccess*> modulesOf(const Host& host) {
    if (auto* e = host.getFloatEngine(0)) return e->getModules();
    if (auto* e = host.getDoubleEngine(0)) return e->getModules();
    return {};
}

std::vector<uint8_t> presetOf(Ux_miscNativeAccess& engine) {
    void* data = nullptr;
    int32_t size = 0;
    if (!engine.getPreset(&data, &size) || !data) return {};
    std::vector<uint8_t> bytes(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    delete[] static_cast<uint8_t*>(data);
    return bytes;
}

// The modules of the catalogue that hold settings only and model nothing.
const std::set<std::string> kSettingsOnly = {"pre_01", "pre_03", "pre_04", "pre_05", "pre_06", "pre_07",
                                             "pre_08", "pre_m11", "pre_m13", "amp_03", "amp_04", "amp_06",
                                             "amp_08", "amp_09", "noisegate2", "fx_vcl2", "vsthost"};

TEST(FactoryBank, HoldsNamedProgramsInBankZero) {
    const Bank& bank = factoryBank();
    ASSERT_FALSE(bank.bytes.empty()) << "no factory bank at " << factoryBankPath();
    EXPECT_EQ(bank.header.version, KOR_BANK_VERSION);
    EXPECT_EQ(korBankNameFromField(bank.header.name), "Factory");
    ASSERT_GE(bank.records.size(), 24u);
    ASSERT_LE(bank.records.size(), 32u);
    std::set<std::string> names;
    for (size_t i = 0; i < bank.records.size(); ++i) {
        const std::string name = korBankNameFromField(bank.records[i].head.name);
        EXPECT_EQ(bank.records[i].head.presetId, static_cast<int32_t>(i));
        EXPECT_FALSE(name.empty());
        EXPECT_LE(name.size(), 24u) << name << " is cut short in a host's program list";
        EXPECT_TRUE(names.insert(name).second) << name << " twice";
    }
}

template <typename T>
class FactoryPrograms : public ::testing::Test {};
struct Float32 {
    static constexpr const char* mode = "no";
};
struct Float64 {
    static constexpr const char* mode = "yes";
};
using Precisions = ::testing::Types<Float32, Float64>;
TYPED_TEST_SUITE(FactoryPrograms, Precisions);

// Load, play, store and reload every program; then compare their sounds.
TYPED_TEST(FactoryPrograms, PlayAtAUsableLevelStoreByteExactAndSoundApart) {
    korMessageCapture boxes;
    FreshDataFolder folder;
    folder.write("options.ini", std::string("[options]\r\nqualitymode = ") + TypeParam::mode + "\r\n");
    const Bank& bank = factoryBank();
    ASSERT_FALSE(bank.records.empty());

    Host host;
    createOurNativePlug(host);
    Ux_miscNativeAccess* engine = host.getCurrentEngine();
    ASSERT_NE(engine, nullptr);
    engine->setExternalSampleRate(kRate);
    ASSERT_TRUE(engine->prepareProcessing());

    const std::vector<float> guitar = korPluckedStrings(kRate, 2.0);
    std::vector<std::vector<double>> sounds;
    std::set<int32_t> categories;
    for (size_t i = 0; i < bank.records.size(); ++i) {
        const std::string name = korBankNameFromField(bank.records[i].head.name);
        SCOPED_TRACE(name);
        ASSERT_TRUE(engine->loadProgram(static_cast<int32_t>(i)));
        ASSERT_GT(engine->getModuleCount(), 0);
        for (Ux_miscCoreAccess* module : modulesOf(host)) {
            ASSERT_NE(module, nullptr);
            EXPECT_EQ(kSettingsOnly.count(module->getName()), 0u) << module->getName() << " models nothing";
            categories.insert(module->getCategory());
        }
        std::string shown;
        EXPECT_EQ(*engine->getProgramNameText(&shown), name);

        // Stored as it was shipped (naming the program it was loaded as),
        // and the stored bytes load back to the same.
        const std::vector<uint8_t> saved = presetOf(*engine);
        const korChunkProgramTag tag = korReadChunkProgramTag(saved.data(), saved.size());
        EXPECT_EQ(tag.bank, 0);
        EXPECT_EQ(tag.program, static_cast<int32_t>(i));
        EXPECT_EQ(tag.name, name);
        std::vector<uint8_t> untagged = saved;
        korWriteChunkProgramTag(untagged.data(), untagged.size(), {});
        EXPECT_EQ(untagged, bank.records[i].payload);
        ASSERT_TRUE(engine->setPreset(saved.data(), static_cast<int32_t>(saved.size()), false));
        EXPECT_EQ(presetOf(*engine), saved);

        const Rendered r = render(*engine, guitar);
        EXPECT_TRUE(r.finite);
        EXPECT_GE(r.rmsDb, -30.0);
        EXPECT_LE(r.peakDb, 0.0);
        sounds.push_back(spectrogram(r.left));
    }
    EXPECT_EQ(boxes.count(), 0) << "loading the factory programs shows no message";
    for (int32_t c : {KOR_CATEGORY_PREAMPS, KOR_CATEGORY_EFFECTS, KOR_CATEGORY_POWERAMPS, KOR_CATEGORY_SPEAKERS,
                      KOR_CATEGORY_AMPS, KOR_CATEGORY_STOMPBOXES, KOR_CATEGORY_TOOLS})
        EXPECT_EQ(categories.count(c), 1u) << "no program shows category " << c;

    const std::vector<double> dry = spectrogram(guitar);
    double closest = 1e9;
    for (size_t i = 0; i < sounds.size(); ++i) {
        const std::string a = korBankNameFromField(bank.records[i].head.name);
        EXPECT_GT(distanceDb(sounds[i], dry), kAudibleDb) << a << " sounds like its input";
        for (size_t j = i + 1; j < sounds.size(); ++j) {
            const double d = distanceDb(sounds[i], sounds[j]);
            closest = std::min(closest, d);
            EXPECT_GT(d, kAudibleDb) << a << " sounds like " << korBankNameFromField(bank.records[j].head.name);
        }
    }
    std::printf("closest pair of programs: %.2f dB apart\n", closest);
    engine->unprepareProcessing();
    destroyEngines(host);
}

// Host samples a program change takes before the new program plays as it
// does in a new engine: the change's own time (the old program fading out,
// 5 ms) and the fast fade back in, with room to spare.
constexpr size_t kChangeOver = static_cast<size_t>(0.01 * kRate);

// Bit for bit the same samples from `from` on; else where they part and how
// loud the difference is against the reference.
::testing::AssertionResult sameSamples(const std::vector<float>& got, const std::vector<float>& want, size_t from = 0) {
    if (got.size() != want.size()) return ::testing::AssertionFailure() << got.size() << " samples, not " << want.size();
    size_t first = got.size();
    double diff = 0, ref = 1e-30;
    for (size_t i = from; i < got.size(); ++i) {
        if (got[i] != want[i] && first == got.size()) first = i;
        diff += (double(got[i]) - want[i]) * (double(got[i]) - want[i]);
        ref += double(want[i]) * want[i];
    }
    if (first == got.size()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "they part at sample " << first << ", residual "
                                         << 10.0 * std::log10(diff / ref + 1e-30) << " dB";
}

// An engine of the test's own precision, prepared at the test rate.
class PlayingEngine {
public:
    PlayingEngine() {
        createOurNativePlug(m_host);
        m_engine = m_host.getCurrentEngine();
        if (!m_engine) return;
        m_engine->setExternalSampleRate(kRate);
        m_engine->prepareProcessing();
    }
    ~PlayingEngine() {
        if (m_engine) m_engine->unprepareProcessing();
        destroyEngines(m_host);
    }
    Ux_miscNativeAccess* operator->() { return m_engine; }
    Ux_miscNativeAccess& operator*() { return *m_engine; }
    explicit operator bool() const { return m_engine != nullptr; }
    const Host& host() const { return m_host; }

private:
    Host m_host;
    Ux_miscNativeAccess* m_engine = nullptr;
};

// Where a program's sound comes from is its chunk and the rate alone: a fresh
// engine, the program loaded twice, loaded after every other one, or set from
// its chunk into an engine that played another program, play the same
// samples, bit for bit, once the change is over (before, what played before
// fades out).
TYPED_TEST(FactoryPrograms, SoundTheSameHoweverTheyWereReached) {
    constexpr int32_t kHostBlock = 512;
    korMessageCapture boxes;
    FreshDataFolder folder;
    folder.write("options.ini", std::string("[options]\r\nqualitymode = ") + TypeParam::mode + "\r\n");
    const Bank& bank = factoryBank();
    const int32_t count = static_cast<int32_t>(bank.records.size());
    ASSERT_GT(count, 1);
    const std::vector<float> guitar = korPluckedStrings(kRate, 0.3);

    PlayingEngine walker;  // reaches each program after all the others
    PlayingEngine player;  // plays another program before it takes a chunk
    ASSERT_TRUE(walker && player);
    for (int32_t i = 0; i < count; ++i) {
        const std::string name = korBankNameFromField(bank.records[i].head.name);
        SCOPED_TRACE(name);
        std::vector<float> fresh;
        {
            PlayingEngine first;
            ASSERT_TRUE(first && first->loadProgram(i));
            fresh = render(*first, guitar, kHostBlock).left;
            ASSERT_TRUE(first->loadProgram(i));
            ASSERT_TRUE(first->loadProgram(i));
            EXPECT_TRUE(sameSamples(render(*first, guitar, kHostBlock).left, fresh, kChangeOver)) << "loaded twice";
        }
        for (int32_t k = 1; k < count; ++k) ASSERT_TRUE(walker->loadProgram((i + k) % count));
        ASSERT_TRUE(walker->loadProgram(i));
        EXPECT_TRUE(sameSamples(render(*walker, guitar, kHostBlock).left, fresh, kChangeOver))
            << "loaded after every other program";

        ASSERT_TRUE(player->loadProgram((i + 1) % count));
        render(*player, guitar, kHostBlock);
        const std::vector<uint8_t>& chunk = bank.records[i].payload;
        ASSERT_TRUE(player->setPreset(chunk.data(), static_cast<int32_t>(chunk.size()), false));
        EXPECT_TRUE(sameSamples(render(*player, guitar, kHostBlock).left, fresh, kChangeOver)) << "set from its chunk";
    }
    EXPECT_EQ(boxes.count(), 0);
}

// A program change while a 200 Hz sine plays, the input silent from the
// change on: whatever the old program held and whatever the new one charges
// up, the output is below -120 dBFS once the modules' start fade (0.1 s) is
// over. A supply starting empty or a state carried over would thump here.
TYPED_TEST(FactoryPrograms, AProgramChangeUnderASineLeavesSilenceWithinTheFade) {
    korMessageCapture boxes;
    FreshDataFolder folder;
    folder.write("options.ini", std::string("[options]\r\nqualitymode = ") + TypeParam::mode + "\r\n");
    const Bank& bank = factoryBank();
    const int32_t count = static_cast<int32_t>(bank.records.size());
    ASSERT_GT(count, 1);
    std::vector<float> sine(static_cast<size_t>(0.3 * kRate));
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = 0.25f * static_cast<float>(std::sin(2.0 * M_PI * 200.0 * static_cast<double>(i) / kRate));
    const std::vector<float> silence(static_cast<size_t>(0.6 * kRate), 0.0f);
    const size_t fadeEnd = static_cast<size_t>(0.1 * kRate) + 2 * kBlock;

    PlayingEngine player;
    ASSERT_TRUE(player);
    for (int32_t i = 0; i < count; ++i) {
        const std::string name = korBankNameFromField(bank.records[i].head.name);
        SCOPED_TRACE(name);
        ASSERT_TRUE(player->loadProgram((i + 1) % count));
        const Rendered playing = render(*player, sine);
        ASSERT_GT(playing.peakDb, -40.0) << "the program before it plays the sine";
        ASSERT_TRUE(player->loadProgram(i));
        const Rendered after = render(*player, silence);
        double loudest = 0;
        size_t at = 0;
        for (size_t k = fadeEnd; k < after.left.size(); ++k)
            if (std::fabs(after.left[k]) > loudest) loudest = std::fabs(after.left[k]), at = k;
        EXPECT_LE(loudest, 1e-6) << 20.0 * std::log10(loudest) << " dBFS at " << 1000.0 * at / kRate
                                 << " ms after the change";
    }
    EXPECT_EQ(boxes.count(), 0);
}

// Every program plays the same samples whatever the host's block length
// (announced as 4096 frames), bit for bit, in both engines, and twice in a
// row in one engine: nothing of what a program does depends on where the
// host cuts the stream. One program and engine a case.
class FactoryProgramBlocks : public ::testing::TestWithParam<std::tuple<const char*, int32_t>> {};

TEST_P(FactoryProgramBlocks, PlayBitIdenticallyAtEveryBlockLength) {
    const auto [mode, program] = GetParam();
    korMessageCapture boxes;
    FreshDataFolder folder;
    folder.write("options.ini", std::string("[options]\r\nqualitymode = ") + mode + "\r\n");
    const Bank& bank = factoryBank();
    if (program >= static_cast<int32_t>(bank.records.size())) GTEST_SKIP() << "the bank has no program " << program;
    SCOPED_TRACE(korBankNameFromField(bank.records[program].head.name));
    const std::vector<float> guitar = korPluckedStrings(kRate, 0.6);
    auto play = [&](std::initializer_list<int32_t> blocks) {
        PlayingEngine e;
        std::vector<std::vector<float>> out;
        if (!e) return out;
        if (auto* f = dynamic_cast<korcGenericNative<float, 0>*>(&*e)) f->setMaxBlockSizeAndGrow(4096);
        if (auto* d = dynamic_cast<korcGenericNative<double, 1>*>(&*e)) d->setMaxBlockSizeAndGrow(4096);
        for (int32_t block : blocks) {
            if (!e->loadProgram(program)) return out;
            out.push_back(render(*e, guitar, block).left);
        }
        return out;
    };
    const std::vector<std::vector<float>> reference = play({64, 64});
    ASSERT_EQ(reference.size(), 2u);
    EXPECT_TRUE(sameSamples(reference[1], reference[0], kChangeOver)) << "loaded and played again";
    for (int32_t block : {1, 7, 512, 4096}) {
        const std::vector<std::vector<float>> got = play({block});
        ASSERT_EQ(got.size(), 1u);
        EXPECT_TRUE(sameSamples(got[0], reference[0])) << "blocks of " << block << " against blocks of 64";
    }
    EXPECT_EQ(boxes.count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Programs, FactoryProgramBlocks,
                         ::testing::Combine(::testing::Values("no", "yes"), ::testing::Range(0, 32)),
                         [](const auto& info) {
                             return std::string(std::string(std::get<0>(info.param)) == "yes" ? "Float64" : "Float32") +
                                    "_" + std::to_string(std::get<1>(info.param));
                         });

// In the 64-bit engine the cabinet convolver holds a long impulse in
// partitions (the first taps summed directly, the rest by transforms): every
// program with a cabinet plays as with the direct sum, within -120 dB of its
// level, from a unit impulse 0.1 s in (its first sample above -120 dBFS at
// the same place) through plucked strings. One program a case.
class FactoryCabinetPartitions : public ::testing::TestWithParam<int32_t> {};

TEST_P(FactoryCabinetPartitions, PlayAsTheDirectSumInThe64BitEngine) {
    const int32_t program = GetParam();
    korMessageCapture boxes;
    FreshDataFolder folder;
    folder.write("options.ini", "[options]\r\nqualitymode = yes\r\n");
    const Bank& bank = factoryBank();
    if (program >= static_cast<int32_t>(bank.records.size())) GTEST_SKIP() << "the bank has no program " << program;
    SCOPED_TRACE(korBankNameFromField(bank.records[program].head.name));
    const size_t impulseAt = static_cast<size_t>(0.1 * kRate);
    std::vector<float> input(static_cast<size_t>(0.4 * kRate), 0.0f);
    input[impulseAt] = 0.5f;
    const std::vector<float> guitar = korPluckedStrings(kRate, 0.4);
    input.insert(input.end(), guitar.begin(), guitar.end());
    int32_t cabinets = 0;
    auto play = [&](bool partitions) {
        korCabinetPartitions(partitions);
        PlayingEngine e;
        std::vector<float> out;
        const bool loaded = e && e->loadProgram(program);
        korCabinetPartitions(true);
        if (!loaded) return out;
        cabinets = 0;
        for (Ux_miscCoreAccess* m : modulesOf(e.host()))
            if (auto* cabinet = dynamic_cast<convolver<double, 1>*>(m)) {
                ++cabinets;
                EXPECT_EQ(cabinet->impulsePartitions() != nullptr, partitions) << "the impulse in partitions";
            }
        return render(*e, input).left;
    };
    const std::vector<float> direct = play(false);
    if (cabinets == 0) GTEST_SKIP() << "no cabinet";
    const std::vector<float> parts = play(true);
    ASSERT_EQ(parts.size(), direct.size());
    double diff = 0, ref = 1e-30;
    for (size_t i = 0; i < direct.size(); ++i) {
        diff += (double(parts[i]) - direct[i]) * (double(parts[i]) - direct[i]);
        ref += double(direct[i]) * direct[i];
    }
    const double differenceDb = 10.0 * std::log10(diff / ref);
    EXPECT_LT(differenceDb, -120.0);
    const auto firstHeard = [&](const std::vector<float>& x) {
        size_t i = impulseAt;
        while (i < x.size() && std::fabs(x[i]) < 1e-6f) ++i;
        return i;
    };
    EXPECT_LT(firstHeard(direct), impulseAt + static_cast<size_t>(0.01 * kRate)) << "the impulse comes through";
    EXPECT_EQ(firstHeard(parts), firstHeard(direct)) << "the same latency";
    EXPECT_EQ(boxes.count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Programs, FactoryCabinetPartitions, ::testing::Range(0, 32));

TEST(FactoryStart, AFreshDataFolderPlaysTheFirstProgramAndCopiesNothing) {
    korMessageCapture boxes;
    FreshDataFolder folder;
    const Bank& bank = factoryBank();
    ASSERT_FALSE(bank.records.empty());
    Host host;
    createOurNativePlug(host);
    Ux_miscNativeAccess* engine = host.getCurrentEngine();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->getCurrentBank(), 0);
    EXPECT_EQ(engine->getCurrentProgramId(), 0);
    std::string name;
    EXPECT_EQ(*engine->getProgramNameText(&name), korBankNameFromField(bank.records[0].head.name));
    EXPECT_GT(engine->getModuleCount(), 0);

    engine->setExternalSampleRate(kRate);
    ASSERT_TRUE(engine->prepareProcessing());
    const std::vector<float> guitar = korPluckedStrings(kRate, 2.0);
    const Rendered r = render(*engine, guitar);
    EXPECT_GT(distanceDb(spectrogram(r.left), spectrogram(guitar)), kAudibleDb) << "the first stream is the input";

    // The factory bank is not writable, and nothing was copied to the player.
    EXPECT_EQ(engine->saveProgramToBank("", 0, "Mine", 0), -1);
    EXPECT_EQ(boxes.count(), 1);
    EXPECT_EQ(korReadFileBytes(factoryBankPath()), bank.bytes);
    EXPECT_FALSE(fs::exists(folder.path() / "banks" / "0.bank"));
    // A new bank of the player's goes to the data folder, beside the factory one.
    const int32_t own = engine->newBank();
    EXPECT_GE(own, 64);
    EXPECT_TRUE(fs::exists(folder.path() / "banks" / (std::to_string(own) + ".bank")));
    engine->unprepareProcessing();
    destroyEngines(host);
}

}  // namespace

namespace {

// The range of each control of the generated skin, by panel and control id.
struct SkinRange {
    float lo = 0, hi = 0;
};
using SkinRanges = std::map<std::string, std::map<std::string, SkinRange>>;

void collectRanges(wxXmlNode* node, std::map<std::string, SkinRange>& out) {
    for (wxXmlNode* child = node->GetChildren(); child; child = child->GetNext()) {
        if (child->GetName() != "object") continue;
        SkinRange r;
        bool lo = false, hi = false;
        for (wxXmlNode* p = child->GetChildren(); p; p = p->GetNext()) {
            const std::string text = p->GetNodeContent().Trim().Trim(false).utf8_string();
            if (p->GetName() == "fMin") lo = true, r.lo = std::stof(text);
            if (p->GetName() == "fMax") hi = true, r.hi = std::stof(text);
        }
        if (lo && hi) out[child->GetAttribute("name").utf8_string()] = {std::min(r.lo, r.hi), std::max(r.lo, r.hi)};
        collectRanges(child, out);
    }
}

SkinRanges skinRanges() {
    SkinRanges all;
    wxXmlDocument doc;
    if (!doc.Load(wxString::FromUTF8(korAssetPath("skins/KestruneOrdo.xrc")))) return all;
    for (wxXmlNode* n = doc.GetRoot()->GetChildren(); n; n = n->GetNext())
        if (n->GetName() == "object" && n->GetAttribute("class") == "wxPanel")
            collectRanges(n, all[n->GetAttribute("name").utf8_string()]);
    return all;
}

}  // namespace

// Every value a factory program stores lies within its parameter's range:
// the descriptor's (what a host sees), or for a control without one the
// range of the knob on the module's own face (the skin's, through the
// face's scale and dial). A value beyond it plays what no player can dial
// (a delay's feedback of 30 on a 0..10 knob never dies away).
TEST(FactoryBank, EveryStoredValueLiesWithinItsControlsRange) {
    korMessageCapture boxes;
    FreshDataFolder folder;
    const Bank& bank = factoryBank();
    ASSERT_FALSE(bank.records.empty());
    const std::vector<const korFace::Face*> faces = korRegisteredFaces();
    PlayingEngine engine;  // finds the installation folder
    ASSERT_TRUE(engine);
    const SkinRanges skin = skinRanges();
    ASSERT_FALSE(skin.empty()) << "the generated skin";
    int32_t checked = 0, onFaces = 0;
    for (size_t i = 0; i < bank.records.size(); ++i) {
        SCOPED_TRACE(korBankNameFromField(bank.records[i].head.name));
        ASSERT_TRUE(engine->loadProgram(static_cast<int32_t>(i)));
        for (Ux_miscCoreAccess* module : modulesOf(engine.host())) {
            SCOPED_TRACE(module->getName());
            auto* info = dynamic_cast<korModuleFrameInfo*>(module);
            if (!info) continue;
            const korFace::Face* face = nullptr;
            for (const korFace::Face* f : faces)
                if (std::string(f->module) == module->getName()) face = f;
            const auto panel = face ? skin.find(face->panel) : skin.end();
            for (int32_t k = 0; k < info->frameControlCount(); ++k) {
                const korModuleFrameInfo::Control c = info->frameControl(k);
                if (c.kind != korControlKind::Float && c.kind != korControlKind::Int) continue;
                float value = 0;
                if (c.kind == korControlKind::Float) {
                    if (!module->getParameterFloat(c.id, &value)) continue;
                } else {
                    int32_t v = 0;
                    if (!module->getParameterInt(c.id, &v)) continue;
                    value = static_cast<float>(v);
                }
                // The parameter's own range as the host sees it; a control
                // without a descriptor by the knob that shows it on the
                // module's face, in the parameter's units.
                bool ranged = false;
                double lo = 0, hi = 0;
                for (const korStockParameterRow& row : korStockParameterRows())
                    if (row.controlId == c.id && row.kind != KOR_PARAM_KIND_BOOL) {
                        lo = row.minimum;
                        hi = row.maximum;
                        ranged = true;
                    }
                if (!ranged && face && panel != skin.end())
                    for (const korFace::Row& row : face->rows) {
                        if (row.parameter != c.id || (row.kind != korFace::Kind::Value && row.kind != korFace::Kind::Selector))
                            continue;
                        const auto control = panel->second.find(row.id);
                        if (control == panel->second.end()) continue;
                        const double scale = row.scale;
                        if (row.law == korFace::Law::Dial12) {
                            lo = 0.0;
                            hi = 10.0 * scale;
                        } else {
                            lo = control->second.lo * scale;
                            hi = control->second.hi * scale;
                        }
                        ranged = true;
                        ++onFaces;
                        break;
                    }
                if (!ranged) continue;
                ++checked;
                const double slack = 1e-4 * std::max(1.0, std::fabs(hi - lo));
                EXPECT_GE(value, lo - slack) << "control " << c.id << " stores " << value << " below " << lo;
                EXPECT_LE(value, hi + slack) << "control " << c.id << " stores " << value << " above " << hi;
            }
        }
    }
    std::printf("[ measured ] %d stored values checked, %d of them against the knob on the module's face\n", checked,
                onFaces);
    EXPECT_GT(checked, 400);
    EXPECT_GT(onFaces, 10);
    EXPECT_EQ(boxes.count(), 0);
}

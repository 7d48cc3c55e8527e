// Program changes, power switches, chunk reads and quiet input as a host and
// a player meet them, through the built plug-in (and, for the faces' power
// switches and the idle test, through the effect object in this process with
// the real catalogue): a change under a sine fades the old program out and
// the new one in (between two process calls and from a second thread, in
// both engines), a change in silence stays silent, a free program slot
// becomes the current program under its own name, a chunk read between two
// blocks on the processing thread changes nothing that is heard, a power
// switch crossfades its module, and an echo still in a delay line comes out
// however long the input was quiet before.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "korVstCaseFolder.h"
#include "korVstSignalChecks.h"
#include "korVstTestHost.h"
#include "tools/bankgen/korPluckedStrings.h"

namespace {

constexpr float kRate = 48000.0f;
constexpr int32_t kBlock = 512;

korTestPluginLibrary& plugin() {
    static korTestPluginLibrary lib(KOR_VST_PLUGIN_FILE);
    return lib;
}

AEffect* startEffect() {
    AEffect* fx = plugin().instantiate();
    if (!fx) return nullptr;
    korDispatch(fx, effOpen);
    korDispatch(fx, effSetSampleRate, 0, 0, nullptr, kRate);
    korDispatch(fx, effSetBlockSize, 0, kBlock);
    korDispatch(fx, effMainsChanged, 0, 1);
    return fx;
}

void stopEffect(AEffect* fx) {
    korDispatch(fx, effMainsChanged, 0, 0);
    korDispatch(fx, effClose);
}

// The number of programs the factory bank holds (the names before the
// first free slot).
int32_t factoryProgramCount(AEffect* fx) {
    int32_t n = 0;
    for (; n < 128; ++n) {
        char name[64] = {};
        korDispatch(fx, effGetProgramNameIndexed, n, 0, name);
        if (std::string(name) == "<EMPTY>") break;
    }
    return n;
}

// A stereo source: a sine of `amplitude` at 330 Hz on both inputs (0 for
// silence), sample k of the stream.
struct Source {
    double amplitude = 0.2;
    int64_t at = 0;
    void fill(float* l, float* r, int32_t n) {
        for (int32_t i = 0; i < n; ++i, ++at) {
            const float v = static_cast<float>(amplitude * std::sin(2.0 * M_PI * 330.0 * static_cast<double>(at) / kRate));
            l[i] = v;
            r[i] = v;
        }
    }
};

// Plays `seconds` of the source through the effect in blocks of kBlock and
// appends the left output to `out`.
void play(AEffect* fx, Source& source, double seconds, std::vector<float>& out) {
    std::vector<float> inL(kBlock), inR(kBlock), outL(kBlock), outR(kBlock);
    float* in[2] = {inL.data(), inR.data()};
    float* o[2] = {outL.data(), outR.data()};
    const int64_t blocks = static_cast<int64_t>(std::ceil(seconds * kRate / kBlock));
    for (int64_t b = 0; b < blocks; ++b) {
        source.fill(inL.data(), inR.data(), kBlock);
        fx->processReplacing(fx, in, o, kBlock);
        out.insert(out.end(), outL.begin(), outL.end());
    }
}

double dB(double v) { return v > 0.0 ? 20.0 * std::log10(v) : -400.0; }

// What a change looked like: the largest step in [from, to) against the
// steady signal's largest step before and after it, and the first sample
// where a sounding output drops to exactly 0 (cut), or none (-1).
struct ChangeFigures {
    double step = 0, steady = 0;
    int64_t cut = -1;
    double cutFrom = 0;
};

ChangeFigures figuresOf(const std::vector<float>& x, size_t from, size_t to, double steadyBefore, double steadyAfter) {
    ChangeFigures f;
    f.steady = std::max(steadyBefore, steadyAfter);
    f.step = korLargestStep(x, from, to);
    f.cut = korCutToZero(x, from, to, f.steady);
    if (f.cut >= 0) f.cutFrom = std::fabs(x[static_cast<size_t>(f.cut) - 1]);
    return f;
}

}  // namespace

// Every factory program reached from the one after it while a sine plays,
// the change asked between two process calls on the processing thread (an
// offline host): no step at the change exceeds twice the steady signal's
// largest step before or after it, and nothing sounding drops to 0 in one
// sample. In silence the change stays below -150 dBFS. Both engines.
class VstChanges : public ::testing::TestWithParam<bool> {};

TEST_P(VstChanges, AProgramChangeBetweenTwoBlocksFadesOutAndIn) {
    const bool doubleEngine = GetParam();
    ASSERT_NE(plugin().handle, nullptr) << dlerror();
    CaseFolder folder(doubleEngine ? "between64" : "between32", doubleEngine);
    AEffect* fx = startEffect();
    ASSERT_NE(fx, nullptr);
    const int32_t count = factoryProgramCount(fx);
    ASSERT_GE(count, 24);
    double worstRatio = 0, worstSilence = 0;
    int32_t worstProgram = -1;
    for (int32_t p = 0; p < count; ++p) {
        char name[64] = {};
        korDispatch(fx, effGetProgramNameIndexed, p, 0, name);
        SCOPED_TRACE(std::to_string(p) + " " + name);
        // Under a sine.
        Source sine;
        std::vector<float> out;
        korDispatch(fx, effSetProgram, 0, p + 1);
        play(fx, sine, 0.35, out);
        const size_t change = out.size();
        const double before = korLargestStep(out, change - static_cast<size_t>(0.1 * kRate), change);
        ASSERT_GT(korPeakOf(out, change - static_cast<size_t>(0.1 * kRate), change), 1e-3) << "the old program sounds";
        korDispatch(fx, effSetProgram, 0, p);
        ASSERT_EQ(korDispatch(fx, effGetProgram), p);
        play(fx, sine, 0.5, out);
        const double after = korLargestStep(out, out.size() - static_cast<size_t>(0.1 * kRate), out.size());
        const ChangeFigures f = figuresOf(out, change, change + static_cast<size_t>(0.3 * kRate), before, after);
        EXPECT_LE(f.step, 2.0 * f.steady) << "step " << f.step << " at the change, steady " << f.steady;
        EXPECT_EQ(f.cut, -1) << "cut to 0 from " << f.cutFrom << " at " << (f.cut - static_cast<int64_t>(change))
                             << " samples after the change";
        if (f.steady > 0 && f.step / f.steady > worstRatio) worstRatio = f.step / f.steady, worstProgram = p;

        // In silence.
        Source quiet{0.0};
        std::vector<float> still;
        korDispatch(fx, effSetProgram, 0, p + 1);
        play(fx, quiet, 0.1, still);
        const size_t at = still.size();
        korDispatch(fx, effSetProgram, 0, p);
        play(fx, quiet, 0.3, still);
        const double loudest = korPeakOf(still, at, still.size());
        EXPECT_LE(dB(loudest), -150.0) << "a change in silence";
        worstSilence = std::max(worstSilence, loudest);
    }
    std::printf("[ measured ] %s engine, %d changes: largest step at a change %.2f x the steady one (program %d); "
                "a change in silence at most %.1f dBFS\n",
                doubleEngine ? "64-bit" : "32-bit", count, worstRatio, worstProgram, dB(worstSilence));
    stopEffect(fx);
}

// The change itself, old program fading out and new one fading in, is the
// same at every block length, bit for bit: blocks of 1, 64 and 512 frames
// (the change asked between the same two samples) give one output.
TEST_P(VstChanges, AChangeSoundsTheSameAtEveryBlockLength) {
    const bool doubleEngine = GetParam();
    ASSERT_NE(plugin().handle, nullptr) << dlerror();
    CaseFolder folder(doubleEngine ? "blocks64" : "blocks32", doubleEngine);
    for (int32_t p : {12, 21, 30}) {
        SCOPED_TRACE(p);
        std::vector<float> reference;
        for (int32_t block : {512, 64, 1}) {
            AEffect* fx = startEffect();
            ASSERT_NE(fx, nullptr);
            korDispatch(fx, effSetProgram, 0, p + 1);
            Source sine;
            std::vector<float> out;
            std::vector<float> l(static_cast<size_t>(block)), r(static_cast<size_t>(block)), ol(l.size()), orr(l.size());
            float* in[2] = {l.data(), r.data()};
            float* o[2] = {ol.data(), orr.data()};
            const int32_t total = 48 * kBlock;
            for (int32_t at = 0; at < total; at += block) {
                if (at == 24 * kBlock) korDispatch(fx, effSetProgram, 0, p);
                sine.fill(l.data(), r.data(), block);
                fx->processReplacing(fx, in, o, block);
                out.insert(out.end(), ol.begin(), ol.end());
            }
            stopEffect(fx);
            if (reference.empty())
                reference = out;
            else
                EXPECT_EQ(out, reference) << "blocks of " << block << " against blocks of 512";
        }
        ASSERT_GT(korPeakOf(reference, 24 * kBlock - 1000, 24 * kBlock), 1e-3);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, VstChanges, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? std::string("Float64") : std::string("Float32"); });

// The same changes asked from a host thread of their own while the host's
// audio thread plays in real time (at twice its pace): the load waits for
// the old program's fade-out, the audio thread never waits for the load.
TEST(VstChangesFromAnotherThread, FadeOutAndInWhileTheAudioThreadPlaysOn) {
    ASSERT_NE(plugin().handle, nullptr) << dlerror();
    CaseFolder folder("thread", false);
    AEffect* fx = startEffect();
    ASSERT_NE(fx, nullptr);
    const int32_t count = factoryProgramCount(fx);
    ASSERT_GE(count, 24);
    const auto period = std::chrono::duration<double>(0.5 * kBlock / kRate);
    double worstRatio = 0;
    for (int32_t p = 0; p < count; ++p) {
        SCOPED_TRACE(p);
        korDispatch(fx, effSetProgram, 0, p + 1);
        Source sine;
        std::vector<float> out;
        play(fx, sine, 0.35, out);
        const size_t steadyFrom = out.size() - static_cast<size_t>(0.1 * kRate);
        const double before = korLargestStep(out, steadyFrom, out.size());
        std::atomic<bool> asked{false}, done{false};
        std::atomic<int64_t> askedAt{-1}, doneAt{-1};
        std::thread host([&] {
            while (!asked) std::this_thread::yield();
            korDispatch(fx, effSetProgram, 0, p);
            done = true;
        });
        // The audio thread: paced blocks; the change is asked after 0.05 s.
        const size_t start = out.size();
        auto next = std::chrono::steady_clock::now();
        // It plays on until 0.5 s after the load has ended (however long the
        // load takes on a busy machine), at most 60 s.
        int32_t left = static_cast<int32_t>(0.5 * kRate / kBlock);
        for (int32_t b = 0; left > 0 && b < static_cast<int32_t>(60.0 * kRate / kBlock); ++b) {
            if (b == static_cast<int32_t>(0.05 * kRate / kBlock)) {
                askedAt = static_cast<int64_t>(out.size());
                asked = true;
            }
            play(fx, sine, static_cast<double>(kBlock) / kRate, out);
            if (done && doneAt < 0) doneAt = static_cast<int64_t>(out.size());
            if (doneAt >= 0) --left;
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
            std::this_thread::sleep_until(next);
        }
        host.join();
        ASSERT_GE(doneAt, 0) << "the load ended while the audio played";
        ASSERT_EQ(korDispatch(fx, effGetProgram), p);
        const double after = korLargestStep(out, out.size() - static_cast<size_t>(0.1 * kRate), out.size());
        const ChangeFigures f = figuresOf(out, start, out.size() - static_cast<size_t>(0.1 * kRate), before, after);
        EXPECT_LE(f.step, 2.0 * f.steady) << "step " << f.step << ", steady " << f.steady;
        EXPECT_EQ(f.cut, -1) << "cut to 0 from " << f.cutFrom << " at " << (f.cut - askedAt)
                             << " samples after the change was asked";
        if (f.steady > 0) worstRatio = std::max(worstRatio, f.step / f.steady);
    }
    std::printf("[ measured ] %d changes from another thread: largest step %.2f x the steady one\n", count,
                worstRatio);
    stopEffect(fx);
}

namespace {

// The left output of `input` played in blocks of kBlock; `between(block)`
// runs on this thread before each block.
template <typename Between>
std::vector<float> renderLeft(AEffect* fx, const std::vector<float>& input, Between between) {
    std::vector<float> inL(kBlock), inR(kBlock), outL(kBlock), outR(kBlock), played;
    float* in[2] = {inL.data(), inR.data()};
    float* out[2] = {outL.data(), outR.data()};
    int64_t block = 0;
    for (size_t at = 0; at + kBlock <= input.size(); at += kBlock, ++block) {
        between(block);
        std::copy_n(input.data() + at, kBlock, inL.data());
        std::copy_n(input.data() + at, kBlock, inR.data());
        fx->processReplacing(fx, in, out, kBlock);
        played.insert(played.end(), outL.begin(), outL.end());
    }
    return played;
}

std::string programName(AEffect* fx) {
    char name[64] = {};
    korDispatch(fx, effGetProgramName, 0, 0, name);
    return name;
}

// Where two renders part from `from` on ("" when never).
std::string parting(const std::vector<float>& a, const std::vector<float>& b, size_t from = 0) {
    if (a.size() != b.size()) return "lengths differ";
    for (size_t i = from; i < a.size(); ++i)
        if (a[i] != b[i]) return "part at sample " + std::to_string(i);
    return "";
}

// Host samples a change takes before the new program plays as in a new
// instance (its own 5 ms and the fast fade back in).
constexpr size_t kChangeOver = static_cast<size_t>(0.01 * kRate);

}  // namespace

// A free slot chosen after a program: it becomes the current program under
// its own name ("<EMPTY>") and plays what it holds (nothing: the input comes
// through), so a host stores the slot it shows; the earlier program chosen
// again loads and plays as in a new instance.
TEST(VstProgramSlots, AFreeSlotIsCurrentUnderItsNameAndTheEarlierProgramComesBack) {
    ASSERT_NE(plugin().handle, nullptr) << dlerror();
    CaseFolder folder("slots", false);
    const std::vector<float> guitar = korPluckedStrings(kRate, 1.0);
    constexpr int32_t kProgram = 9, kFree = 70;
    AEffect* fresh = startEffect();
    ASSERT_NE(fresh, nullptr);
    korDispatch(fresh, effSetProgram, 0, kProgram);
    const std::string name = programName(fresh);
    ASSERT_NE(name, "<EMPTY>");
    const std::vector<float> want = renderLeft(fresh, guitar, [](int64_t) {});
    stopEffect(fresh);

    AEffect* fx = startEffect();
    ASSERT_NE(fx, nullptr);
    korDispatch(fx, effSetProgram, 0, kProgram);
    renderLeft(fx, guitar, [](int64_t) {});
    korDispatch(fx, effSetProgram, 0, kFree);
    EXPECT_EQ(korDispatch(fx, effGetProgram), kFree);
    EXPECT_EQ(programName(fx), "<EMPTY>");
    const std::vector<float> empty = renderLeft(fx, guitar, [](int64_t) {});
    double passed = 0;
    for (size_t i = guitar.size() / 2; i < empty.size(); ++i)
        passed = std::max(passed, std::fabs(static_cast<double>(empty[i]) - guitar[i]));
    EXPECT_LT(passed, 1e-6) << "the free slot plays its empty chain";
    // Its chunk names the slot: a host's session comes back on it.
    void* data = nullptr;
    const intptr_t size = korDispatch(fx, effGetChunk, 1, 0, &data);
    ASSERT_GT(size, 0);
    std::vector<uint8_t> chunk(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    AEffect* restored = startEffect();
    ASSERT_NE(restored, nullptr);
    korDispatch(restored, effSetChunk, 1, static_cast<intptr_t>(chunk.size()), chunk.data());
    EXPECT_EQ(korDispatch(restored, effGetProgram), kFree);
    EXPECT_EQ(programName(restored), "<EMPTY>");
    stopEffect(restored);

    korDispatch(fx, effSetProgram, 0, kProgram);
    EXPECT_EQ(korDispatch(fx, effGetProgram), kProgram);
    EXPECT_EQ(programName(fx), name);
    EXPECT_EQ(parting(renderLeft(fx, guitar, [](int64_t) {}), want, kChangeOver), "") << "chosen again";
    stopEffect(fx);
}

// A host that asks for the chunk on the thread of its process calls,
// between two blocks (an offline render): the render is the one without the
// request, bit for bit, in both engines.
class VstChunkReads : public ::testing::TestWithParam<bool> {};

TEST_P(VstChunkReads, AChunkAskedBetweenTwoBlocksChangesNothingHeard) {
    ASSERT_NE(plugin().handle, nullptr) << dlerror();
    CaseFolder folder(GetParam() ? "chunk64" : "chunk32", GetParam());
    const std::vector<float> guitar = korPluckedStrings(kRate, 3.0);
    const int64_t askAt = static_cast<int64_t>(1.5 * kRate / kBlock);
    std::vector<float> renders[2];
    for (int run = 0; run < 2; ++run) {
        AEffect* fx = startEffect();
        ASSERT_NE(fx, nullptr);
        korDispatch(fx, effSetProgram, 0, 3);
        int32_t asked = 0;
        renders[run] = renderLeft(fx, guitar, [&](int64_t block) {
            if (run == 1 && (block == askAt || block == askAt + 1)) {
                void* data = nullptr;
                asked += korDispatch(fx, effGetChunk, 1, 0, &data) > 0;
            }
        });
        if (run == 1) {
            EXPECT_EQ(asked, 2);
        }
        stopEffect(fx);
    }
    ASSERT_GT(korPeakOf(renders[0], 0, renders[0].size()), 1e-3);
    EXPECT_EQ(parting(renders[1], renders[0]), "");
}

INSTANTIATE_TEST_SUITE_P(Engines, VstChunkReads, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? std::string("Float64") : std::string("Float32"); });

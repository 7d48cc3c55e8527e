// Every tone, presence, resonance, bright and reverb control of the amp and
// preamp faces heard at the output: the face over its real module in the
// editor's engine (the amp with its cabinet after it), the control taken by
// the pointer from one end to the other (a switch or button off and on) in a
// state where the face enables it, and the band its caption names measured
// at the chain's output. A quiet tone (-70 dBFS) keeps the valve stages in
// their small-signal range, so what moves is the control's band and not a
// clipped stage's level; a reverb is heard in the tail after a burst. The
// modules that keep their settings and pass the audio are listed with that
// reason, and the test holds them to it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "primitives/korPushButton/korPushButton.h"
#include "tests/modules/face/korFaceTestKit.h"

namespace {

constexpr double kRate = 44100.0;
constexpr double kQuiet = 0.0003;  // -70 dBFS
constexpr int32_t kFrames = 512;

// A module setting that puts the face where the control is enabled and heard.
struct Setting {
    int32_t id;
    char kind;  // 'b', 'i', 'f'
    float value;
};

struct Heard {
    const char* id;
    const char* caption;  // what the face calls it
    double hz;            // the band the caption names; 0: the reverb's tail
    int sign;             // +1: its top (on) is louder there, -1: quieter, 0: either way
    std::vector<Setting> state{};
};

struct Face {
    const char* module;
    std::vector<Heard> controls;
    // Why the module does not let them be heard (empty: they are heard).
    const char* unheard = "";
};

constexpr double kBass = 100, kMid = 700, kTreble = 3000, kPresence = 4000, kLow = 90, kBright = 4000;
const char* const kPassesTheAudio = "its module keeps its settings and passes the audio unchanged";

std::vector<Heard> toneStack(const char* bass, const char* mid, const char* treble, std::vector<Setting> state = {}) {
    std::vector<Heard> h;
    if (bass) h.push_back({bass, "BASS", kBass, +1, state});
    if (mid) h.push_back({mid, "MIDDLE", kMid, +1, state});
    if (treble) h.push_back({treble, "TREBLE", kTreble, +1, state});
    return h;
}
std::vector<Heard> with(std::vector<Heard> a, const std::vector<Heard>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<Face>& faces() {
    static const std::vector<Face> all = [] {
        const Setting rhythm{180, 'b', 1}, lead15{4, 'b', 0}, orNormal{180, 'b', 1};
        std::vector<Face> f;
        f.push_back({"amp_01", toneStack("IDS_EQ_BASS", "IDS_EQ_MID", "IDS_EQ_TREBLE")});
        f.push_back({"amp_03", with(toneStack("IDS_EQ_BASS", "IDS_EQ_MID", "IDS_EQ_TREBLE"),
                                    {{"IDS_PRESENCE", "PRESENCE", kPresence, +1}}),
                     kPassesTheAudio});
        f.push_back({"amp_04", toneStack("IDS_EQ_BASS", "IDS_EQ_MID", "IDS_EQ_TREBLE"), kPassesTheAudio});
        f.push_back({"amp_05", toneStack("IDS_EQ_BASS", "IDS_EQ_MID", "IDS_EQ_TREBLE")});
        f.push_back({"amp_06", with(toneStack("IDS_EQ_BASS", "IDS_EQ_MID", "IDS_EQ_TREBLE"),
                                    {{"IDS_PRESENCE", "PRESENCE", kPresence, +1}}),
                     kPassesTheAudio});
        // The presence sits in the feedback loop of the OR channel's normal
        // and clean modes (the modern mode runs without feedback).
        f.push_back({"amp_07", with(toneStack("IDS_EQ_BASS", "IDS_EQ_MID", "IDS_EQ_TREBLE"),
                                    {{"IDS_PRESENCE", "PRESENCE", kPresence, +1, {orNormal}}})});
        f.push_back({"amp_08", with(toneStack("IDS_EQ_BASS", "IDS_EQ_MID", "IDS_EQ_TREBLE", {{4, 'b', 1}}),
                                    {{"IDS_DEEPSWITCH", "DEEP", kBass, 0, {{4, 'b', 0}}},
                                     {"IDS_BRIGHTSWITCH", "BRIGHT", kBright, 0, {{4, 'b', 1}}}}),
                     kPassesTheAudio});
        f.push_back({"amp_09", {{"IDS_BASS", "BASS", kBass, +1}, {"IDS_TREBLE", "TREBLE", kTreble, +1},
                                {"IDS_TONECUT", "CUT", kTreble, 0}},
                     kPassesTheAudio});
        f.push_back({"amp_10", with(toneStack("IDS_BASS", "IDS_MID", "IDS_TREBLE"),
                                    {{"IDS_PRESENCE", "PRESENCE", kPresence, +1}})});
        for (const char* m : {"amp_m11", "amp_m12"})
            f.push_back({m, with(toneStack("IDS_BASS", "IDS_MID", "IDS_TREBLE"),
                                 {{"IDS_RESONANCE", "RESONANCE", kLow, +1},
                                  {"IDS_PRESENCE", "PRESENCE", kPresence, +1},
                                  {"IDS_BRIGHT", "BRIGHT", kBright, +1, {rhythm}}})});
        f.push_back({"amp_m13", with(toneStack("IDS_BASS", "IDS_MID", "IDS_TREBLE"), {{"IDS_REVERB", "REVERB", 0, +1}})});
        f.push_back({"amp_m14", with(toneStack("IDS_BASS", "IDS_MID", "IDS_TREBLE"),
                                     {{"IDS_RESONANCE", "RESONANCE", kLow, +1},
                                      {"IDS_PRESENCE", "PRESENCE", kPresence, +1}})});
        f.push_back({"amp_m15", with(toneStack("IDS_BASS", "IDS_MID", "IDS_TREBLE"),
                                     {{"IDS_PRESENCE", "PRESENCE", kPresence, +1},
                                      {"IDS_LEADPRESENCE", "LEAD PRES", kTreble, +1, {lead15}},
                                      {"IDS_BRIGHT", "BRIGHT", kBright, +1},
                                      {"IDS_REVERB", "REVERB", 0, +1}})});
        f.push_back({"amp_m16", with(toneStack("IDS_BASS", "IDS_MID", "IDS_TREBLE"), {{"IDS_REVERB", "REVERB", 0, +1}})});
        f.push_back({"amp_m17", toneStack("IDS_BASS", "IDS_MID", "IDS_TREBLE")});
        // Bright on the clean channel, its volume below the top (the
        // capacitor across the volume pot is shorted at full volume).
        f.push_back({"amp_m18", with(toneStack("IDS_BASS", "IDS_MID", "IDS_TREBLE"),
                                     {{"IDS_RESONANCE", "RESONANCE", kLow, +1},
                                      {"IDS_PRESENCE", "PRESENCE", kPresence, +1},
                                      {"IDS_BRIGHT", "BRIGHT", kBright, +1, {{106, 'f', 5}}},
                                      {"IDS_REVERB", "REVERB", 0, +1}})});
        for (const char* m : {"amp_m19", "amp_m20"})
            f.push_back({m, with(toneStack("IDS_BASS", "IDS_MID", "IDS_TREBLE"),
                                 {{"IDS_MIDPULLTHICK", "THICK", 150, 0}, {"IDS_BRITE", "BRIGHT", kBright, +1}})});
        {
            std::vector<Heard> h;
            const char* ids[3][3] = {{"IDS_BASS1", "IDS_MID1", "IDS_TREBLE1"},
                                     {"IDS_BASS2", "IDS_MID2", "IDS_TREBLE2"},
                                     {"IDS_BASS3", "IDS_MID3", "IDS_TREBLE3"}};
            for (int ch = 0; ch < 3; ++ch)
                h = with(h, toneStack(ids[ch][0], ids[ch][1], ids[ch][2], {{274, 'i', static_cast<float>(ch)}}));
            h = with(h, {{"IDS_MIDCUT_LEVEL", "CUT LEVEL", kMid, 0, {{19, 'b', 1}}},
                         {"IDS_MIDCUT_INTENSITY", "CUT DEPTH", kMid, -1, {{19, 'b', 1}}},
                         {"IDS_DEEP", "DEPTH", kLow, +1},
                         {"IDS_PRESENCE", "PRESENCE", kPresence, +1}});
            f.push_back({"amp_m21", h});
        }
        f.push_back({"amp_m22", with(toneStack("IDS_BASS1", "IDS_MID1", "IDS_TREBLE1", {{4, 'b', 1}}),
                                     toneStack("IDS_BASS2", "IDS_MID2", "IDS_TREBLE2", {{4, 'b', 0}}))});
        for (const char* m : {"pre_01", "pre_03", "pre_07"})
            f.push_back({m, toneStack("IDS_EQ_BASS", "IDS_EQ_MID", "IDS_EQ_TREBLE"), kPassesTheAudio});
        f.push_back({"pre_02", toneStack("IDS_EQ_BASS", "IDS_EQ_MID", "IDS_EQ_TREBLE")});
        f.push_back({"pre_04", with(toneStack("IDS_EQ_BASS", nullptr, "IDS_EQ_TREBLE"),
                                    {{"IDS_DEEPSWITCH", "DEEP", kBass, 0}}),
                     kPassesTheAudio});
        f.push_back({"pre_05", with(toneStack("IDS_EQ_BASS", "IDS_EQ_MID", "IDS_EQ_TREBLE"),
                                    {{"IDS_BRIGHTSWITCH", "BRIGHT", kBright, 0}}),
                     kPassesTheAudio});
        f.push_back({"pre_06", toneStack("IDS_BASS", "IDS_MID", "IDS_TREBLE"), kPassesTheAudio});
        f.push_back({"pre_08", with(toneStack("IDS_EQ_BASS", "IDS_EQ_MID", "IDS_EQ_TREBLE"),
                                    {{"IDS_PRESENCE", "PRESENCE", kPresence, +1}}),
                     kPassesTheAudio});
        f.push_back({"pre_m11", with(toneStack("IDS_BASS", "IDS_MID", "IDS_TREBLE"),
                                     {{"IDS_BRIGHT", "BRIGHT", kBright, 0, {rhythm}}}),
                     kPassesTheAudio});
        f.push_back({"pre_m13", with(toneStack("IDS_BASS", "IDS_MID", "IDS_TREBLE"), {{"IDS_REVERB", "REVERB", 0, 0}}),
                     kPassesTheAudio});
        f.push_back({"pre_m14", toneStack("IDS_BASS", "IDS_MID", "IDS_TREBLE")});
        f.push_back({"pre_m18", with(toneStack("IDS_BASS", "IDS_MID", "IDS_TREBLE"),
                                     {{"IDS_BRIGHT", "BRIGHT", kBright, +1, {{106, 'f', 5}}},
                                      {"IDS_REVERB", "REVERB", 0, +1}})});
        return f;
    }();
    return all;
}

void PrintTo(const Face& f, std::ostream* os) { *os << f.module; }

class FaceHeard : public korFaceFixture, public ::testing::WithParamInterface<Face> {
protected:
    // The chain's output of a quiet tone at `hz`, as the level of that tone
    // in dB (a single-bin transform over the blocks after the settling).
    double toneDb(double hz) {
        std::vector<float> l(kFrames), r(kFrames);
        constexpr int32_t kSettle = 24, kBlocks = 48;
        double c = 0, s = 0;
        int64_t n = 0, counted = 0;
        for (int32_t block = 0; block < kBlocks; ++block) {
            for (int32_t i = 0; i < kFrames; ++i)
                l[i] = r[i] = static_cast<float>(kQuiet * std::sin(2 * M_PI * hz * static_cast<double>(n + i) / kRate));
            float* io[2] = {l.data(), r.data()};
            engine.processNonInterleaved(io, io, kFrames);
            for (int32_t i = 0; i < kFrames; ++i, ++n) {
                if (block < kSettle) continue;
                const double w = 2 * M_PI * hz * static_cast<double>(n) / kRate;
                c += l[i] * std::cos(w);
                s += l[i] * std::sin(w);
                ++counted;
            }
        }
        return 20 * std::log10(2 * std::sqrt(c * c + s * s) / static_cast<double>(counted) + 1e-30);
    }
    // A burst of 500 Hz, then silence: the level of the tail from 50 ms to
    // 350 ms after the burst, in dB.
    double tailDb() {
        std::vector<float> l(kFrames), r(kFrames);
        const int64_t burst = static_cast<int64_t>(0.25 * kRate), from = burst + static_cast<int64_t>(0.05 * kRate),
                      to = burst + static_cast<int64_t>(0.35 * kRate);
        double sum = 0;
        int64_t n = 0, counted = 0;
        // Silence first, so that what a control's move left ringing is gone.
        for (int32_t block = 0; block < 40; ++block) {
            std::fill(l.begin(), l.end(), 0.0f);
            std::fill(r.begin(), r.end(), 0.0f);
            float* io[2] = {l.data(), r.data()};
            engine.processNonInterleaved(io, io, kFrames);
        }
        while (n < to) {
            for (int32_t i = 0; i < kFrames; ++i)
                l[i] = r[i] = n + i < burst ? static_cast<float>(0.01 * std::sin(2 * M_PI * 500.0 * static_cast<double>(n + i) / kRate))
                                            : 0.0f;
            float* io[2] = {l.data(), r.data()};
            engine.processNonInterleaved(io, io, kFrames);
            for (int32_t i = 0; i < kFrames; ++i, ++n)
                if (n >= from && n < to) sum += static_cast<double>(l[i]) * l[i], ++counted;
        }
        return 10 * std::log10(sum / static_cast<double>(std::max<int64_t>(counted, 1)) + 1e-30);
    }
    // The control at its bottom (off) or its top (on), by the pointer.
    void put(wxWindow* w, bool top) {
        if (auto* b = dynamic_cast<korPushButton*>(w)) {
            if (b->getState() != top) click(b);
            ASSERT_EQ(b->getState(), top);
        } else {
            turn(w, top ? 400 : -400);
        }
    }
};

TEST_P(FaceHeard, EachToneControlMovesItsBandAtTheOutput) {
    const Face& f = GetParam();
    const bool heard = std::string(f.unheard).empty();
    for (const Heard& h : f.controls) {
        SCOPED_TRACE(std::string(h.id) + " (" + h.caption + ")");
        korFacePanel* panel = show(f.module);  // a fresh module each time
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(engine.prepareProcessing());
        for (const Setting& s : h.state) {
            if (s.kind == 'b') module->setParameterBool(s.id, s.value != 0);
            else if (s.kind == 'i') module->setParameterInt(s.id, static_cast<int32_t>(s.value));
            else module->setParameterFloat(s.id, s.value);
        }
        panel->OnReflectPresetOnGUI();
        // Past the chain's fade-in after its preparation.
        toneDb(h.hz > 0 ? h.hz : 500.0);
        toneDb(h.hz > 0 ? h.hz : 500.0);
        wxWindow* w = panel->window(h.id);
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(w->IsThisEnabled()) << "the face enables it there";
        double level[2];
        for (int top = 0; top < 2; ++top) {
            put(w, top != 0);
            level[top] = h.hz > 0 ? toneDb(h.hz) : tailDb();
        }
        const double moved = level[1] - level[0];
        std::printf("%s %s (%s) at %s: %+.2f dB -> %+.2f dB (%+.2f dB)\n", f.module, h.id, h.caption,
                    h.hz > 0 ? (std::to_string(static_cast<int>(h.hz)) + " Hz").c_str() : "the reverb's tail",
                    level[0], level[1], moved);
        if (!heard) {
            EXPECT_NEAR(moved, 0.0, 0.01) << "not heard: " << f.unheard << "; now it is, so list it as heard";
            continue;
        }
        if (h.sign == 0)
            EXPECT_GE(std::fabs(moved), 1.0) << "end to end the band moves by at least 1 dB";
        else
            EXPECT_GE(h.sign * moved, 1.0) << "end to end the band moves by at least 1 dB "
                                          << (h.sign > 0 ? "up" : "down");
    }
}

std::string faceName(const ::testing::TestParamInfo<Face>& info) { return info.param.module; }
INSTANTIATE_TEST_SUITE_P(AmpAndPreampFaces, FaceHeard, ::testing::ValuesIn(faces()), faceName);

}  // namespace

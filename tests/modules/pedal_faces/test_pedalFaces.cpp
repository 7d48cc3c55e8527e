// The pedal and dynamics faces: each of the eleven modules shows its own
// face, logo and description; ped_od1's drive turned by the pointer is heard
// in a running chain and its diode switch reaches the module without
// automation; the faces reflect in their own order; the compressors' meters
// and the opto compressor's spring needles read their modules as the player
// sees them; the meter timer ticks first after 50 ms, then every 100 ms; the
// opto compressor's knobs send no automation and its switches are true at 0.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/timer.h>

#include "modules/face/korFacePanel.h"
#include "primitives/korKnob/korKnob.h"
#include "primitives/korPushButton/korPushButton.h"
#include "primitives/sessionlog/korPaths.h"
#include "tests/modules/face/korFaceTestKit.h"

namespace {

using namespace korFace;

const char* const kModules[] = {"ped_od1",    "ped_od2",         "ped_qmb04",         "ped_qmb01",
                                "ped_qmb03",  "treblebooster",   "compressor2",       "compressor_simple",
                                "compressor_tube", "limiter",    "fx_vcl2"};

class PedalFaces : public korFaceFixture {};

std::string fileText(const std::string& path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

TEST_F(PedalFaces, EachModuleShowsItsOwnFaceWithEveryControlAndItsOwnLogoAndDescription) {
    std::vector<std::string> descriptions;
    for (const char* name : kModules) {
        SCOPED_TRACE(name);
        korFacePanel* panel = show(name);
        ASSERT_NE(panel, nullptr) << "the module has its own face";
        EXPECT_STREQ(panel->face().module, name);
        EXPECT_EQ(panel->context().missing(), std::vector<std::string>{}) << "the skin has every control";
        const std::string skins = korInstallFolder() + "/skins/";
        EXPECT_TRUE(wxFileExists(wxString::FromUTF8(skins + name + "_logo.jpg")));
        const std::string ini = fileText(skins + name + ".ini");
        const size_t at = ini.find("Description = ");
        ASSERT_NE(at, std::string::npos) << "the chooser's description";
        const std::string description = ini.substr(at);
        EXPECT_GT(description.size(), 60u);
        EXPECT_EQ(std::count(descriptions.begin(), descriptions.end(), description), 0) << "a description of its own";
        descriptions.push_back(description);
        EXPECT_TRUE(shoot(panel, std::string("face_") + name + ".png"));
    }
}

// A 220 Hz tone through the chain (0.2 of full scale unless given): its RMS and the share of its power that
// is not the tone (what the clipping adds).
struct Heard {
    double rms, distortion;
};
Heard listen(korEditorTestEngine& e, double amplitude = 0.2) {
    constexpr int32_t kFrames = 512;
    constexpr double kHz = 220.0, kRate = 44100.0;
    std::vector<float> l(kFrames), r(kFrames);
    double sum = 0, re = 0, im = 0;
    int64_t count = 0, n = 0;
    for (int block = 0; block < 120; ++block) {
        for (int32_t i = 0; i < kFrames; ++i, ++n)
            l[i] = r[i] = static_cast<float>(amplitude * std::sin(2 * M_PI * kHz * static_cast<double>(n) / kRate));
        float* ins[2] = {l.data(), r.data()};
        e.processNonInterleaved(ins, ins, kFrames);
        if (block < 40) continue;  // past the settling
        for (int32_t i = 0; i < kFrames; ++i, ++count) {
            const double x = l[i], ph = 2 * M_PI * kHz * static_cast<double>(n - kFrames + i) / kRate;
            sum += x * x;
            re += x * std::cos(ph);
            im += x * std::sin(ph);
        }
    }
    const double power = sum / static_cast<double>(count);
    const double tone = 2.0 * (re * re + im * im) / (static_cast<double>(count) * static_cast<double>(count));
    return {std::sqrt(power), std::max(0.0, power - tone) / std::max(power, 1e-30)};
}

TEST_F(PedalFaces, Od1DriveTurnedByThePointerIsHeardAndItsDiodeSwitchIsNotAutomated) {
    korFacePanel* panel = show("ped_od1");
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(engine.prepareProcessing());
    wxWindow* drive = panel->window("IDS_DRIVE");
    ASSERT_NE(drive, nullptr);
    turn(drive, -300);  // all the way down
    float low = -1, high = -1;
    module->getParameterFloat(234, &low);
    const Heard soft = listen(engine);
    engine.automation.clear();
    turn(drive, 300);  // all the way up
    module->getParameterFloat(234, &high);
    const Heard hard = listen(engine);
    EXPECT_TRUE(engine.sent(234)) << "the drive is automated";
    std::printf("ped_od1 drive %.2f -> %.2f: RMS %.5f -> %.5f, distortion share %.4f -> %.4f\n", low, high, soft.rms,
                hard.rms, soft.distortion, hard.distortion);
    EXPECT_LT(low, 0.5f);
    EXPECT_GT(high, 9.5f);
    EXPECT_GT(std::fabs(20 * std::log10(hard.rms / soft.rms)) + 100 * (hard.distortion - soft.distortion), 1.0)
        << "the output changes with the drive";
    EXPECT_GT(hard.distortion, soft.distortion * 1.5) << "more drive clips harder";

    // The germanium switch: the module's diodes change, the host hears nothing.
    auto* germanium = dynamic_cast<korPushButton*>(panel->window("IDS_GERMANIUM"));
    ASSERT_NE(germanium, nullptr);
    // The drive knob coasts on after its release and sends its value on each
    // step of the glide (on a loaded machine after the clicks below): those
    // are the drive's, not the switch's.
    const auto sentByOthers = [&] { return engine.automation.size() - static_cast<size_t>(engine.count(234)); };
    for (bool expected : {true, false}) {
        engine.automation.clear();
        click(germanium);
        bool on = !expected;
        ASSERT_TRUE(module->getParameterBool(60, &on));
        EXPECT_EQ(on, expected);
        EXPECT_EQ(sentByOthers(), 0u) << "the diode switch sends no automation";
    }
    module->setParameterBool(60, true);
    panel->OnReflectPresetOnGUI();
    EXPECT_TRUE(germanium->getState()) << "the switch shows the module's diodes";
    EXPECT_EQ(sentByOthers(), 0u);
}

// Each compressor in a running chain, a loud tone through it: its meter
// shows it working; disabled, the meter falls to 0.
TEST_F(PedalFaces, TheCompressorsMetersShowThemWorkingAndRestAtZeroWhenDisabled) {
    for (const char* name : {"compressor2", "compressor_tube", "compressor_simple", "limiter"}) {
        SCOPED_TRACE(name);
        korFacePanel* panel = show(name);
        ASSERT_NE(panel, nullptr);
        auto* meter = dynamic_cast<korControl*>(panel->window("IDS_PROGRESS_COMPRESSION"));
        ASSERT_NE(meter, nullptr);
        ASSERT_TRUE(engine.prepareProcessing());
        (void)listen(engine, 0.9);  // 1 dB under full scale, over every threshold
        korGuiRunFor(260);
        const float working = meter->value;
        module->setEnabled(false);
        korGuiRunFor(260);
        const float resting = meter->value;
        module->setEnabled(true);
        std::printf("%s meter %.3f working, %.3f disabled\n", name, working, resting);
        EXPECT_GT(working, 0.02f) << "the meter shows the compression";
        EXPECT_LE(working, 1.0f);
        EXPECT_EQ(resting, 0.0f);
    }
}

// The module side of a face without a display: answers from a store and
// keeps the order of the reads.
class Store : public Host {
public:
    std::vector<int32_t> reads;
    std::vector<std::pair<int32_t, float>> floats;
    bool active = true;
    bool setFloat(int32_t, float, bool) override { return true; }
    bool setInt(int32_t, int32_t, bool) override { return true; }
    bool setBool(int32_t, bool, bool) override { return true; }
    bool getFloat(int32_t id, float* out) override {
        reads.push_back(id);
        for (const auto& [i, v] : floats)
            if (i == id) return *out = v, true;
        return false;
    }
    bool getInt(int32_t id, int32_t*) override { return reads.push_back(id), false; }
    bool getBool(int32_t id, bool*) override { return reads.push_back(id), false; }
    bool getText(int32_t, std::string*) override { return false; }
    bool moduleActive() override { return active; }
    bool ctrlDown() override { return false; }
    bool openPage(const Page&) override { return false; }
    void reprepare() override {}
};

// Each face with a windowless knob on every row.
struct Bench {
    explicit Bench(const char* module, Store& store) : face(korFindFace(module)) {
        if (!face) return;
        context = std::make_unique<Context>(*face, store);
        for (size_t i = 0; i < face->rows.size(); ++i) {
            controls.push_back(std::make_unique<korKnob>());
            context->attach(i, korFaceControlFor(controls.back().get()));
        }
    }
    float shown(const char* id) { return controls[static_cast<size_t>(context->rowIndex(id))]->value; }
    const Face* face;
    std::unique_ptr<Context> context;
    std::vector<std::unique_ptr<korKnob>> controls;
};

TEST(PedalFaceTables, EachFaceReflectsInItsOwnOrder) {
    struct Case {
        const char* module;
        std::vector<int32_t> reads;
    };
    const Case cases[] = {
        {"ped_od1", {234, 240, 236, 60, 237, 238, 241}},
        {"ped_od2", {234, 237, 238, 239, 236, 241}},
        {"ped_qmb04", {234, 235, 236, 241, 233}},
        {"ped_qmb01", {234, 237, 238, 239, 153, 154, 236, 241}},
        {"ped_qmb03", {234, 235, 154, 240, 236, 241}},
        {"treblebooster", {149, 154, 205}},
        {"compressor_tube", {110, 111, 206, 207, 113, 208, 19}},
        {"limiter", {111, 262, 229}},
        {"fx_vcl2", {276, 277, 278, 279, 253, 254, 255, 256}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        Store store;
        Bench bench(c.module, store);
        ASSERT_NE(bench.face, nullptr);
        bench.context->reflect();
        EXPECT_EQ(store.reads, c.reads);
    }
}

// What the meters and needles show for a reading, while the module is
// active or not, tick by tick.
TEST(PedalFaceTables, MetersAndNeedlesShowTheirModulesReading) {
    struct Case {
        const char* module;
        const char* id;
        int32_t parameter;
        float reading;
        bool active;
        std::vector<float> shown;  // tick by tick
    };
    const Case cases[] = {
        {"compressor2", "IDS_PROGRESS_COMPRESSION", 120, 12, true, {0.5f}},
        {"compressor_tube", "IDS_PROGRESS_COMPRESSION", 120, 12, true, {0.25f}},
        {"compressor_simple", "IDS_PROGRESS_COMPRESSION", 120, -12, true, {0.5f}},
        {"limiter", "IDS_PROGRESS_COMPRESSION", 120, -12, true, {0.5f}},
        {"compressor_simple", "IDS_PROGRESS_COMPRESSION", 120, 0, true, {0.0f}},
        {"limiter", "IDS_PROGRESS_COMPRESSION", 120, 0, true, {0.0f}},
        {"compressor2", "IDS_PROGRESS_COMPRESSION", 120, 12, false, {0.0f}},
        {"compressor_simple", "IDS_PROGRESS_COMPRESSION", 120, -12, false, {0.0f}},
        {"compressor_simple", "IDS_PROGRESS_COMPRESSION", 120, -3.4028235e38f, true, {0.0f}},
        {"limiter", "IDS_PROGRESS_COMPRESSION", 120, -3.4028235e38f, true, {0.0f}},
        {"compressor2", "IDS_PROGRESS_COMPRESSION", 120, 240, true, {1.0f}},
        {"fx_vcl2", "IDS_NEEDLE_1", 251, 1.0f, true, {0.5f, 0.875f, 1.03125f, 0.99609375f}},
        {"fx_vcl2", "IDS_NEEDLE_2", 252, 1.0f, true, {0.5f, 0.875f, 1.03125f, 0.99609375f}},
        {"fx_vcl2", "IDS_NEEDLE_1", 251, 0.0f, true, {0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.module) + " " + c.id + " reading " + std::to_string(c.reading));
        Store store;
        store.active = c.active;
        store.floats = {{c.parameter, c.reading}};
        Bench bench(c.module, store);
        ASSERT_NE(bench.face, nullptr);
        for (size_t t = 0; t < c.shown.size(); ++t) {
            ASSERT_TRUE(bench.context->tick());
            EXPECT_FLOAT_EQ(bench.shown(c.id), c.shown[t]) << "tick " << t + 1;
        }
    }
}

// The times of a face's poll ticks from its construction, over the real
// module (the face's own timer handler runs after the one recorded here).
// The module must have no other face: this one forgets it when it goes.
std::vector<double> tickTimes(wxWindow* frame, Ux_miscCoreAccess* m, Ux_miscNativeAccess* e, int32_t ms) {
    const Face* face = korFindFace(m->getName());
    if (!face) return {};
    std::vector<double> times;
    const auto start = std::chrono::steady_clock::now();
    auto* panel = new korFacePanel(*face, frame, m, e, korPoint{0, 0});
    panel->Bind(wxEVT_TIMER, [&](wxTimerEvent& ev) {
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        ev.Skip();
    }, korFacePanel::kTimerId);
    panel->setUpPanel();
    EXPECT_TRUE(panel->context().missing().empty()) << "the face found its controls";
    korGuiRunFor(ms);
    panel->Destroy();
    korGuiRunUntilIdle();
    return times;
}

TEST_F(PedalFaces, TheMeterTimerTicksFirstAfter50MsThenEvery100Ms) {
    struct Case {
        const char* module;
        double first;
    };
    // The editor loads the skin's layouts and goes: the face made here is
    // then the module's only one.
    engine.createGUI(frame);
    korGuiRunUntilIdle();
    engine.OnDestroyGUI();
    korGuiRunUntilIdle();
    for (const Case& c : {Case{"compressor_simple", 50}, Case{"limiter", 50}, Case{"fx_vcl2", 100}}) {
        SCOPED_TRACE(c.module);
        engine.clearChain();
        module = engine.append(c.module);
        ASSERT_NE(module, nullptr);
        const std::vector<double> t = tickTimes(frame, module, &engine, 560);
        ASSERT_GE(t.size(), 3u);
        std::printf("%s ticks at", c.module);
        for (double x : t) std::printf(" %.0f", x);
        std::printf(" ms\n");
        EXPECT_GE(t[0], c.first - 5);
        EXPECT_LT(t[0], c.first + 45);
        for (size_t i = 1; i < t.size(); ++i) EXPECT_GE(t[i] - t[i - 1], 95.0) << "tick " << i + 1;
        EXPECT_LE(t.size(), static_cast<size_t>((560 - c.first) / 100) + 1);
    }
}

TEST_F(PedalFaces, OptoKnobsSendNoAutomationAndItsSwitchesAreTrueAtZero) {
    korFacePanel* panel = show("fx_vcl2");
    ASSERT_NE(panel, nullptr);
    for (const char* id : {"IDS_THRESHOLD_1", "IDS_THRESHOLD_2", "IDS_GAIN_1", "IDS_GAIN_2"}) {
        SCOPED_TRACE(id);
        auto* c = dynamic_cast<korControl*>(panel->window(id));
        ASSERT_NE(c, nullptr);
        const int32_t parameter = panel->face().rows[static_cast<size_t>(panel->context().rowIndex(id))].parameter;
        engine.automation.clear();
        turn(c, c->shownValue() > 5 ? -50 : 50);
        float v = -1;
        ASSERT_TRUE(module->getParameterFloat(parameter, &v));
        EXPECT_NEAR(v, c->value, 1e-4f) << "the module has the knob's value";
        EXPECT_TRUE(engine.automation.empty()) << "no automation";
    }
    struct Switch {
        const char* id;
        int32_t parameter;
    };
    for (const Switch& s : {Switch{"IDS_VU_SWITCH_1", 253}, Switch{"IDS_VU_SWITCH_2", 254}, Switch{"IDS_MODE_1", 255},
                            Switch{"IDS_MODE_2", 256}}) {
        SCOPED_TRACE(s.id);
        auto* c = dynamic_cast<korControl*>(panel->window(s.id));
        ASSERT_NE(c, nullptr);
        for (bool atZero : {true, false, true}) {
            engine.automation.clear();
            turn(c, atZero ? -80 : 80);
            EXPECT_EQ(c->value < 1.0f, atZero);
            bool b = !atZero;
            ASSERT_TRUE(module->getParameterBool(s.parameter, &b));
            EXPECT_EQ(b, atZero) << "true at position 0";
            EXPECT_TRUE(engine.automation.empty()) << "no automation";
        }
        module->setParameterBool(s.parameter, false);
        panel->OnReflectPresetOnGUI();
        EXPECT_EQ(std::floor(c->value), 1.0f) << "a false switch is shown at 1";
    }
    EXPECT_TRUE(shoot(panel, "face_fx_vcl2_switched.png"));
}

}  // namespace

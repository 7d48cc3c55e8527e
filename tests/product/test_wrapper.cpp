// The format wrapper: neutral answers, forwarding and broadcasts.
#include <gtest/gtest.h>

#include "product/CreateDestroy.h"
#include "productTestSupport.h"
#include "tests/kit/korCapture.h"

namespace {

// The calls that reached the probe engines, in order.
std::vector<std::string>& probeCalls() {
    // One list for both precisions of the probe, since a static member of the template would be
    // separate for each. It lives through the whole run, so the checks clear it first.
    static std::vector<std::string> calls;
    return calls;
}

// An engine that records each broadcast under its own name and does not pass it on to the base
// class, so the list shows just what the wrapper sent. `answer` is what both the prepare and
// unprepare calls return.
template <typename T, int B>
class korProbeEngine : public FerroNative_Vesk<T, B> {
public:
    korProbeEngine(korFormatWrapper* host, std::string name, bool answer)
        : FerroNative_Vesk<T, B>(host), m_name(std::move(name)), bAnswer(answer) {}
    bool prepareProcessing() override {
        probeCalls().push_back("prepare " + m_name);
        return bAnswer;
    }
    bool unprepareProcessing() override {
        probeCalls().push_back("unprepare " + m_name);
        return bAnswer;
    }
    void setExternalSampleRate(float hz) override {
        // The cast drops the decimals std::to_string gives a float, so 96000.0f is recorded as
        // "rate f0 96000".
        probeCalls().push_back("rate " + m_name + " " + std::to_string(static_cast<int>(hz)));
    }
    void setChannels(int32_t channels) override {
        probeCalls().push_back("channels " + m_name + " " + std::to_string(channels));
    }

private:
    std::string m_name;
    bool bAnswer;
};

class ProductWrapper : public ::testing::Test {
protected:
    korMessageCapture boxes;
    korTestFolders folders;
};

// Every answer that needs no engine, checked on a wrapper with and without one.
void expectNeutral(korFormatWrapper& w) {
    EXPECT_EQ(w.getCurrentBank(), -1);
    EXPECT_EQ(w.getCurrentProgramId(), -1);
    // A failed ASSERT leaves only this helper, not the test that called it; it keeps the next line
    // from going through a null map.
    ASSERT_NE(w.getParamMap(), nullptr);
    EXPECT_TRUE(w.getParamMap()->empty());
    EXPECT_EQ(w.getPresetManager(), nullptr);
    EXPECT_EQ(w.getControlCallback(), nullptr);
    EXPECT_EQ(w.openOptions(true), nullptr);
    EXPECT_EQ(w.getAutomatableParameter(0), nullptr);
    EXPECT_EQ(w.findModule("amp_01"), nullptr);
    EXPECT_EQ(w.findModuleCore("amp_01"), -1);
    EXPECT_FALSE(w.supportsBankManagement());
    EXPECT_FALSE(w.isMixdownQuality());
    // The default passed in is true, yet the answer is false: the neutral answer ignores the
    // caller's default. The same holds for getOptionInt (5 passed, -1 returned) and getOption
    // ("yes" passed, empty text returned).
    EXPECT_FALSE(w.readOptionBool("log", true));
    EXPECT_FALSE(w.hasMidiMap());
    EXPECT_FALSE(w.sendAutomationFloat(28, 1.0f));
    EXPECT_FALSE(w.setPreset("KS2a", 4, false));
    EXPECT_EQ(w.saveProgramToBank("b", 64, "p", 0), 0);
    EXPECT_EQ(w.importProgram("x"), -1);
    EXPECT_EQ(w.newBank(), -1);
    EXPECT_EQ(w.getOptionInt(nullptr, "unit_height", 5), -1);
    EXPECT_EQ(w.getParamMapModuleIndex(nullptr, 0), -1);
    EXPECT_FLOAT_EQ(w.getHostAutomationFloat_Now(0), 0.0f);
    EXPECT_FLOAT_EQ(w.getHostAutomationFloat_0_1_Now(0), 0.0f);
    // Filled beforehand, so an empty result shows that the wrapper cleared the string and did not
    // merely leave it alone.
    std::string text = "filled";
    EXPECT_EQ(*w.getProgramFileKind(&text), "");
    text = "filled";
    EXPECT_EQ(*w.getOption(&text, nullptr, "qualitymode", "yes"), "");
    text = "filled";
    EXPECT_EQ(*w.getParamMapModuleName(&text, nullptr, 0), "");
    // Both outputs start with values that are not neutral, so null and 0 show that getPreset
    // resets them even though it returns false.
    void* data = &text;
    int32_t size = 7;
    EXPECT_FALSE(w.getPreset(&data, &size));
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0);
}

TEST_F(ProductWrapper, NeutralAnswersWithoutEngine) {
    korTestHost w;
    expectNeutral(w);
    // With no engine there is none to answer false, so the broadcast counts as a success.
    EXPECT_TRUE(w.prepareProcessing());
    EXPECT_TRUE(w.unprepareProcessing());
    // Forwarded operations without an engine do nothing and answer neutral.
    EXPECT_EQ(w.getMainGUI(), nullptr);
    EXPECT_EQ(w.getModuleCount(), 0);
    EXPECT_EQ(w.getModuleCoreList(), nullptr);
    EXPECT_FALSE(w.loadProgram(0));
    // Unlike the neutral text answers, a forwarded call without an engine leaves the caller's
    // string as it was and still returns it.
    std::string credits = "unchanged";
    EXPECT_EQ(*w.getCredits(&credits), "unchanged");
    // These calls return nothing to check; the test needs them only to come back without an engine
    // to receive them.
    w.setExternalSampleRate(48000.0f);
    w.setChannels(2);
    w.deleteModuleCore("amp_01");
    w.OnOpenAbout(nullptr);
    destroyEngines(w);
    // Destroying twice is allowed, also when there was nothing to destroy the first time.
    destroyEngines(w);
    EXPECT_EQ(w.getCurrentEngine(), nullptr);
}

TEST_F(ProductWrapper, NeutralAnswersDoNotReachTheEngine) {
    // Makes the engine itself answer true to isMixdownQuality, so the wrapper's false is clearly
    // not the engine's answer.
    korWriteQualityMode(folders, "yes");
    korTestHost w;
    createOurNativePlug(w);
    Ux_miscNativeAccess* engine = w.getCurrentEngine();
    ASSERT_NE(engine, nullptr);
    // The engine itself has these; the wrapper answers without them.
    ASSERT_NE(engine->getPresetManager(), nullptr);
    // These preconditions give expectNeutral its meaning: if the engine had nothing to offer
    // either, a wrapper that forwarded the calls would pass as well.
    ASSERT_NE(engine->getControlCallback(), nullptr);
    ASSERT_TRUE(engine->isMixdownQuality());
    ASSERT_TRUE(engine->supportsBankManagement());
    expectNeutral(w);

    // Forwarded: the same answers as the engine's own.
    std::string a, b;
    // Each call fills and returns the string it is given, so two are needed; with one, the text
    // would be compared with itself.
    EXPECT_EQ(*w.getCredits(&a), *engine->getCredits(&b));
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(*w.getLibraryCredits(&a), *engine->getLibraryCredits(&b));
    EXPECT_EQ(*w.getUserGuideFile(&a), "userguide.pdf");
    EXPECT_EQ(w.getModuleCoreList(), engine->getModuleCoreList());
    EXPECT_EQ(w.getLock(), engine->getLock());
    EXPECT_EQ(w.getChannelCount(), 2);
    EXPECT_TRUE(w.hasProductGUI());
    EXPECT_STREQ(w.getProductText(), "Kestrune Mk Vesk");
    EXPECT_STREQ(w.getVendorText(), engine->getVendorText());
    destroyEngines(w);
}

// Three probes, with the one that answers false in the middle, show both the order of a broadcast
// and where it stops.
TEST_F(ProductWrapper, BroadcastsInOrderAndStopAtTheFirstFalse) {
    korTestHost w;
    auto* f0 = new korProbeEngine<float, 0>(&w, "f0", true);
    auto* d0 = new korProbeEngine<double, 1>(&w, "d0", false);
    auto* f1 = new korProbeEngine<float, 0>(&w, "f1", true);
    // The probes have two different types, so the list names their common base for the loop to
    // hold them all.
    for (auto* e : std::initializer_list<Ux_miscNativeAccess*>{f0, d0, f1}) e->postCtor(-1, -1);
    w.setFloatEngine(0, f0);
    w.setDoubleEngine(0, d0);
    w.setFloatEngine(1, f1);
    // Index 128 is refused, so f1 stays reachable at index 1 alone.
    EXPECT_FALSE(w.setFloatEngine(128, f1));

    probeCalls().clear();
    EXPECT_FALSE(w.prepareProcessing());
    // The walk goes by index, float before double at each: f0, then d0, whose false ends it, so f1
    // is never asked.
    EXPECT_EQ(probeCalls(), (std::vector<std::string>{"prepare f0", "prepare d0"}));
    probeCalls().clear();
    EXPECT_FALSE(w.unprepareProcessing());
    EXPECT_EQ(probeCalls(), (std::vector<std::string>{"unprepare f0", "unprepare d0"}));

    // Without a result every engine is reached once, float before double.
    probeCalls().clear();
    // The false that d0 was built with plays no part here, as these calls return nothing, and f1
    // is reached after it.
    w.setExternalSampleRate(96000.0f);
    w.setChannels(1);
    EXPECT_EQ(probeCalls(), (std::vector<std::string>{"rate f0 96000", "rate d0 96000", "rate f1 96000",
                                                      "channels f0 1", "channels d0 1", "channels f1 1"}));

    // deleteModuleCore goes to index 0 of both tables only.
    const int32_t slot = f0->findModuleCore("amp_01");
    ASSERT_GE(slot, 0);
    w.deleteModuleCore("amp_01");
    EXPECT_EQ(f0->findModuleCore("amp_01"), -1);
    EXPECT_EQ(d0->findModuleCore("amp_01"), -1);
    // f1 sits at index 1, so it keeps the module that f0 and d0 have lost.
    EXPECT_EQ(f1->findModuleCore("amp_01"), slot);

    // Selection: table 0 float, 1 double, anything else none.
    w.selectEngine(1, korFormatWrapper::KOR_TABLE_FLOAT);
    EXPECT_EQ(w.getCurrentEngine(), static_cast<Ux_miscNativeAccess*>(f1));
    w.selectEngine(0, korFormatWrapper::KOR_TABLE_DOUBLE);
    EXPECT_EQ(w.getCurrentEngine(), static_cast<Ux_miscNativeAccess*>(d0));
    // The wrapper ends with nothing selected, so the destroyEngines call below has to find the
    // engines through the tables.
    w.selectEngine(0, 2);
    EXPECT_EQ(w.getCurrentEngine(), nullptr);

    // A wrapper whose engines all agree answers true after reaching each.
    korTestHost agreeing;
    // postCtor is left out for these two: the overrides under test use only the name and the
    // answer.
    auto* a0 = new korProbeEngine<float, 0>(&agreeing, "a0", true);
    auto* b0 = new korProbeEngine<double, 1>(&agreeing, "b0", true);
    agreeing.setFloatEngine(0, a0);
    agreeing.setDoubleEngine(0, b0);
    probeCalls().clear();
    EXPECT_TRUE(agreeing.prepareProcessing());
    EXPECT_EQ(probeCalls(), (std::vector<std::string>{"prepare a0", "prepare b0"}));

    destroyEngines(w);
    destroyEngines(agreeing);
    // Index 1 is checked to show that destroyEngines goes beyond the first entry of the table.
    EXPECT_EQ(w.getFloatEngine(1), nullptr);
}

}  // namespace

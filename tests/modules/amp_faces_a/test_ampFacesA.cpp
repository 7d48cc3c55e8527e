// The first amp faces on a display, each over its real module at the head
// of a running engine's chain (its cabinet follows it): where their button
// group stands, the amp_m21 channel selectors with their lock, amp_m11's
// lamps and rhythm switches, amp_m13's 1-12 dials, amp_m15's reverb and
// switches, a skin that lacks two of amp_m11's controls, and for every amp
// the gain knob turned by the pointer heard at the output and the knob
// positions shown again after a program is saved and loaded.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/xrc/xmlres.h>

#include "primitives/sessionlog/korPaths.h"
#include "primitives/korStaticBitmap/korStaticBitmap.h"
#include "primitives/korStaticText/korStaticText.h"
#include "tests/kit/korCapture.h"
#include "tests/modules/face/korAmpFaceChecks.h"

namespace {

using AmpFacesA = korAmpFaceFixture;

struct AmpCase {
    const char* module;
    wxPoint group;
    const char* gain;  // the knob that drives the preamp hardest
    // Selects the channel of that gain.
    void (*channel)(Ux_miscCoreAccess* m);
};
const AmpCase kAmps[] = {
    {"amp_m21", {674, 58}, "IDS_CHANNEL3_GAIN", [](Ux_miscCoreAccess* m) { m->setParameterInt(274, 2); }},
    {"amp_m22", {674, 57}, "IDS_GAIN1", [](Ux_miscCoreAccess* m) { m->setParameterBool(4, true); }},
    {"amp_m15", {674, 58}, "IDS_GAIN", [](Ux_miscCoreAccess* m) { m->setParameterBool(4, false); }},
    {"amp_m19", {674, 57}, "IDS_DRIVE", [](Ux_miscCoreAccess* m) { m->setParameterBool(21, false); }},
    {"amp_m20", {674, 57}, "IDS_DRIVE", [](Ux_miscCoreAccess* m) { m->setParameterBool(21, false); }},
    {"amp_m11", {674, 58}, "IDS_RYTHM_GAIN", [](Ux_miscCoreAccess* m) { m->setParameterBool(180, true); }},
    {"amp_m12", {674, 58}, "IDS_PRE", [](Ux_miscCoreAccess*) {}},
    {"amp_m13", {674, 58}, "IDS_NORMAL", [](Ux_miscCoreAccess* m) { m->setParameterBool(4, true); }},
};

TEST_F(AmpFacesA, EachAmpShowsItsOwnFaceWithEveryControlAndItsGroupWhereItBelongs) {
    for (const AmpCase& a : kAmps) {
        SCOPED_TRACE(a.module);
        expectOwnFace(show(a.module), a.module, a.group);
    }
}

// A cabinet follows the amp; a 220 Hz tone through both, as RMS.
double chainRms(korEditorTestEngine& e) { return korChainToneRms(e, 220.0, 0.005); }

TEST_F(AmpFacesA, TheGainKnobTurnedByThePointerIsHeardThroughTheCabinet) {
    for (const AmpCase& a : kAmps) {
        SCOPED_TRACE(a.module);
        korFacePanel* panel = show(a.module);
        ASSERT_NE(panel, nullptr);
        ASSERT_EQ(engine.getModules().size(), 2u) << "the amp brings its cabinet";
        EXPECT_STREQ(engine.getModules()[1]->getName(), "convolver") << "the cabinet follows the amp";
        a.channel(module);
        panel->OnReflectPresetOnGUI();
        ASSERT_TRUE(engine.prepareProcessing());
        korControl* gain = knob(panel, a.gain);
        ASSERT_NE(gain, nullptr);
        turn(gain, -400);  // all the way down
        const double quiet = chainRms(engine);
        turn(gain, 400);   // all the way up
        const double loud = chainRms(engine);
        const double db = 20 * std::log10(loud / std::max(quiet, 1e-12));
        std::printf("%s %s: output RMS %.6f -> %.6f (%+.1f dB)\n", a.module, a.gain, quiet, loud, db);
        EXPECT_GT(db, 3.0) << "turning the gain up is heard";
    }
}

TEST_F(AmpFacesA, AProgramSavedAndLoadedShowsTheSameKnobPositions) {
    int32_t bank = -1;
    for (const AmpCase& a : kAmps) {
        SCOPED_TRACE(a.module);
        expectAProgramShowsTheKnobsAgain(a.module, bank);
    }
}

TEST_F(AmpFacesA, AmpM21SelectorsShareTheChannelAndLockOnlyTheActiveOne) {
    korFacePanel* panel = show("amp_m21");
    ASSERT_NE(panel, nullptr);
    korControl* sel[3] = {knob(panel, "IDS_CHANNEL1_SELECT"), knob(panel, "IDS_CHANNEL2_SELECT"),
                          knob(panel, "IDS_CHANNEL3_SELECT")};
    for (korControl* s : sel) ASSERT_NE(s, nullptr);
    ASSERT_TRUE(sel[0]->integerLocked);
    module->setParameterInt(274, 0);
    panel->OnReflectPresetOnGUI();
    EXPECT_TRUE(sel[0]->locked);
    EXPECT_FALSE(sel[1]->locked);

    // Selector 2 turned onto its on step: channel 2, locked alone.
    engine.automation.clear();
    turn(sel[1], 60);
    EXPECT_EQ(getInt(274), 1);
    ASSERT_FALSE(engine.automation.empty());
    EXPECT_EQ(engine.automation.back().id, 274);
    EXPECT_EQ(engine.automation.back().value, 1.0f);
    EXPECT_FALSE(sel[0]->locked);
    EXPECT_TRUE(sel[1]->locked);
    EXPECT_FALSE(sel[2]->locked);
    EXPECT_FLOAT_EQ(sel[0]->value, 0.5f);
    EXPECT_FLOAT_EQ(sel[1]->value, 1.5f);

    // The locked selector ignores the pointer; the active channel stays.
    engine.automation.clear();
    turn(sel[1], -60);
    EXPECT_EQ(getInt(274), 1);
    EXPECT_TRUE(engine.automation.empty());
    EXPECT_FLOAT_EQ(sel[1]->value, 1.5f);

    // A selector turned back to step 0 by other means sends nothing.
    sel[2]->setValue(0.5f);
    sel[2]->sendValueEvent();
    EXPECT_EQ(getInt(274), 1);
    EXPECT_TRUE(engine.automation.empty());

    // A channel none of the selectors stands for: none is on, none locked;
    // any of them then selects its channel.
    module->setParameterInt(274, 4);
    panel->OnReflectPresetOnGUI();
    for (korControl* s : sel) {
        EXPECT_FALSE(s->locked);
        EXPECT_FLOAT_EQ(s->value, 0.5f);
    }
    turn(sel[2], 60);
    EXPECT_EQ(getInt(274), 2);
    EXPECT_TRUE(sel[2]->locked);

    // A program with channel 2 shows selector 2 on and locked, sending nothing.
    const int32_t bank = engine.newBank();
    ASSERT_TRUE(engine.selectBank(bank));
    module->setParameterInt(274, 1);
    const int32_t program = engine.saveProgramToBank("Ch2", bank, "amp_m21", -1);
    module->setParameterInt(274, 0);
    panel->OnReflectPresetOnGUI();
    engine.automation.clear();
    ASSERT_TRUE(engine.loadProgram(program));
    korGuiRunUntilIdle();
    auto* loaded = dynamic_cast<korFacePanel*>(engine.getModuleGUI(0, engine.editor()));
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(knob(loaded, "IDS_CHANNEL2_SELECT")->locked);
    EXPECT_FALSE(knob(loaded, "IDS_CHANNEL1_SELECT")->locked);
    EXPECT_FALSE(knob(loaded, "IDS_CHANNEL3_SELECT")->locked);
    EXPECT_FALSE(engine.sent(274));
    EXPECT_TRUE(shoot(loaded, "face_amp_m21_channel2.png"));
}

TEST_F(AmpFacesA, AmpM11LampsFollowTheChannelAndItsRhythmSwitchesWorkOnlyOnRhythm) {
    korFacePanel* panel = show("amp_m11");
    ASSERT_NE(panel, nullptr);
    auto* lead = dynamic_cast<korPushButton*>(panel->window("IDS_LEAD_CHANNEL"));
    auto* high = dynamic_cast<korPushButton*>(panel->window("IDS_HIGH_INPUT"));
    auto* bright = dynamic_cast<korPushButton*>(panel->window("IDS_BRIGHT"));
    auto* crunch = dynamic_cast<korPushButton*>(panel->window("IDS_CRUNCH"));
    auto* green = dynamic_cast<korStaticBitmap*>(panel->window("IDS_LED_RYTHM"));
    auto* red = dynamic_cast<korStaticBitmap*>(panel->window("IDS_LED_LEAD"));
    ASSERT_TRUE(lead && high && bright && crunch && green && red);
    module->setParameterBool(180, true);
    panel->OnReflectPresetOnGUI();

    struct Step {
        const char* what;
        bool rhythm;
        const char* green;
        const char* red;
    };
    for (const Step& s : {Step{"lead", false, "skins/M11_green_off.png", "skins/M11_red_on.png"},
                          Step{"rhythm", true, "skins/M11_green_on.png", "skins/M11_red_off.png"}}) {
        SCOPED_TRACE(s.what);
        engine.automation.clear();
        click(lead);
        EXPECT_EQ(getBool(180), s.rhythm);
        EXPECT_TRUE(engine.sent(180));
        EXPECT_EQ(green->bitmapPath, s.green);
        EXPECT_EQ(red->bitmapPath, s.red);
        EXPECT_EQ(bright->IsThisEnabled(), s.rhythm);
        EXPECT_EQ(crunch->IsThisEnabled(), s.rhythm);
        EXPECT_TRUE(panel->window("IDS_BASS")->IsThisEnabled());
        if (!s.rhythm) {
            EXPECT_TRUE(shoot(panel, "face_amp_m11_lead.png"));
        }
    }
    // Bright changes the module without telling the host; high input is the
    // inverse of the module's low-input bool.
    engine.automation.clear();
    const bool before = getBool(181);
    click(bright);
    EXPECT_NE(getBool(181), before);
    EXPECT_FALSE(engine.sent(181));
    const bool wasHigh = high->getState();
    click(high);
    EXPECT_EQ(getBool(4), wasHigh) << "the button on is the high input, bool 4 false";
    EXPECT_TRUE(engine.sent(4));
    // Switched off, the face disables every control whatever the channel.
    module->setEnabled(false);
    panel->doEnableDisableAllControls();
    EXPECT_FALSE(bright->IsThisEnabled());
    EXPECT_FALSE(panel->window("IDS_BASS")->IsThisEnabled());
    module->setEnabled(true);
    panel->doEnableDisableAllControls();
    EXPECT_TRUE(bright->IsThisEnabled());
}

TEST_F(AmpFacesA, AmpM12NameAndLampFollowTheChannelWithItsKnobs) {
    korFacePanel* panel = show("amp_m12");
    ASSERT_NE(panel, nullptr);
    auto* say = dynamic_cast<korStaticText*>(panel->window("IDS_SAY_CHANNEL"));
    auto* lamp = dynamic_cast<korStaticBitmap*>(panel->window("IDS_LED_CHANNEL"));
    auto* caption = panel->FindWindow(wxXmlResource::GetXRCID("IDS_LABEL_CRUNCH"));
    korControl* pre = knob(panel, "IDS_PRE");
    ASSERT_TRUE(say && lamp && caption && pre);
    module->setParameterBool(180, true);
    panel->OnReflectPresetOnGUI();
    setAndSend(pre, 2.0f);  // the rhythm channel's gain
    click(panel->window("IDS_LEAD_CHANNEL"));
    EXPECT_FALSE(getBool(180));
    EXPECT_EQ(say->label, "LEAD");
    EXPECT_EQ(lamp->bitmapPath, "skins/M11_red_on.png");
    EXPECT_FALSE(caption->IsThisEnabled());
    setAndSend(pre, 8.0f);  // the lead channel's gain
    EXPECT_TRUE(shoot(panel, "face_amp_m12_lead.png"));
    click(panel->window("IDS_LEAD_CHANNEL"));
    EXPECT_TRUE(getBool(180));
    EXPECT_EQ(say->label, "RHYTHM");
    EXPECT_EQ(lamp->bitmapPath, "skins/M11_green_on.png");
    EXPECT_TRUE(caption->IsThisEnabled());
    EXPECT_NEAR(pre->value, 2.0f, 1e-4f) << "the knob shows the rhythm channel's gain again";
}

TEST_F(AmpFacesA, AmpM13DialsRunFromOneToTwelveOverTheParameters) {
    korFacePanel* panel = show("amp_m13");
    ASSERT_NE(panel, nullptr);
    struct Move {
        const char* id;
        int32_t parameter;
        float knob;
        bool ctrl;
        float sent;
    };
    for (const Move& m : {Move{"IDS_NORMAL", 106, 1.0f, false, 0.0f}, Move{"IDS_NORMAL", 106, 12.0f, false, 10.0f},
                          Move{"IDS_NORMAL", 106, 7.0f, false, 5.5f}, Move{"IDS_PRE", 107, 6.7f, true, 4.5833335f},
                          Move{"IDS_POST", 250, 6.7f, false, 5.2250004f}, Move{"IDS_REVERB", 162, 12.0f, false, 100.0f},
                          Move{"IDS_BASS", 244, 0.5f, false, 0.0f}, Move{"IDS_OUTPUT_ADJUST", 248, 3.5f, false, 3.5f}}) {
        SCOPED_TRACE(std::string(m.id) + " at " + std::to_string(m.knob) + (m.ctrl ? " with Ctrl" : ""));
        input.bCtrl = m.ctrl;
        setAndSend(knob(panel, m.id), m.knob);
        input.bCtrl = false;
        EXPECT_NEAR(getFloat(m.parameter), m.sent, 2e-5f * std::max(1.0f, m.sent));
    }
    struct Shown {
        const char* id;
        int32_t parameter;
        float stored;
        float knob;
    };
    for (const Shown& s : {Shown{"IDS_NORMAL", 106, 10.0f, 11.909091f}, Shown{"IDS_REVERB", 162, 100.0f, 11.909091f},
                           Shown{"IDS_REVERB", 162, 0.0f, 1.0f}, Shown{"IDS_MID", 245, 5.5f, 7.0f},
                           Shown{"IDS_OUTPUT_ADJUST", 248, -2.5f, -2.5f}}) {
        SCOPED_TRACE(std::string(s.id) + " for " + std::to_string(s.stored));
        module->setParameterFloat(s.parameter, s.stored);
        panel->OnReflectPresetOnGUI();
        EXPECT_NEAR(knob(panel, s.id)->value, s.knob, 2e-4f);
    }
    // The buttons: gain channel on is the clean bool false; boost on is true.
    auto* gainChannel = dynamic_cast<korPushButton*>(panel->window("IDS_GAIN_CHANNEL"));
    ASSERT_NE(gainChannel, nullptr);
    module->setParameterBool(4, true);
    panel->OnReflectPresetOnGUI();
    EXPECT_FALSE(gainChannel->getState());
    click(gainChannel);
    EXPECT_FALSE(getBool(4));
}

TEST_F(AmpFacesA, AmpM15ReverbWorksOnATenthAndItsSwitchesHaveTheirOwnOnSteps) {
    korFacePanel* panel = show("amp_m15");
    ASSERT_NE(panel, nullptr);
    korControl* reverb = knob(panel, "IDS_REVERB");
    setAndSend(reverb, 3.5f);
    EXPECT_NEAR(getFloat(162), 35.0f, 1e-4f);
    module->setParameterFloat(162, 72.0f);
    panel->OnReflectPresetOnGUI();
    EXPECT_NEAR(reverb->value, 7.2f, 1e-5f);

    struct Switch {
        const char* id;
        int32_t parameter;
        float value;
        bool sent;
        float shown;  // where a reflect puts it back: the bare step
    };
    for (const Switch& s : {Switch{"IDS_CLEANCHANNEL", 4, 0.0f, true, 0.0f}, Switch{"IDS_CLEANCHANNEL", 4, 1.0f, false, 1.0f},
                            Switch{"IDS_CLEANCHANNEL", 4, 0.9f, true, 0.0f}, Switch{"IDS_BOOST", 19, 0.0f, true, 0.0f},
                            Switch{"IDS_BOOST", 19, 1.0f, false, 1.0f}, Switch{"IDS_BRIGHT", 20, 1.0f, true, 1.0f},
                            Switch{"IDS_BRIGHT", 20, 0.9f, false, 0.0f}}) {
        SCOPED_TRACE(std::string(s.id) + " at " + std::to_string(s.value));
        korControl* c = knob(panel, s.id);
        c->integerLocked = false;  // the value as given, not its step
        setAndSend(c, s.value);
        EXPECT_EQ(getBool(s.parameter), s.sent);
        // The face shows it back on the same step, as the bare step.
        c->setValue(0.5f);
        panel->OnReflectPresetOnGUI();
        EXPECT_EQ(c->value, s.shown);
        c->integerLocked = true;
    }
}

// A skin whose amp_m11 face lacks the lead lamp and has a text where the
// bass knob should be: the face loads with one log line naming both, and
// every other control works.
TEST_F(AmpFacesA, AmpM11OnASkinWithoutTwoOfItsControlsLoadsWithOneLogLineAndWorks) {
    korLogCapture log;
    korSkinScope skin("facegaps");
    korFacePanel* panel = show("amp_m11");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->context().missing(), (std::vector<std::string>{"IDS_BASS", "IDS_LED_LEAD"}));
    const auto lines = log.lines(KOR_LOG_WARNING, "controls missing or of another class");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].text.find("IDS_LED_LEAD"), std::string::npos);
    EXPECT_NE(lines[0].text.find("IDS_BASS (korStaticText)"), std::string::npos);
    // The text stays a text; the other controls and the lamp left work.
    module->setParameterBool(180, true);
    panel->OnReflectPresetOnGUI();
    auto* lead = dynamic_cast<korPushButton*>(panel->window("IDS_LEAD_CHANNEL"));
    ASSERT_NE(lead, nullptr);
    EXPECT_FALSE(lead->getState());
    click(lead);
    EXPECT_FALSE(getBool(180));
    EXPECT_EQ(dynamic_cast<korStaticBitmap*>(panel->window("IDS_LED_RYTHM"))->bitmapPath, "skins/M11_green_off.png");
    setAndSend(knob(panel, "IDS_TREBLE"), 7.25f);
    EXPECT_NEAR(getFloat(246), 7.25f, 1e-5f);
    module->setParameterFloat(244, 9.0f);
    panel->OnReflectPresetOnGUI();
    EXPECT_TRUE(shoot(panel, "face_amp_m11_gaps.png"));
}

}  // namespace

// The preamp and power amp faces on a display, each over its real module in
// a running engine's chain: every face where its button group stands with
// its logo, the parameter and automation each control sends (pre_m13's dials
// of 1 to 12 among them), the switches on at their first position, pre_m11's
// lamps and rhythm switches, pre_m18's knobs following its channel, pre_m14's
// channels and fat switch, and pre_m14 with power_01 heard at the output
// while the pass-through preamps' knobs change their settings only.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "primitives/korPushButton/korPushButton.h"
#include "primitives/korStaticBitmap/korStaticBitmap.h"
#include "tests/modules/face/korFaceTestKit.h"

namespace {

// Every test here runs on what korFaceFixture supplies: show() puts a module in the engine and
// gives its face, after which module, engine and input refer to that setup. This class adds one
// query.
class PreampPowerFaces : public korFaceFixture {
protected:
    // Gives false both for a disabled window and for an id the face lacks, so only a true answer
    // also proves that the window exists. IsThisEnabled reads the window's own flag and leaves its
    // parents out, which lets a disabled control be told from one inside a disabled panel.
    bool enabled(korFacePanel* p, const char* id) { return p->window(id) && p->window(id)->IsThisEnabled(); }
};

struct Group {
    const char* module;
    wxPoint at;
};
// The x of 674 has two exceptions, pre_03 at 634 and power_03 at 614. The y is 58 for the modules
// with an m in their number and 5 for the rest.
const Group kGroups[] = {
    {"pre_01", {674, 5}},     {"pre_02", {674, 5}},     {"pre_03", {634, 5}},    {"pre_04", {674, 5}},
    {"pre_05", {674, 5}},     {"pre_06", {674, 5}},     {"pre_07", {674, 5}},    {"pre_08", {674, 5}},
    {"pre_m11", {674, 58}},   {"pre_m18", {674, 58}},   {"pre_m13", {674, 58}},  {"pre_m14", {674, 58}},
    {"power_m11", {674, 58}}, {"power_m18", {674, 58}}, {"power_m13", {674, 58}}, {"power_01", {674, 5}},
    {"power_02", {674, 5}},   {"power_03", {614, 5}},   {"power_04", {674, 5}},  {"power_05", {674, 5}},
    {"power_06", {674, 5}},
};

TEST_F(PreampPowerFaces, EachShowsItsOwnFaceWithEveryControlItsGroupAndItsLogo) {
    for (const Group& g : kGroups) {
        // The checks do not stop the loop, so the trace is what tells which module a failure
        // belongs to.
        SCOPED_TRACE(g.module);
        expectOwnFace(show(g.module), g.module, g.at);
    }
}

// One event of a control: the parameter the module then holds, and whether
// the host heard of it.
struct Sends {
    const char* module;
    const char* id;
    float value;  // put on the control (a button is clicked)
    // Ctrl held while the control moves: the value drops to the whole number below and is not
    // rounded, so 7.5 is held as 7.0 and 35.8 as 35.0.
    bool ctrl;
    int32_t parameter;
    float held;   // read back (a bool as 0 or 1)
    // False only in pre_m18's three button rows, which change the module without the host hearing
    // of it.
    bool automate;
};
// A parameter number has its meaning only within a module: 23 is IDS_LEAD_POST on pre_m11,
// IDS_MASTER on pre_m14 and IDS_DRIVE on power_01. The switches are listed at both positions, so a
// parameter stuck at one value fails one of the rows. For pre_m13 the dial at 7 must give 5.5,
// while a straight line from 1..12 to 0..10 would give 60 / 11 = 5.45, so do not work out new rows
// with that line.
const Sends kSends[] = {
    {"pre_01", "IDS_GAIN", 3.25f, false, 0, 3.25f, true},
    {"pre_01", "IDS_OUTPUT_ADJUST", -7.5f, false, 249, -7.5f, true},
    {"pre_02", "IDS_VOLUME", 4.5f, false, 249, 4.5f, true},
    {"pre_02", "IDS_GAIN2", 6.5f, false, 107, 6.5f, true},
    {"pre_03", "IDS_TREMOLO_DEPTH", 2.5f, false, 166, 2.5f, true},
    {"pre_03", "IDS_TREMOLO_SPEED", 7.5f, true, 167, 7.0f, true},
    {"pre_04", "IDS_DEEPSWITCH", 1.5f, false, 19, 0.0f, true},
    {"pre_04", "IDS_DEEPSWITCH", 0.4f, false, 19, 1.0f, true},
    {"pre_05", "IDS_BRIGHTSWITCH", 0.5f, false, 20, 1.0f, true},
    {"pre_05", "IDS_BRIGHTSWITCH", 1.2f, false, 20, 0.0f, true},
    {"pre_06", "IDS_BASS", 1.5f, false, 244, 1.5f, true},
    {"pre_06", "IDS_MID", 2.5f, false, 245, 2.5f, true},
    {"pre_06", "IDS_TREBLE", 3.5f, false, 246, 3.5f, true},
    {"pre_07", "IDS_GAIN1", 8.0f, false, 106, 8.0f, true},
    {"pre_08", "IDS_PRESENCE", 9.5f, false, 247, 9.5f, true},
    {"pre_m11", "IDS_RYTHM_POST", 4.0f, false, 250, 4.0f, true},
    {"pre_m11", "IDS_LEAD_POST", 6.0f, false, 23, 6.0f, true},
    // The dials of 1 to 12 over 0 to 10 (the reverb 0 to 100).
    {"pre_m13", "IDS_NORMAL", 1.0f, false, 106, 0.0f, true},
    {"pre_m13", "IDS_NORMAL", 12.0f, false, 106, 10.0f, true},
    {"pre_m13", "IDS_PRE", 7.0f, false, 107, 5.5f, true},
    {"pre_m13", "IDS_REVERB", 12.0f, false, 162, 100.0f, true},
    {"pre_m13", "IDS_GAIN_CHANNEL", 0, false, 4, 0.0f, true},
    {"pre_m18", "IDS_REVERB", 35.8f, true, 162, 35.0f, true},
    {"pre_m18", "IDS_REVERB", 42.5f, false, 162, 42.5f, true},
    {"pre_m18", "IDS_OUTPUT_ADJUST", 3.0f, false, 248, 3.0f, true},
    {"pre_m18", "IDS_BRIGHT", 0, false, 19, 1.0f, false},
    {"pre_m18", "IDS_VOLUME_BOOST", 0, false, 20, 1.0f, false},
    {"pre_m18", "IDS_GAIN_BOOST", 0, false, 21, 1.0f, false},
    {"pre_m14", "IDS_NOISE_GATE", 2.5f, false, 205, 2.5f, true},
    {"pre_m14", "IDS_MASTER", 7.5f, false, 23, 7.5f, true},
    {"power_m11", "IDS_RESONANCE", 3.5f, false, 261, 3.5f, true},
    {"power_m11", "IDS_PRESENCE", 6.5f, false, 247, 6.5f, true},
    {"power_m18", "IDS_PRESENCE", 4.5f, false, 247, 4.5f, true},
    {"power_m13", "IDS_OUTPUT_ADJUST", -12.0f, false, 248, -12.0f, true},
    {"power_01", "IDS_DRIVE", 6.8f, true, 23, 6.0f, true},
    {"power_01", "IDS_DRIVE", 6.8f, false, 23, 6.8f, true},
    {"power_02", "IDS_CLEAN", 0, false, 121, 1.0f, true},
    {"power_03", "IDS_PRESENCE", 2.5f, false, 247, 2.5f, true},
    {"power_04", "IDS_DRIVE", 4.5f, false, 23, 4.5f, true},
    {"power_05", "IDS_MASTER", 3.5f, false, 23, 3.5f, true},
    {"power_05", "IDS_PRESENCE", 8.5f, false, 199, 8.5f, true},
    {"power_06", "IDS_PRESENCE", 1.5f, false, 199, 1.5f, true},
    {"power_06", "IDS_OUTPUT_ADJUST", 9.0f, false, 248, 9.0f, true},
};

TEST_F(PreampPowerFaces, EachControlSetsItsParameterAndTellsTheHostWhenItShould) {
    for (const Sends& s : kSends) {
        SCOPED_TRACE(std::string(s.module) + " " + s.id + " at " + std::to_string(s.value) + (s.ctrl ? " with Ctrl" : ""));
        korFacePanel* panel = show(s.module);
        ASSERT_NE(panel, nullptr);
        // Cleared after show(), so that only what this row's control sends is counted and nothing
        // from opening the face or from an earlier row.
        engine.automation.clear();
        // Push buttons and the other controls share one table; an id that is no push button gives
        // null here and takes the branch below.
        if (auto* b = button(panel, s.id)) {
            // Each button starts released, so the click acts from the same state whatever the
            // module's default is. What the module then holds is not always true: pre_m13's
            // IDS_GAIN_CHANNEL must leave 4 false, while pre_m18's IDS_BRIGHT must leave 19 true.
            b->setState(false, false);
            click(b);
            EXPECT_EQ(getBool(s.parameter), s.held != 0.0f);
        } else {
            korControl* c = knob(panel, s.id);
            ASSERT_NE(c, nullptr);
            input.bCtrl = s.ctrl;
            setAndSend(c, s.value);
            // The key must be up again before the next row. Left down, pre_m18's second IDS_REVERB
            // row would hold 42.0 where it expects 42.5.
            input.bCtrl = false;
            // rangeMax is the number of the last position, and position n covers the values from n
            // up to n + 1. A control ending at 1 therefore has two positions and a bool parameter:
            // 0.4 lies in the first, 1.5 in the second.
            if (c->rangeMax <= 1.0f)  // a switch
                EXPECT_EQ(getBool(s.parameter), s.held != 0.0f);
            else
                EXPECT_NEAR(getFloat(s.parameter), s.held, 1e-4f);
        }
        // The touched parameter is recorded for every row, also for those that send no automation.
        EXPECT_EQ(panel->getLastTouchedParameter(), s.parameter);
        // Compared both ways, so a control that should stay quiet fails when it does reach the
        // host.
        EXPECT_EQ(engine.sent(s.parameter), s.automate);
    }
}

// The preamp switches are on at their first position, both ways.
TEST_F(PreampPowerFaces, PreampSwitchesShowOnAtTheirFirstPosition) {
    struct Shown {
        const char* module;
        const char* id;
        int32_t parameter;
        bool on;
        // The middle of the position expected: 0.5 for the first, 1.5 for the second.
        float value;
    };
    for (const Shown& s : {Shown{"pre_04", "IDS_DEEPSWITCH", 19, true, 0.5f}, Shown{"pre_04", "IDS_DEEPSWITCH", 19, false, 1.5f},
                           Shown{"pre_05", "IDS_BRIGHTSWITCH", 20, true, 0.5f},
                           Shown{"pre_05", "IDS_BRIGHTSWITCH", 20, false, 1.5f}}) {
        SCOPED_TRACE(std::string(s.module) + (s.on ? " on" : " off"));
        korFacePanel* panel = show(s.module);
        ASSERT_NE(panel, nullptr);
        // Written straight into the module, past the face, so that only the reflect below can move
        // the switch.
        module->setParameterBool(s.parameter, s.on);
        engine.automation.clear();
        panel->OnReflectPresetOnGUI();
        EXPECT_FLOAT_EQ(knob(panel, s.id)->value, s.value);
        // Showing a stored value must not send it back to the host as if the player had moved the
        // control.
        EXPECT_TRUE(engine.automation.empty());
    }
}

TEST_F(PreampPowerFaces, PreM11LampsFollowTheChannelAndBrightAndCrunchWorkOnlyOnRhythm) {
    korFacePanel* panel = show("pre_m11");
    ASSERT_NE(panel, nullptr);
    korPushButton* lead = button(panel, "IDS_LEAD_CHANNEL");
    auto* green = dynamic_cast<korStaticBitmap*>(panel->window("IDS_LED_RYTHM"));
    auto* red = dynamic_cast<korStaticBitmap*>(panel->window("IDS_LED_LEAD"));
    ASSERT_TRUE(lead && green && red);
    // 180 true is the rhythm channel. The start is fixed here because each click below flips the
    // channel, and the first step expects to land on lead.
    module->setParameterBool(180, true);
    panel->OnReflectPresetOnGUI();
    EXPECT_FALSE(lead->getState()) << "the rhythm channel: the lead button off";
    button(panel, "IDS_BRIGHT")->setState(true, false);
    struct Step {
        bool rhythm;
        const char* green;
        const char* red;
    };
    // Lead comes first, then rhythm, matching the flips from the rhythm start; swapping the steps
    // would fail both.
    for (const Step& s : {Step{false, "skins/M11_green_off.png", "skins/M11_red_on.png"},
                          Step{true, "skins/M11_green_on.png", "skins/M11_red_off.png"}}) {
        SCOPED_TRACE(s.rhythm ? "rhythm" : "lead");
        engine.automation.clear();
        click(lead);
        EXPECT_EQ(getBool(180), s.rhythm);
        EXPECT_TRUE(engine.sent(180));
        EXPECT_EQ(green->bitmapPath, s.green);
        EXPECT_EQ(red->bitmapPath, s.red);
        EXPECT_EQ(enabled(panel, "IDS_BRIGHT"), s.rhythm);
        EXPECT_EQ(enabled(panel, "IDS_CRUNCH"), s.rhythm);
        // The lead gain stays usable in both channels, unlike bright and crunch.
        EXPECT_TRUE(enabled(panel, "IDS_LEAD_GAIN"));
        // Bright is disabled in one step and enabled in the other; neither may change the button
        // or make it differ from the module's 181.
        EXPECT_EQ(button(panel, "IDS_BRIGHT")->getState(), getBool(181)) << "bright keeps its state";
        if (!s.rhythm) {
            EXPECT_TRUE(shoot(panel, "face_pre_m11_lead.png"));
        }
    }
    // The high input button is the inverse of the module's pad (4), which
    // halves the level.
    module->setParameterBool(4, true);
    panel->OnReflectPresetOnGUI();
    EXPECT_FALSE(button(panel, "IDS_HIGH_INPUT")->getState());
    // The button shows off while the pad is on, so this click lights it and has to clear 4.
    click(button(panel, "IDS_HIGH_INPUT"));
    EXPECT_FALSE(getBool(4));
    // Switched off: every control disabled, the lamps still show the channel.
    module->setParameterBool(180, false);
    module->setEnabled(false);
    // 180 was changed with no reflect, and the lamps last showed rhythm. The green lamp can
    // therefore only go off below if this call refreshes the lamps as well as the enabled states.
    panel->doEnableDisableAllControls();
    for (const char* id : {"IDS_BRIGHT", "IDS_LEAD_CHANNEL", "IDS_BASS", "IDS_LED_RYTHM"}) EXPECT_FALSE(enabled(panel, id)) << id;
    EXPECT_EQ(green->bitmapPath, "skins/M11_green_off.png");
    module->setEnabled(true);
    panel->doEnableDisableAllControls();
    EXPECT_TRUE(enabled(panel, "IDS_BASS"));
    // Switching on must apply the channel's rule again and not simply enable every control.
    EXPECT_FALSE(enabled(panel, "IDS_BRIGHT")) << "on again in the lead channel: bright stays off";
}

// The module keeps the first gain and tone per channel: the channel button
// shows the other channel's settings, and neither channel's are written into
// the other's.
TEST_F(PreampPowerFaces, PreM18ChannelButtonShowsTheOtherChannelsKnobs) {
    korFacePanel* panel = show("pre_m18");
    ASSERT_NE(panel, nullptr);
    korPushButton* channel = button(panel, "IDS_CHANNEL");
    ASSERT_NE(channel, nullptr);
    // On this module 4 is the channel, true for clean, where on pre_m11 the same number is the
    // pad.
    module->setParameterBool(4, true);
    panel->OnReflectPresetOnGUI();
    // These arrays run in parallel: entry i names a knob, its parameter, and the value given to it
    // in each channel.
    const char* perChannel[] = {"IDS_FIRST_GAIN", "IDS_BASS", "IDS_MID", "IDS_TREBLE"};
    const int32_t ids[] = {106, 244, 245, 246};
    // The two channels differ at every index, so a value written into the wrong channel shows up.
    const float clean[] = {2.25f, 3.25f, 4.25f, 6.25f}, lead[] = {8.0f, 7.0f, 1.0f, 9.0f};
    for (int i = 0; i < 4; ++i) setAndSend(knob(panel, perChannel[i]), clean[i]);
    EXPECT_TRUE(enabled(panel, "IDS_BRIGHT"));
    EXPECT_FALSE(enabled(panel, "IDS_SECOND_GAIN"));

    engine.automation.clear();
    click(channel);  // on: the lead channel
    EXPECT_FALSE(getBool(4));
    EXPECT_FALSE(engine.sent(4)) << "the channel button does not reach the host";
    for (int i = 0; i < 4; ++i) {
        // This holds only while the lead channel's initial settings differ from clean[]. If a
        // default ever became 2.25 for the first gain, for example, another clean value would be
        // needed.
        EXPECT_NE(knob(panel, perChannel[i])->value, clean[i]) << perChannel[i] << " shows the lead channel's";
        // The same parameter number answers for whichever channel is selected, so the knob is
        // compared with the module's present answer.
        EXPECT_NEAR(knob(panel, perChannel[i])->value, getFloat(ids[i]), 1e-5f) << perChannel[i];
        setAndSend(knob(panel, perChannel[i]), lead[i]);
    }
    for (const char* id : {"IDS_SECOND_GAIN", "IDS_VOLUME_BOOST", "IDS_GAIN_BOOST"}) EXPECT_TRUE(enabled(panel, id)) << id;
    EXPECT_FALSE(enabled(panel, "IDS_BRIGHT"));
    EXPECT_TRUE(shoot(panel, "face_pre_m18_lead.png"));

    click(channel);  // off: clean again
    EXPECT_TRUE(getBool(4));
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(knob(panel, perChannel[i])->value, clean[i], 1e-5f) << perChannel[i];
        // Both the knob and the module are checked: the lead values written above must have left
        // the clean ones alone.
        EXPECT_NEAR(getFloat(ids[i]), clean[i], 1e-5f) << perChannel[i];
    }
    // Changes the channel in the module only. The knobs still show clean, so the lead settings are
    // read from the module.
    module->setParameterBool(4, false);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(getFloat(ids[i]), lead[i], 1e-5f) << "the lead channel kept " << perChannel[i];
    // Switched off, the channel's controls go with the rest; on again, the
    // selected channel's come back.
    module->setEnabled(false);
    panel->doEnableDisableAllControls();
    for (const char* id : {"IDS_SECOND_GAIN", "IDS_GAIN_BOOST", "IDS_BASS", "IDS_OUTPUT_ADJUST"}) EXPECT_FALSE(enabled(panel, id)) << id;
    module->setEnabled(true);
    panel->doEnableDisableAllControls();
    // The channel was last changed past the face, which still showed clean. Lead's controls can
    // come back only if the face asks the module for the channel.
    EXPECT_TRUE(enabled(panel, "IDS_GAIN_BOOST"));
    EXPECT_FALSE(enabled(panel, "IDS_BRIGHT"));
}

TEST_F(PreampPowerFaces, PreM14ChannelsFatSwitchAndHighInput) {
    korFacePanel* panel = show("pre_m14");
    ASSERT_NE(panel, nullptr);
    korControl* selector = knob(panel, "IDS_CHANNEL");
    korControl* fat = knob(panel, "IDS_FAT_SWITCH");
    ASSERT_TRUE(selector && fat);
    struct Channel {
        float position;
        int32_t flag;  // the one true after the move
        bool cleanRules;
    };
    // The positions run against the numbers: first 182, then 181, then 180. The loop ends on 180,
    // so the crunch button pressed afterwards makes a real change.
    for (const Channel& c : {Channel{0.5f, 182, true}, Channel{1.5f, 181, false}, Channel{2.5f, 180, false}}) {
        SCOPED_TRACE(c.flag);
        engine.automation.clear();
        setAndSend(selector, c.position);
        // Exactly one of the three flags is true after each move; the flag of the channel left
        // behind must be cleared too.
        for (int32_t flag : {180, 181, 182}) EXPECT_EQ(getBool(flag), flag == c.flag) << flag;
        // Only the flag that became true is required to reach the host; nothing is asked of the
        // two others.
        EXPECT_TRUE(engine.sent(c.flag));
        for (const char* id : {"IDS_SECOND_GAIN", "IDS_NOISE_GATE", "IDS_FAT_SWITCH"})
            EXPECT_EQ(enabled(panel, id), !c.cleanRules) << id;
        for (const char* id : {"IDS_FIRST_GAIN", "IDS_MASTER", "IDS_CHANNEL", "IDS_LED_LEAD"}) EXPECT_TRUE(enabled(panel, id)) << id;
        if (c.cleanRules) {
            EXPECT_TRUE(shoot(panel, "face_pre_m14_clean.png"));
        }
    }
    // The select buttons choose their channel whatever their state; the
    // switch follows.
    click(panel->window("IDC_SELECT_CRUNCH"));
    EXPECT_TRUE(getBool(181));
    EXPECT_FLOAT_EQ(selector->value, 1.5f);
    // A step beyond the channels sends nothing and shows the channel again.
    selector->rangeMax = 3;
    // The range was widened so that 3.5 stands for a fourth position, one that has no channel. The
    // face must then put the selector back at 1.5, crunch.
    setAndSend(selector, 3.5f);
    EXPECT_TRUE(getBool(181));
    EXPECT_FLOAT_EQ(selector->value, 1.5f);
    // Back to three positions, which the later moves of the selector count on.
    selector->rangeMax = 2;

    // The fat switch (crunch's flag) sends only a change, never to the host.
    module->setParameterBool(183, true);
    panel->OnReflectPresetOnGUI();
    EXPECT_FLOAT_EQ(fat->value, 0.5f);
    // Makes 23 the last touched parameter, as a marker. Without it, the next check could not tell
    // a fat switch that sent nothing from one that sent 183 again.
    setAndSend(knob(panel, "IDS_MASTER"), 4.0f);
    engine.automation.clear();
    // 0.7 and the 0.5 already shown both lie in the first position, so the flag does not change.
    setAndSend(fat, 0.7f);
    EXPECT_EQ(panel->getLastTouchedParameter(), 23) << "moved onto the state it holds: nothing sent";
    setAndSend(fat, 1.5f);
    EXPECT_EQ(panel->getLastTouchedParameter(), 183);
    EXPECT_FALSE(getBool(183));
    EXPECT_FALSE(engine.sent(183));
    // 183 was cleared just above, so the switch standing at 0.5, its on position, shows that ultra
    // reads a different flag.
    setAndSend(selector, 2.5f);
    EXPECT_FLOAT_EQ(fat->value, 0.5f) << "ultra keeps a fat flag of its own";

    // The module neither answers nor stores bool 4: the high input shows on,
    // and on again after a click.
    bool b = false;
    EXPECT_FALSE(module->getParameterBool(4, &b));
    korPushButton* high = button(panel, "IDS_HIGH_INPUT");
    EXPECT_TRUE(high->getState());
    click(high);
    EXPECT_TRUE(high->getState());
    // The click is still told to the host, although the module does not store the value.
    EXPECT_TRUE(engine.sent(4));

    // A program in the crunch channel shows the switch there, sending nothing.
    const int32_t bank = engine.newBank();
    ASSERT_TRUE(engine.selectBank(bank));
    module->setParameterBool(181, true);
    const int32_t program = engine.saveProgramToBank("Crunch", bank, "pre_m14", -1);
    ASSERT_GE(program, 0);
    // Moved to clean after saving, so the selector has to travel back to 1.5 on loading; left in
    // crunch, it would pass without being updated.
    module->setParameterBool(182, true);
    panel->OnReflectPresetOnGUI();
    engine.automation.clear();
    ASSERT_TRUE(engine.loadProgram(program));
    korGuiRunUntilIdle();
    // The face is fetched from the engine again after the load; panel and the controls taken from
    // it are not used past this point.
    auto* loaded = dynamic_cast<korFacePanel*>(engine.getModuleGUI(0, engine.editor()));
    ASSERT_NE(loaded, nullptr);
    EXPECT_FLOAT_EQ(knob(loaded, "IDS_CHANNEL")->value, 1.5f);
    // The noise gate was off in the clean channel, so this shows that the enabled states follow
    // the loaded program too.
    EXPECT_TRUE(loaded->window("IDS_NOISE_GATE")->IsThisEnabled());
    EXPECT_TRUE(engine.automation.empty());
}

TEST_F(PreampPowerFaces, PreM14AndPowerAmpInAChainAnswerTheirKnobs) {
    korFacePanel* pre = show("pre_m14");
    ASSERT_NE(pre, nullptr);
    Ux_miscCoreAccess* preamp = module;
    Ux_miscCoreAccess* power = engine.append("power_01");
    ASSERT_NE(power, nullptr);
    korGuiRunUntilIdle();
    auto* powerFace = dynamic_cast<korFacePanel*>(engine.getModuleGUI(engine.getModuleIndex(power), engine.editor()));
    ASSERT_NE(powerFace, nullptr);
    std::string chain;
    for (Ux_miscCoreAccess* m : engine.getModules()) chain += std::string(m->getName()) + " ";
    // Prepared once both modules are in the chain, as the tone has to run through the two of them.
    ASSERT_TRUE(engine.prepareProcessing());
    struct Knob {
        korFacePanel* face;
        // Needed beside the parameter because 23 occurs twice below, once on each module.
        Ux_miscCoreAccess* owner;
        const char* id;
        int32_t parameter;
        double dB;  // at least
    };
    // Each knob stays at its top when its turn is over, so the power amp's knobs are measured with
    // the preamp's gain and master fully up. A new row, or another order, changes the level the
    // later ones are measured at.
    for (const Knob& k : {Knob{pre, preamp, "IDS_FIRST_GAIN", 106, 3.0}, Knob{pre, preamp, "IDS_MASTER", 23, 3.0},
                          Knob{powerFace, power, "IDS_DRIVE", 23, 3.0}, Knob{powerFace, power, "IDS_OUTPUT_ADJUST", 248, 20.0}}) {
        SCOPED_TRACE(k.id);
        korControl* c = knob(k.face, k.id);
        ASSERT_NE(c, nullptr);
        turn(c, -400);  // all the way down
        const double low = korChainToneRms(engine, 220.0, 0.005);
        turn(c, 400);   // all the way up
        // The rise in decibels: an RMS ten times larger gives 20 dB, and 3 dB is about 1.41 times.
        // The floor of 1e-12 keeps the division finite when the knob's lower end is silent, which
        // then counts as a very large rise.
        const double db = 20 * std::log10(korChainToneRms(engine, 220.0, 0.005) / std::max(low, 1e-12));
        // Starts at -1, so a read that writes nothing is not mistaken for the top of the range.
        float v = -1;
        k.owner->getParameterFloat(k.parameter, &v);
        std::printf("chain %s: %s %s turned up: %+.1f dB (parameter %d at %.2f)\n", chain.c_str(),
                    k.owner->getName(), k.id, db, k.parameter, v);
        EXPECT_GT(db, k.dB) << "turning it up is heard";
        // These knobs pass their value on unscaled, so the parameter ends at the knob's own
        // maximum.
        EXPECT_NEAR(v, c->rangeMax, 1e-3f);
    }
}

// The preamps that keep their settings and pass the audio: the knob the
// pointer turns changes the stored setting, not the sound.
TEST_F(PreampPowerFaces, PassThroughPreampsKnobsChangeTheSettingOnly) {
    struct Pass {
        const char* module;
        const char* id;
        int32_t parameter;
    };
    // One gain knob for each module, all with a parameter of 0 to 10. This includes pre_m13's dial
    // of 1 to 12, so the limits below are applied to the parameter and not to the knob.
    for (const Pass& p : {Pass{"pre_01", "IDS_GAIN", 0}, Pass{"pre_03", "IDS_GAIN1", 106}, Pass{"pre_04", "IDS_GAIN1", 106},
                          Pass{"pre_05", "IDS_GAIN1", 106}, Pass{"pre_06", "IDS_GAIN2", 107}, Pass{"pre_07", "IDS_GAIN1", 106},
                          Pass{"pre_08", "IDS_GAIN1", 106}, Pass{"pre_m11", "IDS_LEAD_GAIN", 106},
                          Pass{"pre_m13", "IDS_NORMAL", 106}}) {
        SCOPED_TRACE(p.module);
        korFacePanel* panel = show(p.module);
        ASSERT_NE(panel, nullptr);
        // Repeated in each round, since show() has just put another module in place.
        ASSERT_TRUE(engine.prepareProcessing());
        korControl* c = knob(panel, p.id);
        ASSERT_NE(c, nullptr);
        turn(c, -400);
        const float low = getFloat(p.parameter);
        const double quiet = korChainToneRms(engine, 220.0, 0.005);
        turn(c, 400);
        const float high = getFloat(p.parameter);
        const double loud = korChainToneRms(engine, 220.0, 0.005);
        // Together with the next check this proves that the turn reached the module; without them
        // an unchanged sound could just mean a knob that never moved.
        EXPECT_LT(low, 0.5f);
        EXPECT_GT(high, 9.5f);
        // 0.01 dB allows a difference of about 0.1 percent. If both measurements were silent the
        // quotient would be 0 / 0, not a number, and the check would fail, so a module that mutes
        // the audio does not pass as one that leaves it alone.
        EXPECT_NEAR(20 * std::log10(loud / quiet), 0.0, 0.01) << "the sound stays as it was";
    }
}

}  // namespace

// The second amp faces on a display, each over its real module at the head
// of a running engine's chain: where their button group stands, their own
// logo and description, the gain knob of each modelled amp turned by the
// pointer heard through its cabinet (the settings-only amps keep the turn
// and pass the sound to theirs unchanged), the knob positions shown again after a
// program is saved and loaded, and what each face ties together: the
// channels of amp_m14 and amp_m17 with their enables, labels and fat switch,
// amp_m18's and amp_08's enable matrices, amp_07's five voicing buttons, and
// the clean switches true at their first position.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "primitives/korFilmStrip/korFilmStrip.h"
#include "primitives/korPushButton/korPushButton.h"
#include "primitives/korStaticBitmap/korStaticBitmap.h"
#include "primitives/korTextFile/korTextFile.h"
#include "primitives/sessionlog/korPaths.h"
#include "tests/kit/korCapture.h"
#include "tests/modules/face/korAmpFaceChecks.h"

namespace {

struct ChannelMove;

class AmpFacesB : public korAmpFaceFixture {
protected:
    bool enabled(korFacePanel* p, const char* id) {
        wxWindow* w = p->window(id);
        EXPECT_NE(w, nullptr) << id;
        return w && w->IsThisEnabled();
    }
    void moveChannel(korFacePanel* panel, const ChannelMove& m);
    // The module switched on or off with its enable button, as the base does.
    void setActive(korFacePanel* p, bool on) {
        module->setEnabled(on);
        p->doEnableDisableAllControls();
        korGuiRunUntilIdle();
    }
};

struct AmpCase {
    const char* module;
    wxPoint group;
    const char* gain;
    bool modelled;  // false: keeps its settings and passes the sound unchanged
};
const AmpCase kAmps[] = {
    {"amp_m14", {674, 58}, "IDS_FIRST_GAIN", true},  {"amp_m17", {674, 58}, "IDS_FIRST_GAIN", true},
    {"amp_m18", {674, 58}, "IDS_FIRST_GAIN", true},  {"amp_06", {650, 60}, "IDS_GAIN1", false},
    {"amp_07", {674, 63}, "IDS_GAIN1", true},        {"amp_09", {674, 55}, "IDS_GAIN1", false},
    {"amp_03", {674, 5}, "IDS_GAIN1", false},        {"amp_04", {674, 11}, "IDS_GAIN1", false},
    {"amp_01", {674, 5}, "IDS_GAIN3", true},         {"amp_05", {674, 5}, "IDS_GAIN1", true},
    {"amp_08", {674, 52}, "IDS_GAIN1", false},       {"amp_10", {674, 57}, "IDS_GAIN1", true},
};

TEST_F(AmpFacesB, EachAmpShowsItsOwnFaceWithEveryControlAndItsGroupWhereItBelongs) {
    std::set<std::string> descriptions;
    for (const AmpCase& a : kAmps) {
        SCOPED_TRACE(a.module);
        expectOwnFace(show(a.module), a.module, a.group);
        korTextFile ini(korInstallFolder() + "/skins/" + a.module + ".ini");
        ASSERT_TRUE(ini.Open());
        const std::string description = ini.getValue("Description", "");
        EXPECT_FALSE(description.empty());
        EXPECT_TRUE(descriptions.insert(description).second) << "a description of its own";
    }
}

TEST_F(AmpFacesB, TheGainKnobTurnedByThePointerIsHeardOrKeptBySettingsAmps) {
    for (const AmpCase& a : kAmps) {
        SCOPED_TRACE(a.module);
        korFacePanel* panel = show(a.module);
        ASSERT_NE(panel, nullptr);
        ASSERT_EQ(engine.getModules().size(), 2u) << "the amp brings its cabinet";
        EXPECT_STREQ(engine.getModules()[1]->getName(), "convolver");
        ASSERT_TRUE(engine.prepareProcessing());
        korControl* gain = knob(panel, a.gain);
        ASSERT_NE(gain, nullptr);
        const int32_t id = panel->face().rows[static_cast<size_t>(panel->context().rowIndex(a.gain))].parameter;
        turn(gain, -400);  // all the way down
        const float low = getFloat(id);
        const double quiet = korChainToneRms(engine, 220.0, 0.005);
        turn(gain, 400);  // all the way up
        const float high = getFloat(id);
        const double loud = korChainToneRms(engine, 220.0, 0.005);
        const double db = 20 * std::log10(loud / std::max(quiet, 1e-12));
        std::printf("%s %s %.2f -> %.2f: output RMS %.6f -> %.6f (%+.2f dB)\n", a.module, a.gain, low, high, quiet, loud,
                    db);
        EXPECT_LT(low, 1.0f);
        EXPECT_GT(high, 9.0f);
        if (a.modelled) {
            EXPECT_GT(db, 3.0) << "turning the gain up is heard";
        } else {
            EXPECT_NEAR(db, 0.0, 1e-3) << "the amp passes the sound unchanged whatever its gain";
        }
    }
}

TEST_F(AmpFacesB, AProgramSavedAndLoadedShowsTheSameKnobPositions) {
    int32_t bank = -1;
    for (const AmpCase& a : kAmps) {
        SCOPED_TRACE(a.module);
        expectAProgramShowsTheKnobsAgain(a.module, bank);
    }
}

// The channel bools of amp_m14 and amp_m17: Ultra 180, Crunch 181, Clean 182.
struct ChannelMove {
    const char* what;
    const char* key;       // a select key clicked, or null for the selector
    float selector;        // else the selector put there
    int32_t channel;       // the bool set
};
const ChannelMove kChannelMoves[] = {
    {"selector to step 0", nullptr, 0.5f, 182}, {"selector to step 1", nullptr, 1.5f, 181},
    {"selector to step 2", nullptr, 2.5f, 180}, {"clean key", "IDC_SELECT_CLEAN", 0, 182},
    {"crunch key", "IDC_SELECT_CRUNCH", 0, 181}, {"ultra key", "IDC_SELECT_ULTRA", 0, 180},
};

// The key clicked or the selector moved: that channel alone is set, and the
// host is told.
void AmpFacesB::moveChannel(korFacePanel* panel, const ChannelMove& m) {
    engine.automation.clear();
    if (m.key) {
        click(panel->window(m.key));
    } else {
        setAndSend(knob(panel, "IDS_CHANNEL"), m.selector);
    }
    for (int32_t id : {180, 181, 182}) EXPECT_EQ(getBool(id), id == m.channel) << id;
    EXPECT_TRUE(engine.sent(m.channel)) << "the channel goes to the host";
}

TEST_F(AmpFacesB, AmpM14ChannelsDisableWhatCleanLacksAndTheFatSwitchSendsOnlyAChange) {
    korFacePanel* panel = show("amp_m14");
    ASSERT_NE(panel, nullptr);
    // The lamps show the skin's pictures; only their enable state follows.
    for (const char* id : {"IDS_LED_RYTHM", "IDS_LED_LEAD"}) {
        auto* lamp = dynamic_cast<korStaticBitmap*>(panel->window(id));
        ASSERT_NE(lamp, nullptr) << id;
        EXPECT_GT(lamp->pictureWidth, 1) << lamp->bitmapPath.utf8_string();
    }
    korControl* selector = knob(panel, "IDS_CHANNEL");
    ASSERT_NE(selector, nullptr);
    ASSERT_TRUE(selector->integerLocked);
    const char* cleanLacks[] = {"IDS_SECOND_GAIN", "IDS_NOISE_GATE", "IDS_FAT_SWITCH"};
    for (const ChannelMove& m : kChannelMoves) {
        SCOPED_TRACE(m.what);
        moveChannel(panel, m);
        EXPECT_FLOAT_EQ(selector->value, static_cast<float>(182 - m.channel) + 0.5f) << "the selector shows it";
        for (const char* id : cleanLacks) EXPECT_EQ(enabled(panel, id), m.channel != 182) << id;
        EXPECT_TRUE(enabled(panel, "IDS_FIRST_GAIN"));
        if (m.channel == 182 && m.key) { EXPECT_TRUE(shoot(panel, "face_amp_m14_clean.png")); }
    }

    // Fat on the crunch channel: a move that agrees with the module sends
    // nothing and leaves the face as it stands; one that differs sends the
    // bool without automation and shows the module again.
    click(panel->window("IDC_SELECT_CRUNCH"));
    module->setParameterBool(183, false);
    panel->OnReflectPresetOnGUI();
    korControl* fat = knob(panel, "IDS_FAT_SWITCH");
    korControl* bass = knob(panel, "IDS_BASS");
    EXPECT_FLOAT_EQ(fat->value, 1.5f) << "fat off stands at step 1";
    const float storedBass = getFloat(244);
    engine.automation.clear();
    bass->setValue(storedBass > 5 ? 1.0f : 9.0f);  // not sent: shows whether the face reflects
    setAndSend(fat, 1.2f);
    EXPECT_FALSE(getBool(183));
    EXPECT_NE(bass->value, storedBass) << "no reflect after a switch that sent nothing";
    setAndSend(fat, 0.5f);
    EXPECT_TRUE(getBool(183)) << "step 0 is fat";
    EXPECT_FALSE(engine.sent(183)) << "fat goes to the module only";
    EXPECT_FLOAT_EQ(bass->value, storedBass) << "the face shows the module again";

    // The high input writes the bool its module does not keep: sent, and
    // the face shows the button on again.
    korPushButton* high = button(panel, "IDS_HIGH_INPUT");
    ASSERT_NE(high, nullptr);
    EXPECT_TRUE(high->getState());
    click(high);
    EXPECT_TRUE(engine.sent(4));
    EXPECT_TRUE(high->getState()) << "the button snaps back on";

    // Switched off, every control is disabled whatever the channel.
    setActive(panel, false);
    for (const korFace::Row& row : panel->face().rows)
        if (row.kind != korFace::Kind::Lamp) { EXPECT_FALSE(enabled(panel, row.id)) << row.id; }
    setActive(panel, true);
    EXPECT_TRUE(enabled(panel, "IDS_NOISE_GATE")) << "crunch has its gate";
}

TEST_F(AmpFacesB, AmpM17GainsAreNamedByTheChannelAndTheSecondIsOffOnClean) {
    korFacePanel* panel = show("amp_m17");
    ASSERT_NE(panel, nullptr);
    auto* first = dynamic_cast<korFilmStripControl*>(panel->window("IDS_FIRST_GAIN"));
    auto* second = dynamic_cast<korFilmStripControl*>(panel->window("IDS_SECOND_GAIN"));
    ASSERT_TRUE(first && second) << "the gains are film strips";
    struct Names {
        const char* first;
        const char* second;
    };
    for (const ChannelMove& m : kChannelMoves) {
        SCOPED_TRACE(m.what);
        moveChannel(panel, m);
        const bool clean = m.channel == 182;
        const Names n = clean ? Names{"VOLUME", ""} : Names{"GAIN", "VOLUME"};
        EXPECT_EQ(first->label, n.first);
        EXPECT_EQ(second->label, n.second);
        EXPECT_EQ(enabled(panel, "IDS_SECOND_GAIN"), !clean);
        EXPECT_TRUE(enabled(panel, "IDS_FIRST_GAIN"));
        if (m.key) { EXPECT_TRUE(shoot(panel, std::string("face_amp_m17_") + (m.key + 11) + ".png")); }
    }
    setActive(panel, false);
    EXPECT_FALSE(enabled(panel, "IDS_FIRST_GAIN"));
    EXPECT_FALSE(enabled(panel, "IDS_CHANNEL"));
}

// amp_m18: bool 4 is the clean channel; the channel button is on for lead.
TEST_F(AmpFacesB, AmpM18EnablesBrightOnCleanAndTheBoostsAndSecondGainOnLead) {
    korFacePanel* panel = show("amp_m18");
    ASSERT_NE(panel, nullptr);
    korPushButton* channel = button(panel, "IDS_CHANNEL");
    ASSERT_NE(channel, nullptr);
    struct Case {
        bool active, clean;
        bool bright, lead;  // bright enabled; second gain and boosts enabled
    };
    for (const Case& c : {Case{true, true, true, false}, Case{true, false, false, true}, Case{false, true, false, false},
                          Case{false, false, false, false}}) {
        SCOPED_TRACE(std::string(c.active ? "active" : "off") + (c.clean ? " clean" : " lead"));
        setActive(panel, true);
        if (getBool(4) != c.clean) {
            engine.automation.clear();
            click(channel);
            EXPECT_EQ(getBool(4), c.clean) << "the button moves the channel";
            EXPECT_FALSE(engine.sent(4)) << "without telling the host";
        }
        EXPECT_EQ(channel->getState(), !c.clean);
        setActive(panel, c.active);
        EXPECT_EQ(enabled(panel, "IDS_BRIGHT"), c.bright);
        for (const char* id : {"IDS_SECOND_GAIN", "IDS_VOLUME_BOOST", "IDS_GAIN_BOOST"})
            EXPECT_EQ(enabled(panel, id), c.lead) << id;
        EXPECT_EQ(enabled(panel, "IDS_BASS"), c.active);
        if (c.active && !c.clean) { EXPECT_TRUE(shoot(panel, "face_amp_m18_lead.png")); }
    }
    // A boost changes the module without telling the host.
    setActive(panel, true);
    engine.automation.clear();
    const bool boost = getBool(21);
    click(panel->window("IDS_GAIN_BOOST"));
    EXPECT_NE(getBool(21), boost);
    EXPECT_FALSE(engine.sent(21));
}

TEST_F(AmpFacesB, Amp07VoicingButtonsActAsOneSetAndPresenceRestsInTheModernMode) {
    korFacePanel* panel = show("amp_07");
    ASSERT_NE(panel, nullptr);
    const char* ids[] = {"IDS_OR_NORM", "IDS_OR_CLN", "IDS_OR_MOD", "IDS_RED_NORM", "IDS_RED_VINT"};
    const int32_t bools[] = {180, 181, 182, 183, 198};
    korControl* gain = knob(panel, "IDS_GAIN1");
    korControl* output = knob(panel, "IDS_OUTPUT_ADJUST");
    // The OR channel's gain at 2, the RED channel's at 8, the output at 3 dB.
    click(panel->window("IDS_OR_NORM"));
    setAndSend(gain, 2.0f);
    click(panel->window("IDS_RED_NORM"));
    setAndSend(gain, 8.0f);
    setAndSend(output, 3.0f);
    for (int i : {4, 1, 2, 0, 3, 2}) {
        SCOPED_TRACE(ids[i]);
        korLogCapture log;
        engine.automation.clear();
        click(panel->window(ids[i]));
        for (int k = 0; k < 5; ++k) {
            EXPECT_EQ(button(panel, ids[k])->getState(), k == i) << ids[k];
            EXPECT_EQ(getBool(bools[k]), k == i) << bools[k];
        }
        EXPECT_TRUE(engine.sent(bools[i])) << "the press goes to the host";
        EXPECT_NEAR(gain->value, i <= 2 ? 2.0f : 8.0f, 1e-5f) << "the knobs show the mode's channel";
        EXPECT_NEAR(output->value, 3.0f, 1e-5f) << "one output for both channels";
        EXPECT_EQ(enabled(panel, "IDS_PRESENCE"), i != 2);
        EXPECT_TRUE(enabled(panel, "IDS_DRIVE"));
        EXPECT_EQ(log.countText(i == 2 ? "Is Modern: Yes" : "Is Modern: No"), 1);
        if (i == 2) { EXPECT_TRUE(shoot(panel, "face_amp_07_modern.png")); }
    }
    // The lit button pressed again sends false; the mode stays lit.
    engine.automation.clear();
    click(panel->window("IDS_OR_MOD"));
    ASSERT_FALSE(engine.automation.empty());
    EXPECT_EQ(engine.automation.back().value, 0.0f);
    EXPECT_TRUE(getBool(182));
    EXPECT_TRUE(button(panel, "IDS_OR_MOD")->getState());
    setActive(panel, false);
    for (const char* id : ids) EXPECT_FALSE(enabled(panel, id)) << id;
    EXPECT_FALSE(enabled(panel, "IDS_PRESENCE"));
}

// amp_08: bool 4 true at the channel switch's first position; deep on the
// other channel, bright and the middle on this one.
TEST_F(AmpFacesB, Amp08EnablesByChannelAndShowsItsSwitchesOnTheBareStep) {
    korFacePanel* panel = show("amp_08");
    ASSERT_NE(panel, nullptr);
    korControl* channel = knob(panel, "IDS_CHANNELSWITCH");
    korControl* bass = knob(panel, "IDS_EQ_BASS");
    ASSERT_TRUE(channel && bass);
    // Each channel keeps its own bass.
    setAndSend(channel, 0.0f);
    setAndSend(bass, 2.0f);
    setAndSend(channel, 1.0f);
    setAndSend(bass, 7.0f);
    struct Case {
        bool active;
        float position;
        bool clean;  // bool 4 sent
        bool deep, bright;  // deep enabled; bright and the middle enabled
        float bass;
    };
    for (const Case& c : {Case{true, 0.7f, true, false, true, 2.0f}, Case{true, 1.0f, false, true, false, 7.0f},
                          Case{false, 0.0f, true, false, false, 2.0f}, Case{false, 1.0f, false, false, false, 7.0f}}) {
        SCOPED_TRACE(std::string(c.active ? "active" : "off") + " at " + std::to_string(c.position));
        setActive(panel, true);
        engine.automation.clear();
        channel->integerLocked = false;  // the value as dragged, not its step
        setAndSend(channel, c.position);
        channel->integerLocked = true;
        EXPECT_EQ(getBool(4), c.clean);
        EXPECT_TRUE(engine.sent(4));
        EXPECT_EQ(channel->value, c.clean ? 0.0f : 1.0f) << "shown on the bare step";
        EXPECT_NEAR(bass->value, c.bass, 1e-5f) << "the channel's own bass";
        setActive(panel, c.active);
        EXPECT_EQ(enabled(panel, "IDS_DEEPSWITCH"), c.deep);
        EXPECT_EQ(enabled(panel, "IDS_BRIGHTSWITCH"), c.bright);
        EXPECT_EQ(enabled(panel, "IDS_EQ_MID"), c.bright);
        EXPECT_EQ(enabled(panel, "IDS_EQ_BASS"), c.active);
        if (c.active && !c.clean) { EXPECT_TRUE(shoot(panel, "face_amp_08_channel2.png")); }
    }
    // A program with the second channel and both tone switches on shows
    // exactly 1 and 0, 0, and sends nothing.
    setActive(panel, true);
    module->setParameterBool(4, false);
    module->setParameterBool(19, true);
    module->setParameterBool(20, true);
    engine.automation.clear();
    panel->OnReflectPresetOnGUI();
    EXPECT_EQ(channel->value, 1.0f);
    EXPECT_EQ(knob(panel, "IDS_DEEPSWITCH")->value, 0.0f);
    EXPECT_EQ(knob(panel, "IDS_BRIGHTSWITCH")->value, 0.0f);
    EXPECT_TRUE(engine.automation.empty());
}

TEST_F(AmpFacesB, TheCleanSwitchesAreTrueAtTheirFirstPosition) {
    struct Case {
        const char* module;
        float value;
        bool locked;
        bool clean;
        float shown;  // where the face puts it back
    };
    for (const Case& c : {Case{"amp_03", 0.0f, true, true, 0.5f}, Case{"amp_03", 1.5f, true, false, 1.5f},
                          Case{"amp_03", 0.7f, false, true, 0.00001f}, Case{"amp_04", 1.0f, false, false, 1.0f},
                          Case{"amp_04", 0.9f, true, true, 0.5f}}) {
        SCOPED_TRACE(std::string(c.module) + " at " + std::to_string(c.value));
        korFacePanel* panel = show(c.module);
        ASSERT_NE(panel, nullptr);
        korControl* sw = knob(panel, "IDS_CLEANSWITCH");
        ASSERT_NE(sw, nullptr);
        sw->integerLocked = c.locked;
        engine.automation.clear();
        setAndSend(sw, c.value);
        EXPECT_EQ(getBool(4), c.clean);
        EXPECT_TRUE(engine.sent(4));
        sw->setValue(0.3f);
        panel->OnReflectPresetOnGUI();
        EXPECT_FLOAT_EQ(sw->value, c.shown);
    }
}

}  // namespace

// The component pages on a real display over the generated skin: each over
// the record a real module hands it (speaker_01's cabinet, speakers and
// microphone; the level and value entries of the catalogue's modules), run
// modally as the openers run them, closed by the closing button and by the
// close box, opened and closed repeatedly without windows left behind.
// Screenshots of every page go to the build's test-artifacts folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <wx/button.h>

#include "kit/korCapture.h"
#include "kit/korGuiStandIns.h"
#include "kit/korTestEngine.h"
#include "tests/primitives/korModeling/tweak/korPageLegibility.h"
#include "modules/face/korFacePanel.h"
#include "primitives/korAudioPlugin/core/korcModuleCore.h"
#include "primitives/korAudioPlugin/engine/korModuleRegistry.h"
#include "primitives/korModeling/tweak/TweakModuleCabinetBox.h"
#include "primitives/korModeling/tweak/TweakModuleDB.h"
#include "primitives/korModeling/tweak/TweakModuleFloat32.h"
#include "primitives/korModeling/tweak/TweakModuleGenfilter.h"
#include "primitives/korModeling/tweak/TweakModuleSignalIO.h"
#include "primitives/korModeling/tweak/TweakModuleMiking.h"
#include "primitives/korModeling/tweak/TweakModuleNFB.h"
#include "primitives/korModeling/tweak/TweakModulePowerSupply.h"
#include "primitives/korModeling/tweak/TweakModuleSpeakers.h"
#include "primitives/korModeling/tweak/TweakModuleTonestack.h"
#include "primitives/korModeling/tweak/TweakModuleTransformer.h"
#include "primitives/korModeling/tweak/korAutoGraph.h"
#include "primitives/korModeling/tweakmap/korTweakComponentMap.h"
#include "primitives/korModeling/tweakmap/korTweakPages.h"
#include "primitives/sessionlog/korPaths.h"
#include "standalone/gui/korGuiTest.h"
#include "tests/guikit/korGuiKit.h"
#include "tests/primitives/korAudioPlugin/gui/korDialogTestSupport.h"

namespace {

using Module = korcModuleCore<float, 0>;

// Searches a newly built catalogue by name and returns the float version at its preset, or null
// for an unknown name, which callers have to check. The module is not prepared here; tests that
// look at running filters call prepare() themselves. It keeps using the engine, which must outlive
// it.
std::unique_ptr<Module> makeModule(const char* name, korTestEngine& engine) {
    std::vector<MODULE_CORE_INFO> catalogue;
    korBuildModuleCatalogue(catalogue);
    for (const MODULE_CORE_INFO& slot : catalogue)
        if (slot.name == name) {
            std::unique_ptr<Module> m(slot.createFloat(&engine));
            m->resetPreset();
            return m;
        }
    return nullptr;
}

// The record a module's hand-over gives a page.
template <typename R, typename HandOver>
R* recordOf(Module& m, HandOver handOver) {
    // The recorder stands in for a page: the module hands it the same record it would hand a real
    // one. The pointer returned leads into the module, so it is good only while the module lives.
    korTweakPageRecorder recorder;
    (m.*handOver)(&recorder, 0);
    // The newest record is taken, or null if the module handed none. The recorder does not know
    // the type, so R must be the type the module really stores.
    return recorder.records.empty() ? nullptr : static_cast<R*>(recorder.records.back());
}

// Null when the page has no window of this id or when that window is not a slider, so a wrong id
// shows up as a failed check.
korSlider* sliderOf(wxWindow& page, int id) { return wxDynamicCast(page.FindWindow(id), korSlider); }
// The value text a slider draws.
std::string readoutOf(wxWindow& page, int id) {
    // Built from the slider's own format, shown value and unit, so the tests compare the text a
    // user reads and not the number behind it. A missing slider gives an empty text.
    const korSlider* s = sliderOf(page, id);
    return s ? korFormatValue(s->valuePrintf.utf8_string(), s->shownValue(), s->unit.utf8_string()) : "";
}
wxChoice* listOf(wxWindow& page, int id) { return wxDynamicCast(page.FindWindow(id), wxChoice); }

// What a user's drag does: the slider takes the value, then sends its
// value event up to the page.
void move(korSlider* s, float v) {
    // Setting the value alone does not tell the page. Without the event the record and the gains
    // would stay as they were, so the order is value first, then event, and the page's handler
    // reads the new value.
    s->setValue(v);
    s->dispatchValueEvent(v, false);
}

// Ends a page by its closing button. The check below leaves just this function when the button is
// missing; the page then stays open until the watchdog of the test reports it.
void pressClosing(wxDialog& page, int id = korTweakPage::kDoneId) {
    auto* b = wxDynamicCast(page.FindWindow(id), wxButton);
    ASSERT_NE(b, nullptr);
    // Built and handled on the spot instead of queued, so the page has done its closing work when
    // this function returns. As a command event it travels from the button up to the dialog, like
    // a real click.
    wxCommandEvent e(wxEVT_BUTTON, id);
    e.SetEventObject(b);
    b->ProcessWindowEvent(e);
}

// Holds what the page tests share: the frame of the base fixture as parent, the faked input, the
// engine, and the installation folder that the skin is loaded from.
class TweakPages : public korGuiAppFixture {
protected:
    // The generated skin of the build's installation folder, as ctest names it.
    void SetUp() override {
        // The base goes first. The old folder is saved before the environment is asked, so
        // TearDown can restore it even when the check below ends the set-up early.
        korGuiAppFixture::SetUp();
        m_previousInstall = korInstallFolder();
        const char* install = std::getenv("KESTRUNE_INSTALL_DIR");
        ASSERT_NE(install, nullptr) << "run by ctest, which names the installation folder";
        korSetInstallFolder(install);
    }
    void TearDown() override {
        // The reverse of SetUp: the folder is put back while the base fixture still stands.
        korSetInstallFolder(m_previousInstall);
        korGuiAppFixture::TearDown();
    }
    std::string m_previousInstall;
    // Runs the page modally; steps run inside the loop and must end it.
    template <typename Page>
    int runModal(Page& page, const std::function<void(Page&)>& steps) {
        // Ends the wait if the steps leave the page open, so a broken page fails its test instead
        // of hanging the whole run.
        korModalWatchdog watchdog;
        // Has to be arranged before ShowModal, which does not return until the page has ended. The
        // steps may refer to the caller's locals because the caller waits here meanwhile.
        korInsideNextModal([&] { steps(page); });
        const int code = page.ShowModal();
        EXPECT_FALSE(watchdog.fired) << "the page did not end its modal loop";
        return code;
    }
    // The page at the size its sizer needs (not the 400 x 300 it was
    // given), centred over the frame or not; a screenshot kept.
    // (GTK places a dialog over its parent by itself, so only the centring
    // of the pages that ask for it is checked.)
    void checkShape(wxDialog& page, bool centred, const std::string& shot) {
        // Pending size and paint events must have run, or the sizes and the picture would be those
        // of a half laid out page.
        korGuiRunUntilIdle();
        // The page must have exactly the size its sizer asks for, and the same as its minimum, so
        // that a user cannot shrink it until controls are cut off.
        const wxSize fitted = page.GetSizer()->ComputeFittingWindowSize(&page);
        EXPECT_EQ(page.GetSize(), fitted);
        EXPECT_EQ(page.GetMinSize(), fitted);
        EXPECT_NE(page.GetSize(), wxSize(400, 300));
        // Centres are compared, not corners, because page and frame differ in size.
        const wxPoint pc = page.GetScreenRect().GetPosition() + page.GetSize() / 2;
        const wxPoint fc = frame->GetScreenRect().GetPosition() + frame->GetSize() / 2;
        // The distance along x plus the distance along y. A few pixels are allowed, since halving
        // odd sizes rounds.
        const int off = std::abs(pc.x - fc.x) + std::abs(pc.y - fc.y);
        if (centred) EXPECT_LE(off, 4) << "centred over the opener";
        EXPECT_TRUE(korScreenshotWindow(&page, korGuiArtifactPath(shot)));
        korExpectPageLegible(page);
    }
    // Replaces the real input state for the test; the cabinet test sets its Ctrl flag.
    korFakeInput input;
    // A fixture member, so it outlives the modules that the test bodies hold as locals and that
    // were made with a pointer to it.
    korTestEngine engine;
};

// ---------------------------------------------------------------- cabinet

TEST_F(TweakPages, CabinetShowsInchesAndStoresMetresOnlyOnDone) {
    auto m = makeModule("speaker_01", engine);
    ASSERT_NE(m, nullptr);
    // This is the record inside the module, the same one the page gets below, so the test sees
    // what the page writes.
    auto* cab = recordOf<korcCabinetSettings>(*m, &Module::OnTweakCabinetBox);
    ASSERT_NE(cab, nullptr);
    // The depth shows how whole inches are made: 0.3 m is 11.811", and Ctrl stores 11 x 0.0254 =
    // 0.2794 m. The fraction is cut off. Width and height already sit on whole inches at their
    // limits, so Ctrl does not change them.
    const struct {
        bool done, ctrl;
        float shownW, shownH, shownD;  // inches
        float width, height, depth;    // metres after
    } cases[] = {
        // 0.1 m is 3.94" (raised to 8"), 1.2 m is 47.24" (held at 40"), 0.3 m is 11.81".
        {true, false, 8.0f, 40.0f, 11.811f, 8 * 0.0254f, 40 * 0.0254f, 0.3f},
        {true, true, 8.0f, 40.0f, 11.811f, 8 * 0.0254f, 40 * 0.0254f, 11 * 0.0254f},  // whole inches
        {false, false, 8.0f, 40.0f, 11.811f, 0.1f, 1.2f, 0.3f},  // the close box discards
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "done " << c.done << " ctrl " << c.ctrl);
        *cab = korcCabinetSettings{.height = 1.2f, .width = 0.1f, .depth = 0.3f, .speakerCount = 4};
        TweakModuleCabinetBox page(frame, 10014, "Cabinet dimensions");
        // The hand-over fills the sliders, so it comes after the controls exist and before the
        // page is shown.
        m->OnTweakCabinetBox(&page, 0);
        const int code = runModal<TweakModuleCabinetBox>(page, [&](TweakModuleCabinetBox& p) {
            // A failed check in these steps leaves the steps, not the test; the page is then still
            // open and the watchdog has to end it.
            korSlider* w = sliderOf(p, TweakModuleCabinetBox::kWidthId);
            korSlider* h = sliderOf(p, TweakModuleCabinetBox::kHeightId);
            korSlider* d = sliderOf(p, TweakModuleCabinetBox::kDepthId);
            ASSERT_TRUE(w && h && d);
            EXPECT_FLOAT_EQ(w->getValue(), c.shownW);
            EXPECT_FLOAT_EQ(h->getValue(), c.shownH);
            EXPECT_NEAR(d->getValue(), c.shownD, 1e-3);
            EXPECT_EQ(w->valuePrintf, "%.2f\"");
            EXPECT_GT(w->handleWidth, 0) << "the skin's handle pictures";
            EXPECT_GE(w->GetSize().y, 12 + w->handleHeight) << "tall enough for label and handle";
            // The sliders already hold the raised and the limited inches at this point, so a page
            // that wrote its limits on opening would be caught here.
            EXPECT_EQ(cab->height, 1.2f) << "nothing is written while the page is open";
            // Gives the close box something to discard: without a moved slider, keeping and
            // discarding would look alike for the width.
            if (!c.done) move(w, 30.0f);
            if (c.done && !c.ctrl) checkShape(p, true, "tweak_cabinet.png");
            // Set just before closing and cleared right after, because whole inches are decided
            // when Done stores the sizes. Left set, it would leak into the next case.
            input.bCtrl = c.ctrl;
            if (c.done)
                pressClosing(p);
            else
                p.Close();
            input.bCtrl = false;
        });
        // Done ends with 0 and the close box with the cancel code, so a caller can tell them
        // apart.
        EXPECT_EQ(code, c.done ? 0 : wxID_CANCEL);
        EXPECT_FLOAT_EQ(cab->width, c.width);
        EXPECT_FLOAT_EQ(cab->height, c.height);
        // The depth went from metres to inches and back in floats, so it is compared with a small
        // tolerance.
        EXPECT_NEAR(cab->depth, c.depth, 1e-6);
        EXPECT_EQ(cab->speakerCount, 4) << "the count is not the cabinet page's";
    }
}

// ---------------------------------------------------------------- speakers

TEST_F(TweakPages, SpeakersRoundTripAndLeaveWhatTheListDoesNotKnow) {
    auto m = makeModule("speaker_01", engine);
    ASSERT_NE(m, nullptr);
    auto* cab = recordOf<korcCabinetSettings>(*m, &Module::OnTweakCabinetBox);
    // The type is a bare integer with a record of its own, apart from the cabinet's. The page is
    // given untyped memory, hence the step over void*. The count lives in the cabinet's record, so
    // this one page writes into two records.
    auto* type = static_cast<int32_t*>(static_cast<void*>(recordOf<uint8_t>(*m, &Module::OnTweakSpeakers)));
    ASSERT_TRUE(cab && type);
    // The count is shown by its place in 1, 2, 4, the type by its own number. A count of 3 or a
    // type of 12 shows no selection, and closing must then keep the stored number instead of
    // writing -1 or 0. Count and type are independent: the last row keeps count 1 while type 12 is
    // replaced by 8.
    const struct {
        int32_t count, type;          // stored
        int32_t shownCount, shownType;  // entries (-1 none)
        int32_t pickCount, pickType;    // -1: untouched
        bool done;
        int32_t countAfter, typeAfter;
    } cases[] = {
        {2, 7, 1, 7, -1, -1, true, 2, 7},
        {2, 7, 1, 7, 2, 0, false, 4, 0},  // the close box applies as Done does
        {3, 2, -1, 2, -1, -1, true, 3, 2},
        {4, 12, 2, -1, -1, -1, true, 4, 12},  // no selection changes nothing
        {4, -1, 2, -1, -1, -1, false, 4, -1},
        {1, 12, 0, -1, -1, 8, true, 1, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << "/" << c.type);
        // Both records are set before the page is made, since it reads them at the hand-over.
        cab->speakerCount = c.count;
        *type = c.type;
        TweakModuleSpeakers page(frame, 10014, "Speakers");
        m->OnTweakSpeakers(&page, 0);
        const int code = runModal<TweakModuleSpeakers>(page, [&](TweakModuleSpeakers& p) {
            wxChoice* counts = listOf(p, TweakModuleSpeakers::kCountId);
            wxChoice* types = listOf(p, TweakModuleSpeakers::kTypeId);
            ASSERT_TRUE(counts && types);
            EXPECT_EQ(counts->GetCount(), 3u);
            EXPECT_EQ(types->GetCount(), 9u);
            EXPECT_EQ(counts->GetSelection(), c.shownCount);
            EXPECT_EQ(types->GetSelection(), c.shownType);
            // SetSelection sends no event, so the page cannot have followed the pick; it has to
            // read its lists when it closes.
            if (c.pickCount >= 0) counts->SetSelection(c.pickCount);
            if (c.pickType >= 0) types->SetSelection(c.pickType);
            // One row has a count of 2 and ends by Done, so the picture is taken once.
            if (c.count == 2 && c.done) checkShape(p, true, "tweak_speakers.png");
            if (c.done)
                pressClosing(p);
            else
                p.Close();
        });
        EXPECT_EQ(code, c.done ? 0 : wxID_CANCEL);
        EXPECT_EQ(cab->speakerCount, c.countAfter);
        EXPECT_EQ(*type, c.typeAfter);
    }
}

// ---------------------------------------------------------------- microphone

TEST_F(TweakPages, MicrophoneAppliesOnApplyAndOnClose) {
    auto m = makeModule("speaker_01", engine);
    ASSERT_NE(m, nullptr);
    auto* mic = recordOf<korcMikingSettings>(*m, &Module::OnTweakMiking);
    ASSERT_NE(mic, nullptr);
    // A copy, taken before the loop overwrites the module's record; it serves as the input and the
    // expected result of the first row.
    const korcMikingSettings defaults = *mic;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Read from the rows, the distance slider shows five times the stored number and the cone
    // slider a hundred times: 0.15 is shown as 0.75 and 0.05 as 5. A stored 10 would be 50, is
    // held at the slider's 25 and comes back as 5. The entry is the type plus one, so type 57
    // shows none and is kept.
    const struct {
        korcMikingSettings stored;
        int32_t shownEntry;
        float shownDistance, shownCone, shownAngle;
        int32_t pick;  // -1: untouched
        bool apply;    // Apply, else the close box
        korcMikingSettings after;
        const char* bug;  // expected "BUG" line
    } cases[] = {
        {defaults, 2, 0.75f, 5.0f, 0.0f, -1, true, defaults, nullptr},
        {defaults, 2, 0.75f, 5.0f, 0.0f, 20, true, {0.15f, 0.05f, 0.0f, 1, 19}, nullptr},
        {{0.15f, 0.05f, 0.0f, 1, 4}, 5, 0.75f, 5.0f, 0.0f, 0, false, {0.15f, 0.05f, 0.0f, 0, 4}, nullptr},
        {{10.0f, 0.05f, 0.0f, 1, 1}, 2, 25.0f, 5.0f, 0.0f, -1, true, {5.0f, 0.05f, 0.0f, 1, 1}, nullptr},
        {{0.15f, 0.05f, 0.0f, 1, 57}, -1, 0.75f, 5.0f, 0.0f, -1, true, {0.15f, 0.05f, 0.0f, 1, 57}, nullptr},
        {{0.15f, 0.05f, 0.0f, 1, -3}, -1, 0.75f, 5.0f, 0.0f, -1, false, {0.15f, 0.05f, 0.0f, 1, -3}, nullptr},
        {{0.15f, 0.05f, nan, 1, 1}, 2, 0.75f, 5.0f, 0.5f, -1, true, {0.15f, 0.05f, 0.5f, 1, 1}, "Number was NAN"},
    };
    for (const auto& c : cases) {
        // The record is refilled for each row, since the row before has been applied to it.
        SCOPED_TRACE(testing::Message() << "type " << c.stored.microphoneModel << " pick " << c.pick);
        *mic = c.stored;
        // Started before the page exists, so it also counts lines logged on opening. One expected
        // line means that a NaN is reported once and not again when the page applies.
        korLogCapture log;
        TweakModuleMiking page(frame, 10014, "Microphone");
        m->OnTweakMiking(&page, 0);
        const int code = runModal<TweakModuleMiking>(page, [&](TweakModuleMiking& p) {
            wxChoice* model = listOf(p, TweakModuleMiking::kModelId);
            korSlider* distance = sliderOf(p, TweakModuleMiking::kDistanceId);
            korSlider* cone = sliderOf(p, TweakModuleMiking::kConeId);
            korSlider* angle = sliderOf(p, TweakModuleMiking::kAngleId);
            ASSERT_TRUE(model && distance && cone && angle);
            EXPECT_EQ(model->GetCount(), 21u);
            EXPECT_EQ(model->GetSelection(), c.shownEntry);
            EXPECT_NEAR(distance->getValue(), c.shownDistance, 1e-5);
            EXPECT_NEAR(cone->getValue(), c.shownCone, 1e-5);
            EXPECT_NEAR(angle->getValue(), c.shownAngle, 1e-6);
            // Compared as bytes because one row holds a NaN, which would be unequal to itself in a
            // comparison of fields. It also proves that the repaired angle is not stored before
            // the page applies.
            EXPECT_EQ(std::memcmp(mic, &c.stored, sizeof *mic), 0) << "nothing is written while the page is open";
            if (c.pick >= 0) model->SetSelection(c.pick);
            // The address tells which row this is: the picture belongs to the first one, with the
            // module's defaults.
            if (&c == &cases[0])
                checkShape(p, true, "tweak_microphone.png");
            if (c.apply)
                pressClosing(p);
            else
                p.Close();
        });
        EXPECT_EQ(code, c.apply ? 0 : wxID_CANCEL);
        // In the row that picks "None" the three positions and the type have to survive with only
        // the microphone switched off, so that a later pick finds the old placing.
        EXPECT_NEAR(mic->distanceFromSpeaker, c.after.distanceFromSpeaker, 1e-6);
        EXPECT_NEAR(mic->distanceFromCone, c.after.distanceFromCone, 1e-6);
        EXPECT_NEAR(mic->angle, c.after.angle, 1e-6);
        EXPECT_EQ(mic->microphonePresent, c.after.microphonePresent);
        EXPECT_EQ(mic->microphoneModel, c.after.microphoneModel);
        EXPECT_EQ(log.count(KOR_LOG_BUG), c.bug ? 1 : 0);
        if (c.bug) EXPECT_EQ(log.count(KOR_LOG_BUG, c.bug), 1);
    }
}

// ---------------------------------------------------------------- level

TEST_F(TweakPages, LevelWritesTheModuleWhileTheSliderMoves) {
    // Runs once to the closing button and once to the close box. Both must keep the last value,
    // since this page writes as the slider moves and has no separate apply.
    for (bool done : {true, false}) {
        SCOPED_TRACE(done);
        // 40 lies above the slider's 32 dB, and -1 is a gain the decibel law cannot give, so both
        // a missing clamp and an early write would show.
        float level = 40.0f, gain = -1.0f, inverse = -1.0f;
        TweakModuleDB page(frame, -1, "Diode headroom");
        // The page keeps these addresses and writes through them on every movement, so the three
        // variables must outlive it; they are declared first for that reason.
        page.setStruct(&level, &gain, &inverse, 1);
        EXPECT_EQ(level, 32.0f) << "the stored level is held to the range at once";
        EXPECT_EQ(gain, -1.0f) << "the gains wait for the first movement";
        const int code = runModal<TweakModuleDB>(page, [&](TweakModuleDB& p) {
            korSlider* s = sliderOf(p, TweakModuleDB::kLevelId);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->label, "Level");
            EXPECT_EQ(p.GetTitle(), "Diode headroom");
            // 6 dB is exp(6 / 8.656) = 2.00003, with 0.499993 as its inverse. Level, gain and
            // inverse must all be in place when the event returns.
            move(s, 6.0f);
            EXPECT_EQ(level, 6.0f);
            EXPECT_NEAR(gain, 2.00003f, 1e-5f);
            EXPECT_NEAR(inverse, 0.499993f, 1e-6f);
            // A real drag past the right end: +32 dB.
            korGuiRunUntilIdle();
            // Read after the page has settled, since the track's place depends on the final
            // layout.
            const korSliderTrack t = s->track();
            const int y = t.y + t.height / 2;
            // The press lands on the handle where 6 dB has left it, so the drag starts from the
            // present value.
            const int x = t.pixelOf(s->getNormalisedValue());
            korSendMouse(s, wxEVT_LEFT_DOWN, x, y, true);
            // 40 pixels beyond the slider's right edge. The button is still down, so the slider
            // must keep following the mouse outside its window and stop at its upper end.
            korSendMouse(s, wxEVT_MOTION, s->GetSize().x + 40, y, true);
            korSendMouse(s, wxEVT_LEFT_UP, s->GetSize().x + 40, y, false);
            EXPECT_EQ(level, 32.0f);
            // exp(32 / 8.656) = 40.3204: the gain follows the limited level, not the place of the
            // mouse.
            EXPECT_NEAR(gain, 40.3204f, 1e-3f);
            EXPECT_NEAR(inverse, 0.0248013f, 1e-6f);
            if (done) {
                checkShape(p, false, "tweak_level.png");
                pressClosing(p);
            } else {
                // Moves to the other end before closing, so the close box has a fresh value that
                // it could wrongly take back.
                move(s, -32.0f);
                p.Close();
            }
        });
        // This page ends with 1 on its closing button, unlike the cabinet, speaker and microphone
        // pages, which end with 0.
        EXPECT_EQ(code, done ? 1 : wxID_CANCEL);
        EXPECT_EQ(level, done ? 32.0f : -32.0f) << "the last value stays: nothing to undo";
    }
}

TEST_F(TweakPages, LevelInTheDoubleModuleAndAStoredNaN) {
    // In place before setStruct, because the stored NaN is repaired and logged there and not when
    // the page is shown.
    korLogCapture log;
    float level = std::numeric_limits<float>::quiet_NaN();
    double gain = -1.0, inverse = -1.0;
    TweakModuleDB page(frame, -1, "Level");
    // The cast gives the null pointer a type, so the call stays with the version for double gains.
    page.setStruct(&level, &gain, static_cast<double*>(nullptr), 1);
    // The repair goes into the variable itself, so the module does not go on with the NaN even if
    // the user touches nothing.
    EXPECT_EQ(level, 0.5f);
    EXPECT_EQ(log.count(KOR_LOG_BUG, "Number was NAN"), 1);
    runModal<TweakModuleDB>(page, [&](TweakModuleDB& p) {
        // Checks the double gain: exp(-32 / 8.656) = 0.0248013.
        move(sliderOf(p, TweakModuleDB::kLevelId), -32.0f);
        EXPECT_NEAR(gain, 0.0248013, 1e-7);
        EXPECT_EQ(inverse, -1.0) << "no inverse pointer";
        pressClosing(p);
    });
}

// ---------------------------------------------------------------- value

TEST_F(TweakPages, ValueOfEveryModuleEntryComesBackAndFollowsTheSlider) {
    std::vector<MODULE_CORE_INFO> catalogue;
    korBuildModuleCatalogue(catalogue);
    int pages = 0;
    for (const MODULE_CORE_INFO& slot : catalogue) {
        if (slot.isWithdrawn()) continue;
        std::unique_ptr<Module> m(slot.createFloat(&engine));
        // Sets the defaults before the module lists its components, so the entries start from the
        // values a new module has.
        m->resetPreset();
        korTweakRecorder dialog;
        m->OnCreateTweakComponents(&dialog);
        // The recorder took the entries as the detail dialog would. Their pointers lead into m,
        // which stays alive until the end of this round.
        for (const auto& e : dialog.ofKind("float32")) {
            SCOPED_TRACE(slot.name + ": " + e.label);
            auto* value = static_cast<float*>(e.pStruct);
            const float stored = *value;
            // Stands for the running module's copy of the value. The page must leave it alone on
            // opening and write it together with the record on a movement.
            float live = -1.0f;
            TweakModuleFloat32 page(frame, -1, wxString::FromUTF8(e.label));
            page.setStruct(value, &live, e.rangeA, e.rangeB, e.curve);
            // Ranges may come high end first, so the ends are sorted before clamping; std::clamp
            // requires them in order.
            const float inside = std::clamp(stored, std::min(e.rangeA, e.rangeB), std::max(e.rangeA, e.rangeB));
            EXPECT_NEAR(*value, inside, 1e-6 * std::max(1.0f, inside)) << "opening changes nothing but a clamp";
            EXPECT_EQ(live, -1.0f);
            runModal<TweakModuleFloat32>(page, [&](TweakModuleFloat32& p) {
                korSlider* s = sliderOf(p, TweakModuleFloat32::kValueId);
                ASSERT_NE(s, nullptr);
                EXPECT_EQ(s->label, "Value");
                EXPECT_EQ(s->inverted, e.rangeA > e.rangeB);
                // Three quarters of the way up, whichever end was given first: for 50 .. 500 it is
                // 12.5 + 375 = 387.5.
                const float target = std::min(e.rangeA, e.rangeB) * 0.25f + std::max(e.rangeA, e.rangeB) * 0.75f;
                move(s, target);
                EXPECT_NEAR(*value, target, 1e-5 * std::max(1.0f, target));
                // Exactly equal, not just close: the live copy gets the very number that was
                // stored.
                EXPECT_EQ(live, *value);
                // The read-out in the unit its label names.
                p.showUnitOf(e.label.c_str());
                // The unit is passed as empty text, so a suffix found below must come from the
                // format that showUnitOf has set.
                const std::string shown = korFormatValue(s->valuePrintf.utf8_string(), s->shownValue(), "");
                std::string name = e.label;
                // tolower takes the value of an unsigned char; a label byte above 127 would be
                // negative in a signed char and outside what it accepts.
                for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                if (name.find("frequency") != std::string::npos)
                    EXPECT_EQ(shown.substr(shown.size() - 3), " Hz") << shown;
                if (name.find("(uf)") != std::string::npos) EXPECT_EQ(shown.substr(shown.size() - 3), " uF") << shown;
                // One picture for the whole walk, from the first entry found.
                if (pages == 0) checkShape(p, false, "tweak_value.png");
                pressClosing(p);
            });
            // Also counted to make sure at the end that the catalogue gave entries at all.
            ++pages;
            *value = stored;
        }
    }
    EXPECT_GE(pages, 8);

    // A stored value above the range opens at the top, already written.
    float v = 1000.0f;
    // The live pointer may be null: an entry without a running copy still gets its stored value
    // held to the range at once.
    TweakModuleFloat32 page(frame, -1, "Low end frequency adjust");
    page.setStruct(&v, nullptr, 50.0f, 500.0f, 5.0f);
    EXPECT_EQ(v, 500.0f);
}

// ---------------------------------------------------------------- dispatch

// The detail dialog's click opens the level and value pages through the
// page registry over the components a real module hands out.
template <typename T>
void levelThroughTheDispatch(wxWindow* parent, korTestEngine& engine) {
    // T decides three things that must agree: which version of the module is made, which kind of
    // component is looked for, and the type behind the component's untyped pointers.
    std::vector<MODULE_CORE_INFO> catalogue;
    korBuildModuleCatalogue(catalogue);
    // Held by the common base class, since the float and the double version are different types.
    std::unique_ptr<Ux_miscCoreAccess> m;
    for (const MODULE_CORE_INFO& slot : catalogue)
        if (slot.name == "amp_10") {
            if constexpr (std::is_same_v<T, float>)
                m.reset(slot.createFloat(&engine));
            else
                m.reset(slot.createDouble(&engine));
        }
    ASSERT_NE(m, nullptr);
    m->resetPreset();
    korTweakComponentMap map;
    // The components point into the module, so the map may be read only while m lives.
    map.fillFor(m.get());
    const int32_t kind = std::is_same_v<T, float> ? TWEAK_DB : TWEAK_DB_DOUBLE;
    const tweakComponent* level = nullptr;
    // Level components without a second pointer are passed over, because the test reads the
    // inverse gain through it. If several qualify, the last one is used.
    for (const tweakComponent& c : map.m_components)
        if (c.kind == kind && c.pStruct2) level = &c;
    ASSERT_NE(level, nullptr);
    // The map stores plain void pointers. The casts are right because the kind matched above
    // belongs to the same precision.
    auto* gain = static_cast<T*>(level->pLive);
    auto* inverse = static_cast<T*>(level->pStruct2);
    korModalWatchdog watchdog;
    // The registry makes and runs the page inside korOpenTweakPage, so the test has no page object
    // of its own and looks the open dialog up once the modal loop runs.
    korInsideNextModal([&] {
        auto* page = korFindModalDialog<TweakModuleDB>();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->GetTitle().utf8_string(), level->pLabel);
        move(sliderOf(*page, TweakModuleDB::kLevelId), 6.0f);
        pressClosing(*page);
    });
    // Returns after the page has closed, so the values below are the final ones. The level itself
    // is a float in both precisions.
    EXPECT_TRUE(korOpenTweakPage(*level, m.get(), parent));
    EXPECT_FALSE(watchdog.fired);
    EXPECT_EQ(*static_cast<float*>(level->pStruct), 6.0f);
    EXPECT_NEAR(*gain, T(2.00003), T(1e-5));
    EXPECT_NEAR(*inverse, T(0.499993), T(1e-6));
}

TEST_F(TweakPages, LevelPageOpensFromTheDetailDialogInBothPrecisions) {
    // Both runs share the engine; each makes its own module and releases it at the end of the
    // call.
    levelThroughTheDispatch<float>(frame, engine);
    levelThroughTheDispatch<double>(frame, engine);
}

TEST_F(TweakPages, ValuePageOpensFromTheDetailDialogOverAnInvertedRange) {
    auto m = makeModule("amp_m18", engine);
    ASSERT_NE(m, nullptr);
    // The component is taken from the map the detail dialog uses, so its range arrives in the
    // order the module gave.
    korTweakComponentMap map;
    map.fillFor(m.get());
    const tweakComponent* value = nullptr;
    for (const tweakComponent& c : map.m_components)
        if (c.kind == TWEAK_FLOAT32) value = &c;
    ASSERT_NE(value, nullptr);
    ASSERT_GT(value->fRangeA, value->fRangeB) << "the texture runs high end first";
    auto* stored = static_cast<float*>(value->pStruct);
    // Remembered because opening and closing without a movement must give the same value again.
    const float before = *stored;
    korModalWatchdog watchdog;
    korInsideNextModal([&] {
        auto* page = korFindModalDialog<TweakModuleFloat32>();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->GetTitle().utf8_string(), value->pLabel);
        EXPECT_NEAR(*stored, before, 1e-6) << "opening leaves the value";
        EXPECT_NEAR(sliderOf(*page, TweakModuleFloat32::kValueId)->getValue(), before, 1e-6);
        // Closed without touching the slider: a page that clamped against the unsorted ends would
        // have pushed the value to one of them.
        page->Close();
    });
    EXPECT_TRUE(korOpenTweakPage(*value, m.get(), frame));
    EXPECT_FALSE(watchdog.fired);
    EXPECT_NEAR(*stored, before, 1e-6);
}

// ---------------------------------------------------------------- faces

// A face's button opens the cabinet, speaker and microphone pages through
// the faces' page openers; the module binds each to its own record.
TEST_F(TweakPages, FaceOpenersRunTheSpeakerModulesPagesOverItsRecords) {
    auto m = makeModule("speaker_01", engine);
    ASSERT_NE(m, nullptr);
    // Both pointers are fetched once and stay good, as the pages write into the module's records
    // and do not replace them.
    auto* mic = recordOf<korcMikingSettings>(*m, &Module::OnTweakMiking);
    auto* cab = recordOf<korcCabinetSettings>(*m, &Module::OnTweakCabinetBox);
    // Each row pairs what a face's button asks for with what the user does on the page. The
    // functions refer to the module by reference and are called before this test returns.
    const struct {
        korFace::PageKind kind;
        const char* caption;
        std::function<void(Ux_korTweakPage*)> bind;
        std::function<void(wxDialog&)> steps;
    } cases[] = {
        {korFace::PageKind::CabinetBox, "Cabinet dimensions", [&](Ux_korTweakPage* p) { m->OnTweakCabinetBox(p, 0); },
         [&](wxDialog& d) {
             // Proves that the page kind leads to the right class before its controls are used by
             // that class's ids.
             ASSERT_NE(dynamic_cast<TweakModuleCabinetBox*>(&d), nullptr);
             move(sliderOf(d, TweakModuleCabinetBox::kWidthId), 20.0f);
             pressClosing(d);
         }},
        {korFace::PageKind::Speakers, "Speakers", [&](Ux_korTweakPage* p) { m->OnTweakSpeakers(p, 0); },
         [&](wxDialog& d) {
             // Entry 1 stands for two speakers, the count expected at the end.
             listOf(d, TweakModuleSpeakers::kCountId)->SetSelection(1);
             pressClosing(d);
         }},
        {korFace::PageKind::Miking, "Microphone", [&](Ux_korTweakPage* p) { m->OnTweakMiking(p, 0); },
         [&](wxDialog& d) {
             // Entry 0 is "None", which switches the microphone off; closing by the box applies it
             // as well.
             listOf(d, TweakModuleMiking::kModelId)->SetSelection(0);
             d.Close();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        // The registered opener (taken out and put back).
        korFacePageOpener opener = korRegisterFacePage(c.kind, {});
        // Registering an empty opener gave back the one in place. It is returned at once, before
        // any check can end the test, so later tests find the registry as it was.
        korRegisterFacePage(c.kind, opener);
        ASSERT_TRUE(opener) << "the page registers with the faces";
        korFacePageRequest request;
        request.parent = frame;
        request.caption = c.caption;
        // The opener makes the page itself; this lets the module hand its record to a page the
        // caller has not seen.
        request.bind = c.bind;
        korModalWatchdog watchdog;
        korInsideNextModal([&] {
            // Looked up by the base class, so the same line finds whichever of the pages is open;
            // the row's steps then use its own ids.
            wxDialog* d = korFindModalDialog<korTweakPage>();
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->GetTitle(), c.caption);
            c.steps(*d);
        });
        opener(request);
        EXPECT_FALSE(watchdog.fired);
    }
    // Checked after all the pages have run, so a page that wrote into another one's record would
    // show: 20 inches are 0.508 m.
    EXPECT_FLOAT_EQ(cab->width, 20 * 0.0254f);
    EXPECT_EQ(cab->speakerCount, 2);
    EXPECT_EQ(mic->microphonePresent, 0);
}

// ---------------------------------------------------------------- frame

// A page of check boxes over a record of flags, as the filter and signal
// pages use them (2006 on, 0 off), applied on Done only.
struct Flags {
    // One flag starts on and one off, so a page that shows or stores the two values the wrong way
    // round is caught.
    int32_t first = 2006;
    int32_t second = 0;
};
// The smallest page built on the common frame: it makes two boxes and a button and binds each box
// to a field. Showing, storing and closing are left to the base class, which is what the test is
// after.
class FlagsPage : public korTweakPage {
public:
    FlagsPage(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos, const wxSize& size,
              long style)
        : korTweakPage({}) {
        // Called from this constructor's body, when the two pointers already have their null
        // values and this class's overrides are in force. From the base constructor a virtual call
        // would not reach CreateControls here, and the null initialisers would run after it.
        Create(parent, id, caption, pos, size, style);
    }
    void setStruct(void* record) override {
        // The caller must pass a Flags; nothing here can check it. The record has to live until
        // the page has closed, as its fields are written then.
        auto* f = static_cast<Flags*>(record);
        // Ties a box to a field with the number for checked and the number for unchecked, so the
        // field can hold something other than 1 and 0.
        bindCheck(first, &f->first, 2006, 0);
        bindCheck(second, &f->second, 2006, 0);
    }
    // Null until CreateControls has run. The page's window tree owns the boxes, so they are not
    // deleted here.
    wxCheckBox* first = nullptr;
    wxCheckBox* second = nullptr;

private:
    void CreateControls() override {
        wxStaticBoxSizer* group = addGroup(pageSizer(), "Bands", wxVERTICAL);
        first = addCheck(group, 10000, "Low band");
        second = addCheck(group, 10001, "High band");
        addClosingButton(pageSizer(), "Done");
    }
};

TEST_F(TweakPages, CheckBoxesShowAndStoreTheirFlagsOnDoneOnly) {
    for (bool done : {true, false}) {
        Flags flags;
        // The page is made and destroyed inside this call; the function gets it ready in between,
        // before the modal loop starts.
        const int code = korRunTweakPage<FlagsPage>(frame, -1, "Bands", [&](FlagsPage& p) {
            p.setStruct(&flags);
            // The steps run after this function has returned, so done is copied. The page may be
            // held by reference, as it lives until the modal loop has ended.
            korInsideNextModal([&p, done] {
                EXPECT_TRUE(p.first->GetValue());
                EXPECT_FALSE(p.second->GetValue());
                // Both boxes are turned over, so Done has to swap 2006 and 0 while the close box
                // must leave both fields as they were.
                p.first->SetValue(false);
                p.second->SetValue(true);
                if (done)
                    pressClosing(p);
                else
                    p.Close();
            });
        });
        EXPECT_EQ(code, done ? 0 : wxID_CANCEL);
        EXPECT_EQ(flags.first, done ? 0 : 2006);
        EXPECT_EQ(flags.second, done ? 2006 : 0);
    }
}

TEST_F(TweakPages, EngineHoldRaisesTheSkipCounterAndHoldsTheLockForItsLife) {
    auto m = makeModule("speaker_01", engine);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(engine.skipCounter(), 0);
    {
        // The inner block sets the hold's life: its end must both withdraw the skip request and
        // release the lock, with no call to do so.
        korTweakEngineHold hold(m.get());
        EXPECT_EQ(engine.skipCounter(), 1);
        EXPECT_TRUE(engine.isLockHeld());
    }
    EXPECT_EQ(engine.skipCounter(), 0);
    EXPECT_FALSE(engine.isLockHeld());
    // Reaching the end of the test is the check here: making and destroying a hold without a
    // module must work.
    korTweakEngineHold none(nullptr);  // no module: nothing to hold
}


// ---------------------------------------------------------------- filter

// The graphic equaliser's band page as its face opens it: the band gain is
// the panel's (fixed and marked), the rest edits the record and the live
// band at once.
TEST_F(TweakPages, FilterPageOfTheEqualiserMarksTheBandGainAndEditsTheLiveBand) {
    auto m = makeModule("fx_gr8", engine);
    ASSERT_NE(m, nullptr);
    // The test goes on to read the band the module runs, so the module is prepared before the page
    // gets hold of it.
    m->prepare();
    // The face's launcher: the page the registry made, bound by the module.
    korFacePageOpener opener = korRegisterFacePage(korFace::PageKind::Genfilter, {});
    // Put back at once, so the registry keeps its entry whatever the test does next.
    korRegisterFacePage(korFace::PageKind::Genfilter, opener);
    ASSERT_TRUE(opener) << "the filter page registers with the faces' launcher";
    korFacePageRequest q;
    q.parent = frame;
    q.caption = "Tweak";
    q.module = m.get();
    // Filled in by the bind function below, thus not before the opener runs; the steps check it
    // before use.
    korcFilterSettings* record = nullptr;
    // The module hands the same band over twice: to a recorder, which gives the test the record,
    // and then to the real page.
    q.bind = [&](Ux_korTweakPage* made) {
        korTweakPageRecorder plain;
        m->OnTweakGenfilter(&plain, 2);  // the record it hands
        record = static_cast<korcFilterSettings*>(plain.records.back());
        m->OnTweakGenfilter(made, 2);
    };
    korModalWatchdog watchdog;
    korInsideNextModal([&] {
        auto* p = korFindModalDialog<TweakModuleGenfilter>();
        ASSERT_NE(p, nullptr);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(p->GetTitle(), "Tweak");
        const wxColour red(150, 0, 0);
        // Goes through the page's five controls by number. Control 1 is the band gain, which the
        // panel's own knob sets; it alone carries the mark and cannot be moved here.
        for (int n = 0; n < 5; ++n) {
            const auto c = static_cast<korGenfilterControl>(n);
            SCOPED_TRACE(n);
            EXPECT_EQ(p->markerOf(c)->GetLabel(), n == 1 ? " *" : " ");
            // The colour is compared for the marked control only, as the others show a blank.
            if (n == 1) EXPECT_EQ(p->markerOf(c)->GetForegroundColour(), red);
        }
        EXPECT_EQ(p->footnote()->GetLabel(), "* Through controller");
        EXPECT_FALSE(sliderOf(*p, TweakModuleGenfilter::kBandGainId)->IsEnabled());
        EXPECT_TRUE(sliderOf(*p, TweakModuleGenfilter::kFrequencyId)->IsEnabled());
        EXPECT_TRUE(listOf(*p, TweakModuleGenfilter::kTypeId)->IsEnabled());
        checkShape(*p, false, "tweak_filter_marked.png");
        // The record must follow at once, before the page closes, because this page has nothing to
        // apply at the end.
        move(sliderOf(*p, TweakModuleGenfilter::kQId), 0.75f);
        EXPECT_EQ(record->Q, 0.75f);
        move(sliderOf(*p, TweakModuleGenfilter::kFrequencyId), 1234.0f);
        EXPECT_NEAR(record->frequency, 1234.0f, 0.5f);
        pressClosing(*p);
    });
    opener(q);
    EXPECT_FALSE(watchdog.fired);
    // What the band runs after the page: the module's band 3 answers as
    // designed by the page (its hand-over gives the same section again).
    struct Live : Ux_korGenfilterPage {
        void setStruct(void*) override {}
        // Keeps the float section, which is what a float module hands over. The other two
        // overrides are needed for the class to be complete and do nothing.
        void setGenfilter(korcFilterSettings*, korcGenfilter<float, 0>* l, int32_t, int32_t) override { live = l; }
        void setGenfilter(korcFilterSettings*, korcGenfilter<double, 1>*, int32_t, int32_t) override {}
        korcGenfilter<float, 0>* live = nullptr;
    } live;
    // The same index as the page was opened with, so it leads to the same running band.
    m->OnTweakGenfilter(&live, 2);
    ASSERT_NE(live.live, nullptr);
    // Read from the running section, not from the record: a page that stored the number without
    // redesigning the band would pass the earlier checks and fail here.
    EXPECT_EQ(live.live->Q, 0.75f);
    EXPECT_NEAR(live.live->frequency, 1234.0f, 0.5f);
    // Changing the live band may take the engine's lock, but nothing may still hold it after the
    // page.
    EXPECT_FALSE(engine.isLockHeld());
}

// A record of its own over two sections: what opening clamps, which kinds
// have no band gain, and a type pick reaching both sections.
TEST_F(TweakPages, FilterPageClampsOnOpeningAndFollowsTheKind) {
    // Frequency, gain and Q each start below their sliders' lower ends: 0 becomes 1, -40 becomes
    // -32 and 0.05 becomes 0.1. Kind 4 is the fourth entry of the list, the low pass.
    korcFilterSettings record{.frequency = 0.0f, .gain = -40.0f, .Q = 0.05f, .levelDb = 3.0f, .kind = 4};
    korcGenfilter<double, 1> sections[2];
    // A low rate chosen so that the slider's upper frequencies exceed what the sections can run;
    // the last check of this test depends on it.
    for (auto& s : sections) s.setSampleRate(32000.0);
    TweakModuleGenfilter page(frame, -1, "Bright cap");
    // Two sections share one record, as in a stage whose channels or halves use the same setting;
    // a movement must reach both.
    page.setStruct(&record, sections, 2, 0);
    EXPECT_EQ(record.frequency, 1.0f);
    EXPECT_EQ(record.gain, -32.0f);
    EXPECT_NEAR(record.Q, 0.1f, 1e-6f);
    // 600 is the frequency the sections had before the page. The record is repaired on opening,
    // the sound is not touched.
    EXPECT_EQ(sections[0].frequency, 600.0) << "the sections wait for a movement";
    // No control is marked as driven from elsewhere, so the footnote stays blank.
    EXPECT_EQ(page.footnote()->GetLabel(), " ");
    wxChoice* type = listOf(page, TweakModuleGenfilter::kTypeId);
    korSlider* gain = sliderOf(page, TweakModuleGenfilter::kBandGainId);
    EXPECT_EQ(type->GetSelection(), 3);
    EXPECT_FALSE(gain->IsEnabled()) << "a low pass has no gain";
    // Entries 0 and 5 use the band gain, 3 and 4 do not. The order alternates, so the slider has
    // to be switched both on and off.
    const struct {
        int entry;
        bool gainEnabled;
    } picks[] = {{5, true}, {4, false}, {0, true}, {3, false}};
    for (const auto& pick : picks) {
        // Setting the list does not send an event, so one is built with the entry and its sender,
        // as a user's pick would.
        type->SetSelection(pick.entry);
        wxCommandEvent e(wxEVT_CHOICE, TweakModuleGenfilter::kTypeId);
        e.SetInt(pick.entry);
        e.SetEventObject(type);
        type->ProcessWindowEvent(e);
        // The list counts from 0 and the kinds from 1: entry 5 is stored as kind 6, in the record
        // and in both sections.
        EXPECT_EQ(record.kind, pick.entry + 1);
        EXPECT_EQ(gain->IsEnabled(), pick.gainEnabled) << pick.entry;
        for (const auto& s : sections) EXPECT_EQ(s.kind, pick.entry + 1);
    }
    // The record keeps the 20000 Hz the user chose, while the sections run at 0.49 of their sample
    // rate, 32000 x 0.49 = 15680 Hz. The same record can then reach 20000 Hz at a higher rate.
    move(sliderOf(page, TweakModuleGenfilter::kFrequencyId), 20000.0f);
    EXPECT_EQ(record.frequency, 20000.0f);
    for (const auto& s : sections) EXPECT_NEAR(s.frequency, 15680.0, 1e-3);
}

// From the detail dialog of a real module that hands a filter component.
TEST_F(TweakPages, FilterPageOpensFromTheDetailDialog) {
    auto m = makeModule("power_02", engine);
    ASSERT_NE(m, nullptr);
    // Prepared first, so the component's live section is the one the module runs.
    m->prepare();
    korTweakComponentMap map;
    map.fillFor(m.get());
    const tweakComponent* filter = nullptr;
    for (const tweakComponent& c : map.m_components)
        if (c.kind == TWEAK_GENFILTER && !filter) filter = &c;
    // The first filter component is used; the steps and the checks below all refer to this one.
    ASSERT_NE(filter, nullptr);
    // The float type fits because makeModule creates float modules; the component itself carries
    // no precision for it.
    auto* live = static_cast<korcGenfilter<float, 0>*>(filter->pLive);
    korModalWatchdog watchdog;
    korInsideNextModal([&] {
        auto* page = korFindModalDialog<TweakModuleGenfilter>();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->GetTitle().utf8_string(), filter->pLabel);
        move(sliderOf(*page, TweakModuleGenfilter::kOverallGainId), -6.0f);
        checkShape(*page, true, "tweak_filter.png");
        page->Close();
    });
    EXPECT_TRUE(korOpenTweakPage(*filter, m.get(), frame));
    EXPECT_FALSE(watchdog.fired);
    EXPECT_EQ(static_cast<korcFilterSettings*>(filter->pStruct)->levelDb, -6.0f);
    // The record keeps decibels and the section the factor: exp(-6 / 8.656) = 0.499993.
    EXPECT_NEAR(live->level, 0.499993f, 1e-5f);
}


// ---------------------------------------------------------------- tone stack

// The overdrive pedal's tone stack from its detail dialog: an id the
// catalogue lacks opens with nothing chosen and "Done" stores 0; a circuit
// picked and the close box store that circuit's id, not its place.
TEST_F(TweakPages, TonestackPageFromTheDetailDialogStoresCircuitIds) {
    auto m = makeModule("ped_od2", engine);
    ASSERT_NE(m, nullptr);
    korTweakComponentMap map;
    // The map is filled once. Its component points at the module's record, which each row changes
    // before the page opens again.
    map.fillFor(m.get());
    const tweakComponent* stack = nullptr;
    for (const tweakComponent& c : map.m_components)
        if (c.kind == TWEAK_TONESTACK) stack = &c;
    ASSERT_NE(stack, nullptr);
    auto* record = static_cast<korcTonestackSettings*>(stack->pStruct);
    // Entry and id differ in these rows: id 9 is shown at entry 0, and picking entry 21 from there
    // stores id 22. Id 7 is shown at entry 3, and entry 10 happens to be id 10.
    const struct {
        int32_t before;
        int pick;  // -1: none
        bool done;
        int32_t after;
        int32_t shownEntry;
    } cases[] = {{21, -1, true, 0, -1}, {9, 21, false, 22, 0}, {0, -1, true, 0, 1}, {7, 10, true, 10, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        record->circuitId = c.before;
        korModalWatchdog watchdog;
        korInsideNextModal([&] {
            auto* page = korFindModalDialog<TweakModuleTonestack>();
            ASSERT_NE(page, nullptr);
            wxChoice* list = listOf(*page, TweakModuleTonestack::kListId);
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(list->GetCount(), 30u);
            EXPECT_EQ(list->GetSelection(), c.shownEntry);
            if (c.pick >= 0) {
                // The pick sends no event, so the page takes it from the list when it closes.
                list->SetSelection(c.pick);
                EXPECT_EQ(record->circuitId, c.before) << "nothing is written while choosing";
            }
            // The picture is taken with nothing chosen, the state a record with an unknown id
            // opens in.
            if (c.before == 21) checkShape(*page, true, "tweak_tonestack.png");
            if (c.done)
                pressClosing(*page);
            else
                page->Close();
        });
        EXPECT_TRUE(korOpenTweakPage(*stack, m.get(), frame));
        EXPECT_FALSE(watchdog.fired);
        // Both ways of closing store what the list shows. With no selection that is 0, so an
        // unknown id such as 21 is not kept, unlike the unknown type on the speaker page.
        EXPECT_EQ(record->circuitId, c.after);
    }
}

// The tone-stack tool's face opens the same page through the faces'
// launcher; its module hands the record.
TEST_F(TweakPages, TonestackPageOpensFromTheFaceLauncher) {
    auto m = makeModule("utl_tonestack", engine);
    ASSERT_NE(m, nullptr);
    korFacePageOpener opener = korRegisterFacePage(korFace::PageKind::Tonestack, {});
    // The opener was taken out only to see that there is one, and goes straight back.
    korRegisterFacePage(korFace::PageKind::Tonestack, opener);
    ASSERT_TRUE(opener);
    korFacePageRequest q;
    q.parent = frame;
    q.caption = "Tonestack";
    q.module = m.get();
    // The module binds its record to the page as soon as the opener has made it.
    q.bind = [&](Ux_korTweakPage* made) { m->OnTweakTonestack(made, 0); };
    // Fetched through a recorder in advance, so the test can look at the record after the page is
    // gone.
    korcTonestackSettings* record = recordOf<korcTonestackSettings>(*m, &Module::OnTweakTonestack);
    ASSERT_NE(record, nullptr);
    korModalWatchdog watchdog;
    korInsideNextModal([&] {
        auto* page = korFindModalDialog<TweakModuleTonestack>();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->GetTitle(), "Tonestack");
        // The last of the 30 entries. It must store 30 and not 29, since the ids leave out 21.
        listOf(*page, TweakModuleTonestack::kListId)->SetSelection(29);
        pressClosing(*page);
    });
    opener(q);
    EXPECT_FALSE(watchdog.fired);
    EXPECT_EQ(record->circuitId, 30);
}


// ---------------------------------------------------------------- power supply

// A component of `kind` in the detail map of the first of `names` that has one.
const tweakComponent* componentOf(const std::vector<const char*>& names, int32_t kind, korTestEngine& engine,
                                  std::unique_ptr<Module>& m, std::unique_ptr<korTweakComponentMap>& map) {
    // Modules are tried in the given order, and the first with a component of the kind wins. The
    // pointer returned leads into the map, and the component's own pointers lead into the module.
    // Both are handed back through the references, and the caller must keep them as long as it
    // uses the component.
    for (const char* name : names) {
        m = makeModule(name, engine);
        if (!m) continue;
        map = std::make_unique<korTweakComponentMap>();
        map->fillFor(m.get());
        for (const tweakComponent& c : map->m_components)
            if (c.kind == kind) return &c;
    }
    // Null means that none of the names has such a component; m and map are then not to be used.
    return nullptr;
}

// Picks an entry as a user does: the list is set first and the event sent afterwards, since
// setting it sends none and the page acts on the event. Both power-supply pages are driven through
// this one id.
void pickTemplate(wxDialog& page, int entry) {
    wxChoice* list = listOf(page, 10119);
    ASSERT_NE(list, nullptr);
    list->SetSelection(entry);
    wxCommandEvent e(wxEVT_CHOICE, 10119);
    e.SetInt(entry);
    e.SetEventObject(list);
    list->ProcessWindowEvent(e);
}

TEST_F(TweakPages, PowerSupplyPageRepairsAndClampsTemplatesIntoItsSliders) {
    std::unique_ptr<Module> m;
    std::unique_ptr<korTweakComponentMap> map;
    const tweakComponent* supply = componentOf({"power_01", "power_02"}, TWEAK_POWER_SUPPLY, engine, m, map);
    ASSERT_NE(supply, nullptr);
    // The module's own record; the page writes into it while it is open, so each step below can
    // look at the result right away.
    auto* r = static_cast<korcPowerSupplySettings*>(supply->pStruct);
    // A record with two things to repair on opening: a capacitor too small for the model, and an
    // influence that is not marked as set.
    r->supplyTemplate = 1;
    r->tapCapacitance = 0.5f;
    r->influenceSet = 0;
    korModalWatchdog watchdog;
    korInsideNextModal([&] {
        auto* page = korFindModalDialog<TweakModulePowerSupply>();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->GetTitle(), "Power supply");
        // Replaced by the default 15 and not raised to the nearest usable value.
        EXPECT_EQ(r->tapCapacitance, 15.0f);
        EXPECT_EQ(r->influence, 0.25f) << "a record from before the influence field";
        EXPECT_EQ(r->influenceSet, 2006);
        checkShape(*page, true, "tweak_power_supply.png");
        // Each read-out in its unit: the drain as the share a full draw
        // takes, the recharge as its time constant.
        EXPECT_EQ(readoutOf(*page, TweakModulePowerSupply::kDrainId), "2.50 %");
        // The record holds a speed per sample, the slider a time: 1 / (44.1 x 0.0002) = 113 ms,
        // with 44.1 samples to the millisecond.
        EXPECT_EQ(readoutOf(*page, TweakModulePowerSupply::kChargeId), "113 ms");
        EXPECT_EQ(readoutOf(*page, TweakModulePowerSupply::kTapId), "15.00 uF");
        // Showing percent and milliseconds must not write rounded numbers back: both fields still
        // hold exactly what they did.
        EXPECT_EQ(r->drain, 0.025f) << "opening leaves what lies in the range";
        EXPECT_EQ(r->chargeSpeed, 0.0002f);
        move(sliderOf(*page, TweakModulePowerSupply::kChargeId), 50.0f);
        // The conversion the other way: 1 / (44.1 x 50) = 0.0004535 per sample.
        EXPECT_NEAR(r->chargeSpeed, 1.0 / (44.1 * 50.0), 1e-9) << "50 ms";
        move(sliderOf(*page, TweakModulePowerSupply::kDrainId), 4.0f);
        // The slider's 4 is percent, and the record keeps the share 0.04.
        EXPECT_NEAR(r->drain, 0.04f, 1e-7f);
        // Template 0 fills the sliders with its own values. What the record gets is what the
        // sliders can hold, so a value below a slider's lower end is stored as that end.
        pickTemplate(*page, 0);
        EXPECT_EQ(r->supplyTemplate, 0);
        EXPECT_FLOAT_EQ(r->drain, 0.005f) << "the ideal supply's 0 held to the slider";
        EXPECT_FLOAT_EQ(r->chargeSpeed, 0.0008f);
        EXPECT_EQ(r->influence, 0.1f);
        // With the ideal supply the four values are fixed, so their sliders must not be movable.
        for (int id : {TweakModulePowerSupply::kDrainId, TweakModulePowerSupply::kChargeId,
                       TweakModulePowerSupply::kTapId, TweakModulePowerSupply::kInfluenceId})
            EXPECT_FALSE(sliderOf(*page, id)->IsEnabled()) << id;
        // Another template has to switch the sliders on again; the checks and the move after it
        // depend on that.
        pickTemplate(*page, 5);
        EXPECT_FLOAT_EQ(r->drain, 0.005f) << "0.001 is below the drain slider";
        EXPECT_TRUE(sliderOf(*page, TweakModulePowerSupply::kDrainId)->IsEnabled());
        // Changes a value after the template, so the close box has something that it could wrongly
        // discard.
        move(sliderOf(*page, TweakModulePowerSupply::kTapId), 22.0f);
        page->Close();
    });
    EXPECT_TRUE(korOpenTweakPage(*supply, m.get(), frame));
    EXPECT_FALSE(watchdog.fired);
    EXPECT_NEAR(r->tapCapacitance, 22.0f, 1e-4f) << "the close box keeps what was done";
}

TEST_F(TweakPages, PowerSupply35PageMarksTheLastSectionOfTheModule) {
    std::unique_ptr<Module> m;
    std::unique_ptr<korTweakComponentMap> map;
    const tweakComponent* supply =
        componentOf({"amp_m15", "amp_m16", "amp_m21"}, TWEAK_POWER_SUPPLY_35, engine, m, map);
    ASSERT_NE(supply, nullptr);
    auto* r = static_cast<korcPowerSupply35Settings*>(supply->pStruct);
    // 4 and 3 name a last section. 0 and 9 do not, and must neither mark one nor write outside the
    // eight coefficients.
    for (int32_t count : {4, 3, 0, 9}) {
        SCOPED_TRACE(count);
        r->sectionCount = count;
        // Both speeds lie above the slider's 10, but the page has a slider for section 1 and none
        // for section 5. Only what has a slider may be changed on opening.
        r->rechargeSpeed[1] = 20.0f;
        r->rechargeSpeed[5] = 20.0f;
        r->consumptionSpeed = 0.05f;
        korModalWatchdog watchdog;
        korInsideNextModal([&] {
            auto* page = korFindModalDialog<TweakModulePowerSupply35>();
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(listOf(*page, TweakModulePowerSupply35::kTemplateId)->GetSelection(), wxNOT_FOUND);
            EXPECT_EQ(r->rechargeSpeed[1], 10.0f) << "held to its slider";
            EXPECT_EQ(r->rechargeSpeed[5], 20.0f) << "no slider: left";
            EXPECT_FLOAT_EQ(r->consumptionSpeed, 0.1f);
            if (count == 4) checkShape(*page, false, "tweak_power_supply_35.png");  // taller than the frame
            // Template 1 gives 0.95 to the sections in common and 0.25 to the last one in use.
            pickTemplate(*page, 1);
            pressClosing(*page);
        });
        EXPECT_TRUE(korOpenTweakPage(*supply, m.get(), frame));
        EXPECT_FALSE(watchdog.fired);
        // The last section is count - 1: index 3 for a count of 4. For 0 and 9 it is -1 and 8,
        // which k does not reach, so all eight must hold 0.95.
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(r->coeff[k], k == count - 1 ? 0.25f : 0.95f) << "section " << k;
        EXPECT_EQ(r->sectionCount, count);
    }
    // The record still belongs to the module, so it is left with a count that names a section.
    r->sectionCount = 4;
}


// ---------------------------------------------------------------- transformer

TEST_F(TweakPages, TransformerPageTurnsAnOldMatchingIntoItsCoefficientAndNamesIt) {
    std::unique_ptr<Module> m;
    std::unique_ptr<korTweakComponentMap> map;
    const tweakComponent* tr = componentOf({"power_01", "power_02"}, TWEAK_TRANSFORMER, engine, m, map);
    ASSERT_NE(tr, nullptr);
    auto* r = static_cast<korcTransformerSettings*>(tr->pStruct);
    // Starts from known defaults; the next lines then put three fields outside their sliders.
    korcTransformerSettings::setDefaults(3, r);
    // Opening has to bring these into range: a leakage of 0 up to 0.0003, 2 Hz up to 5 Hz and
    // 40000 Hz down to 30000 Hz.
    r->fluxLeakage = 0.0f;
    r->primaryHighPass = 2.0f;
    r->secondaryLowPass = 40000.0f;
    korModalWatchdog watchdog;
    korInsideNextModal([&] {
        auto* page = korFindModalDialog<TweakModuleTransformer>();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->GetTitle(), "Audio transformer");
        korSlider* matching = sliderOf(*page, TweakModuleTransformer::kMatchingId);
        // The old integer is turned into the coefficient as the page opens, without a movement of
        // the slider.
        EXPECT_FLOAT_EQ(r->matchingCoefficient, 0.5f) << "the model uses the coefficient from now on";
        // The word is part of the slider's format, and the number is filled in when it is drawn.
        // The page must therefore replace the format whenever the value passes into another word's
        // range.
        EXPECT_EQ(matching->valuePrintf, "(Matched) %0.2f");
        EXPECT_FLOAT_EQ(r->fluxLeakage, 0.0003f);
        EXPECT_EQ(r->primaryHighPass, 5.0f);
        EXPECT_EQ(r->secondaryLowPass, 30000.0f);
        checkShape(*page, true, "tweak_transformer.png");
        EXPECT_EQ(readoutOf(*page, TweakModuleTransformer::kPrimaryId), "5.00 Hz");
        EXPECT_EQ(readoutOf(*page, TweakModuleTransformer::kSecondaryId), "30000 Hz");
        // 0.0003 as a share is 0.030 %.
        EXPECT_EQ(readoutOf(*page, TweakModuleTransformer::kLeakageId), "0.030 % per sample");
        EXPECT_EQ(readoutOf(*page, TweakModuleTransformer::kDirectId),
                  korFormatValue("%.1f %%", r->directContribution * 100.0, ""));
        // Checked again after the read-outs, since a trip through percent and back could have
        // shifted the small number.
        EXPECT_FLOAT_EQ(r->fluxLeakage, 0.0003f) << "shown in percent, stored as it was";
        // Run one after the other on the open page: the word must change downwards as well, and
        // the last value, 0.1, is the one expected after closing.
        const struct {
            float to;
            const char* text;
        } drags[] = {{0.9f, "(Transparent) %0.2f"}, {0.8f, "(Solid) %0.2f"}, {0.1f, "(Dropout) %0.2f"}};
        for (const auto& d : drags) {
            move(matching, d.to);
            EXPECT_EQ(matching->valuePrintf, d.text);
            EXPECT_FLOAT_EQ(r->matchingCoefficient, d.to);
        }
        pressClosing(*page);
    });
    EXPECT_TRUE(korOpenTweakPage(*tr, m.get(), frame));
    EXPECT_FALSE(watchdog.fired);
    EXPECT_FLOAT_EQ(r->matchingCoefficient, 0.1f);
}


// ---------------------------------------------------------------- feedback loop

TEST_F(TweakPages, FeedbackPageShowsTheMagnitudeAndTheSignAsInverted) {
    std::unique_ptr<Module> m;
    std::unique_ptr<korTweakComponentMap> map;
    const tweakComponent* nfb =
        componentOf({"power_m11", "power_m13", "power_m18", "amp_m15"}, TWEAK_NFB, engine, m, map);
    ASSERT_NE(nfb, nullptr);
    // The whole record is one number: its size is the amount of feedback and its sign the
    // inversion, which the page shows as two controls.
    auto* k = static_cast<float*>(nfb->pStruct);
    // In the fourth row 0.8 is moved to 3, then the box is clicked, and the two controls together
    // give -3. In the third row 14 is shown as 10, the slider's end, yet closing keeps 14 because
    // no control was used.
    const struct {
        float before;
        bool done;       // else the close box
        float shown;
        bool inverted;
        float moveTo;    // < 0: no move
        bool click;      // click the box
        float after;
    } cases[] = {
        {-2.5f, true, 2.5f, true, -1, false, -2.5f},
        {1.5f, false, 1.5f, false, -1, false, 1.5f},
        {14.0f, false, 10.0f, false, -1, false, 14.0f},  // nothing stored until the user acts
        {0.8f, false, 0.8f, false, 3.0f, true, -3.0f},
        {-0.0f, true, 0.0f, false, -1, false, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        *k = c.before;
        korModalWatchdog watchdog;
        korInsideNextModal([&] {
            auto* page = korFindModalDialog<TweakModuleNFB>();
            ASSERT_NE(page, nullptr);
            korSlider* s = sliderOf(*page, TweakModuleNFB::kCoefficientId);
            auto* box = wxDynamicCast(page->FindWindow(TweakModuleNFB::kInvertedId), wxCheckBox);
            ASSERT_NE(box, nullptr);
            EXPECT_NEAR(s->getValue(), c.shown, 1e-6f);
            EXPECT_EQ(box->GetValue(), c.inverted);
            // Important where the shown value differs from the stored one: setting up the controls
            // must not count as a change by the user.
            EXPECT_EQ(*k, c.before) << "opening writes nothing";
            if (c.before == -2.5f) checkShape(*page, true, "tweak_feedback.png");
            // A negative target stands for "do not move"; the slider itself shows sizes, which are
            // not negative.
            if (c.moveTo >= 0) move(s, c.moveTo);
            // The box is turned over before the event goes out, since the page reads its state
            // while handling the event.
            if (c.click) {
                box->SetValue(!box->GetValue());
                wxCommandEvent e(wxEVT_CHECKBOX, TweakModuleNFB::kInvertedId);
                e.SetEventObject(box);
                box->ProcessWindowEvent(e);
            }
            if (c.done)
                pressClosing(*page);
            else
                page->Close();
        });
        EXPECT_TRUE(korOpenTweakPage(*nfb, m.get(), frame));
        EXPECT_FALSE(watchdog.fired);
        // The stored -0 passes as equal to 0 here, and its box was expected to be unchecked: a
        // zero counts as not inverted.
        EXPECT_EQ(*k, c.after);
    }
}

// ---------------------------------------------------------------- signal input and output

// The RMS level in dB of a 1 kHz sine through the stage's input side.
double inputLevelDb(korcSignalIO<float, 0>& stage) {
    // The step in phase per sample comes from the stage's own rate, so the tone is 1 kHz at
    // whatever rate the stage was prepared for.
    const double rate = stage.sampleRate, w = 2.0 * M_PI * 1000.0 / rate;
    double sum = 0;
    // The first 4096 samples go unmeasured. In them the filters forget the tone or the setting
    // from the call before, so calls can follow each other on the same stage.
    const int n = 8192;
    for (int i = 0; i < n; ++i) {
        const float y = stage.tickInput(static_cast<float>(0.5 * std::sin(w * i)), 0);
        // Summed in double, as thousands of small squares would lose digits in a float.
        if (i >= n / 2) sum += static_cast<double>(y) * y;
    }
    // Mean square to decibels. The tests use differences of two results, so the tone's own level,
    // about -9 dB for an amplitude of 0.5, drops out.
    return 10.0 * std::log10(sum / (n / 2));
}

// Turns a check box over as a click does: the new state first, then the event, because SetValue
// sends none. The page has handled the change when this returns.
void click(wxWindow& page, int id) {
    auto* box = wxDynamicCast(page.FindWindow(id), wxCheckBox);
    ASSERT_NE(box, nullptr);
    box->SetValue(!box->GetValue());
    wxCommandEvent e(wxEVT_CHECKBOX, id);
    e.SetEventObject(box);
    box->ProcessWindowEvent(e);
}

// Chooses a list entry and sends the event that goes with it, for the list of the given id.
void pick(wxWindow& page, int id, int entry) {
    wxChoice* list = listOf(page, id);
    ASSERT_NE(list, nullptr);
    list->SetSelection(entry);
    wxCommandEvent e(wxEVT_CHOICE, id);
    e.SetInt(entry);
    e.SetEventObject(list);
    list->ProcessWindowEvent(e);
}

TEST_F(TweakPages, SignalPageEditsTheRecordAndTheStageHearsEveryChangeUnderTheEngineLock) {
    using Ids = TweakModuleSignalIO;
    std::unique_ptr<Module> m;
    std::unique_ptr<korTweakComponentMap> map;
    const tweakComponent* io = componentOf({"power_m11", "power_m13", "amp_m11"}, TWEAK_SIGNAL_IO, engine, m, map);
    ASSERT_NE(io, nullptr);
    auto* r = static_cast<korcSignalIOSettings*>(io->pStruct);
    // Two casts, since the component's pointer was stored as one to the base class. A void pointer
    // has to go back to that type first; a direct cast to the stage could give a wrong address.
    auto* stage = static_cast<korcSignalIO<float, 0>*>(static_cast<Ux_korcSignalIO*>(io->pLive));
    ASSERT_NE(stage, nullptr);
    // Known settings first, so the values set below are the only unusual ones.
    korcSignalIO<float, 0>::getDefaultSettings(*r);
    // A reference into the module's record, so it follows what the page writes.
    korcFilterSettings& first = r->bands[0].filter;
    // An equaliser band right at the test tone's 1 kHz, so its full 12 dB shows up in the measured
    // level. It is not switched on yet.
    first = {.frequency = 1000, .gain = 12, .Q = 0.7f, .levelDb = 0, .kind = 1};
    // Two of the other bands get values the page has to repair when it opens: a gain that is no
    // number, and a frequency above the slider's range.
    r->bands[1].filter.gain = std::numeric_limits<float>::quiet_NaN();
    r->bands[2].filter.frequency = 25000;
    r->bands[3].filter.kind = 9;  // past the list, with a gain
    r->enabled[3] = KOR_TRUE;
    // The stage is designed before the page opens, so the measurement after this line is the state
    // without the first band.
    stage->prepare(48000.0f, r);
    // The reference for the measurements below: each subtracts it, which leaves the change made on
    // the page.
    const double flat = inputLevelDb(*stage);
    korModalWatchdog watchdog;
    korInsideNextModal([&] {
        auto* page = korFindModalDialog<TweakModuleSignalIO>();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->GetTitle(), "Input & Output shaping");
        EXPECT_EQ(r->bands[1].filter.gain, 0.5f) << "not a number opens as 0.5 and stays";
        EXPECT_EQ(r->bands[2].filter.frequency, 20000.0f) << "held to the slider's range";
        auto enabled = [&](int id) { return page->FindWindow(id)->IsEnabled(); };
        // A band that is switched off leaves just its check box usable; its four settings are
        // greyed.
        for (int b = 0; b < 3; ++b) {
            SCOPED_TRACE(b);
            EXPECT_FALSE(wxDynamicCast(page->FindWindow(Ids::kBandIds[b].enable), wxCheckBox)->GetValue());
            EXPECT_TRUE(enabled(Ids::kBandIds[b].enable));
            for (int id : {Ids::kBandIds[b].type, Ids::kBandIds[b].gain, Ids::kBandIds[b].frequency,
                           Ids::kBandIds[b].q})
                EXPECT_FALSE(enabled(id));
        }
        EXPECT_TRUE(enabled(Ids::kLevelId));
        // Kind 9 has no entry, so nothing is selected. This matters again further down, when
        // another band is changed.
        EXPECT_EQ(listOf(*page, Ids::kBandIds[3].type)->GetSelection(), wxNOT_FOUND);
        EXPECT_TRUE(enabled(Ids::kBandIds[3].gain)) << "a kind past the list keeps its gain";
        checkShape(*page, false, "tweak_signal_io.png");

        click(*page, Ids::kBandIds[0].enable);
        EXPECT_EQ(r->enabled[0], KOR_TRUE);
        EXPECT_TRUE(enabled(Ids::kBandIds[0].gain));
        // 12 dB at the centre of the band. The audio comes from the running stage, so this checks
        // the redesign and not the record.
        EXPECT_NEAR(inputLevelDb(*stage) - flat, 12.0, 0.1) << "the band is heard at once";

        // A slider move waits for the audio thread's block, then is heard.
        std::atomic<bool> held{false}, released{false};
        // Plays the audio thread: it takes the engine's lock and keeps it for a while, as
        // processing a block would.
        std::thread audio([&] {
            engine.getLock()->Enter();
            // Set after the lock is taken, and the loop below waits for it; otherwise the slider
            // could move before the lock is held and the test would prove nothing.
            held = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            // Set before the lock is given up. If the page waits for the lock, this is therefore
            // true by the time move returns; set afterwards, it could still be false by chance.
            released = true;
            engine.getLock()->Leave();
        });
        while (!held) std::this_thread::yield();
        move(sliderOf(*page, Ids::kBandIds[0].gain), -6.0f);
        EXPECT_TRUE(released.load()) << "the stage was redesigned while the audio thread held the engine";
        // The thread refers to locals of this step and must have finished before they go.
        audio.join();
        EXPECT_EQ(first.gain, -6.0f);
        EXPECT_NEAR(inputLevelDb(*stage) - flat, -6.0, 0.1);

        // Entry 3 is stored as kind 4, which has no band gain, so the gain slider is greyed.
        pick(*page, Ids::kBandIds[0].type, 3);  // "Low pass"
        EXPECT_EQ(first.kind, 4);
        EXPECT_FALSE(enabled(Ids::kBandIds[0].gain));
        // The pick was made in band 0, yet band 3 changed as well: one change makes the page store
        // all of its controls, and a list without a selection is stored as 0.
        EXPECT_EQ(r->bands[3].filter.kind, 0) << "a list without a selection stores a flat section";
        EXPECT_FALSE(enabled(Ids::kBandIds[3].gain));
        // At its corner frequency a low pass has the gain Q: 20 x log10(0.7) is about -3.1 dB, and
        // the band gain of -6 no longer counts.
        EXPECT_NEAR(inputLevelDb(*stage) - flat, -3.0, 0.2) << "a low pass at 1 kHz";
        // Going back to a kind with a band gain has to make the slider usable again.
        pick(*page, Ids::kBandIds[0].type, 0);  // "Eq"
        EXPECT_TRUE(enabled(Ids::kBandIds[0].gain));

        move(sliderOf(*page, Ids::kLevelId), 1.0f);
        // Record and running stage are checked apart, as the page has to write both.
        EXPECT_FLOAT_EQ(r->level, 1.0f);
        EXPECT_FLOAT_EQ(stage->level, 1.0f);
        // Switching the band off again must be stored too, not just switching it on.
        click(*page, Ids::kBandIds[0].enable);
        EXPECT_EQ(r->enabled[0], 0);
        page->Close();
    });
    EXPECT_TRUE(korOpenTweakPage(*io, m.get(), frame));
    EXPECT_FALSE(watchdog.fired);
    EXPECT_FLOAT_EQ(r->level, 1.0f) << "closing keeps every change";
    EXPECT_EQ(first.gain, -6.0f);
}

// ---------------------------------------------------------------- cycles

// Every page kind over real records, each opened by one call that closes it
// with the given step inside its modal loop; the second of each pair says
// whether the page's own closing button or its close box ends it in the
// cycles below.
struct korPageSet {
    // Gives every page something real to work on. The first three use the speaker module's
    // records, the filter page the equaliser's band, and the rest records held here.
    korPageSet(korTestEngine& engine, wxWindow* frame)
        : m(makeModule("speaker_01", engine)), eq(makeModule("fx_gr8", engine)) {
        korcSignalIO<float, 0>::getDefaultSettings(signal);
        using Close = std::function<void(korTweakPage&)>;
        // The steps run later, inside the modal loop, when the arguments of this call are gone; so
        // close is copied. The page may be referred to, as it lives until korRunTweakPage returns.
        auto run = [](auto& page, const Close& close) { korInsideNextModal([&page, close] { close(page); }); };
        // The functions keep this object's address, so a page set must stay where it was made,
        // neither copied nor moved, for as long as they are called.
        openers = {
            {[=, this](const Close& c) { return korRunTweakPage<TweakModuleCabinetBox>(frame, 10014, "Cabinet dimensions", [&](auto& p) {
                  // The record is handed over first and the closing step arranged after it, both
                  // before the page is shown.
                  m->OnTweakCabinetBox(&p, 0);
                  run(p, c);
              }); }, false},
            {[=, this](const Close& c) { return korRunTweakPage<TweakModuleSpeakers>(frame, 10014, "Speakers", [&](auto& p) {
                  m->OnTweakSpeakers(&p, 0);
                  run(p, c);
              }); }, true},
            {[=, this](const Close& c) { return korRunTweakPage<TweakModuleMiking>(frame, 10014, "Microphone", [&](auto& p) {
                  m->OnTweakMiking(&p, 0);
                  run(p, c);
              }); }, false},
            {[=, this](const Close& c) { return korRunTweakPage<TweakModuleDB>(frame, -1, "Level", [&](auto& p) {
                  // The page writes to these members while it is open; the typed null says that
                  // there is no inverse gain.
                  p.setStruct(&level, &gain, static_cast<float*>(nullptr), 1);
                  run(p, c);
              }); }, true},
            {[=, this](const Close& c) { return korRunTweakPage<TweakModuleFloat32>(frame, -1, "Value", [&](auto& p) {
                  p.setStruct(&value, nullptr, 50, 500, 5);
                  run(p, c);
              }); }, false},
            {[=, this](const Close& c) { return korRunTweakPage<TweakModuleTonestack>(frame, -1, "Tonestack", [&](auto& p) {
                  p.setStruct(&stack);
                  run(p, c);
              }); }, false},
            {[=, this](const Close& c) { return korRunTweakPage<TweakModulePowerSupply>(frame, -1, "Power supply", [&](auto& p) {
                  p.setStruct(&supply);
                  run(p, c);
              }); }, true},
            {[=, this](const Close& c) { return korRunTweakPage<TweakModulePowerSupply35>(frame, -1, "Power supply", [&](auto& p) {
                  p.setStruct(&supply35);
                  run(p, c);
              }); }, false},
            {[=, this](const Close& c) { return korRunTweakPage<TweakModuleTransformer>(frame, -1, "Audio transformer", [&](auto& p) {
                  p.setStruct(&transformer);
                  run(p, c);
              }); }, false},
            {[=, this](const Close& c) { return korRunTweakPage<TweakModuleNFB>(frame, -1, "Feedback loop (NFB)", [&](auto& p) {
                  p.setStruct(&feedback, m.get());
                  run(p, c);
              }); }, true},
            {[=, this](const Close& c) { return korRunTweakPage<TweakModuleSignalIO>(frame, -1, "Input & Output shaping", [&](auto& p) {
                  p.setStruct(&signal, &signalStage);
                  run(p, c);
              }); }, true},
            {[=, this](const Close& c) { return korRunTweakPage<TweakModuleGenfilter>(frame, -1, "Filter", [&](auto& p) {
                  // The page is told its module before the hand-over, which gives it the record
                  // and the live band.
                  p.setModule(eq.get());
                  eq->OnTweakGenfilter(&p, 1);
                  run(p, c);
              }); }, true},
        };
    }
    // The openers below refer to both modules. They are declared later and so are destroyed before
    // the modules.
    std::unique_ptr<Module> m, eq;
    // Values inside the pages' ranges, so opening has nothing to repair.
    float level = 0, gain = 1, value = 120;
    // Records that belong to this object and not to a module. The pages edit them in place, so a
    // later cycle starts from what the one before has left.
    korcTonestackSettings stack;
    korcPowerSupplySettings supply;
    korcPowerSupply35Settings supply35;
    korcTransformerSettings transformer;
    float feedback = -1.0f;
    korcSignalIOSettings signal;
    korcSignalIO<float, 0> signalStage;
    // A function that opens the page and returns its modal code, paired with true for the closing
    // button and false for the close box.
    std::vector<std::pair<std::function<int(const std::function<void(korTweakPage&)>&)>, bool>> openers;
};

TEST_F(TweakPages, TwentyOpenAndCloseCyclesOfEachPageLeaveNoWindow) {
    // Made before the windows are counted, so that whatever it needs is part of the starting
    // count.
    korPageSet pages(engine, frame);
    ASSERT_NE(pages.m, nullptr);
    ASSERT_NE(pages.eq, nullptr);
    // Windows are counted in two ways: those the toolkit knows and those the X server has. A
    // window the toolkit has forgotten could still exist on the server.
    const int xStart = korCountXWindows();
    const int start = korCountWindows();
    // One limit for the whole run of 12 pages with 20 cycles each, hence much longer than for a
    // single page.
    korModalWatchdog watchdog(60000);
    for (size_t k = 0; k < pages.openers.size(); ++k)
        for (int i = 0; i < 20; ++i) {
            const bool byButton = pages.openers[k].second;
            // The steps get a copy of the flag, as they run inside the modal loop.
            pages.openers[k].first([byButton](korTweakPage& p) {
                if (byButton)
                    pressClosing(p);
                else
                    p.Close();
            });
            // A closed window may be destroyed only when the program is idle, so the count would
            // be too high without this.
            korGuiRunUntilIdle(50);
            // Stops at the first window left over, so the message names the page and the cycle and
            // not the sum of later ones.
            ASSERT_EQ(korCountWindows(), start) << "page " << k << " cycle " << i;
        }
    EXPECT_FALSE(watchdog.fired);
    korGuiRunUntilIdle();
    // Compared once at the end, after a last wait, since the server learns of destroyed windows
    // with a delay.
    EXPECT_EQ(korCountXWindows(), xStart);
}

// Every page closes by its own closing button and by Escape, which closes
// it as the close box does (the code of a cancel).
TEST_F(TweakPages, EveryPageClosesByItsOwnButtonAndByEscape) {
    korPageSet pages(engine, frame);
    ASSERT_NE(pages.m, nullptr);
    // Takes both ways for each page, whatever its pair says about the cycles above.
    for (size_t k = 0; k < pages.openers.size(); ++k)
        for (const bool escape : {false, true}) {
            SCOPED_TRACE(std::to_string(k) + (escape ? " Escape" : " own button"));
            // A new watchdog for each opening, so a page that does not close is reported under its
            // own number and the others still get their time.
            korModalWatchdog watchdog(5000);
            const int code = pages.openers[k].first([&](korTweakPage& p) {
                if (escape)
                    korPressEscape(&p);
                else
                    pressClosing(p);
            });
            EXPECT_FALSE(watchdog.fired) << "still open";
            // The code is compared for Escape alone, because the closing buttons do not agree on
            // one: the level page ends with 1, the cabinet page with 0.
            if (escape) {
                EXPECT_EQ(code, wxID_CANCEL);
            }
            // Lets the closed page go before the next one opens, so the lookup of keys and buttons
            // does not meet an old window.
            korGuiRunUntilIdle(50);
        }
}

// The transfer curve's window closes by its Close button and by Escape.
TEST_F(TweakPages, TheCurveWindowClosesByItsButtonAndByEscape) {
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Close");
        // A new window for each way of closing, so the second round does not depend on how the
        // first one ended.
        korAutoGraph graph(frame, wxID_ANY, "Tube transfer function");
        // Reports two things: whether a button was found and clicked, and whether the modal loop
        // ended. A window that closes by Escape but has no button of its own can thus be told
        // apart from one that hangs.
        const korModalEnding end = korEndModalBy(graph, escape, wxID_CANCEL);
        EXPECT_TRUE(end.clicked) << "a Close button of its own";
        EXPECT_TRUE(end.ended) << "still open";
    }
}

}  // namespace

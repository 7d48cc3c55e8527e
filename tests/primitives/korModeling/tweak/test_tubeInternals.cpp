// The valve internal-properties dialog on a real display over the generated
// skin, on the valve records a real amp hands its detail dialog: what
// binding a record does to it (ranges, repairs and their log lines, the
// capacitance only shown), what each pointer drag writes (its own field
// and nothing else), the record shown again, Done and the close box, moves
// before a record is bound, and the edited record heard through a valve
// stage set up from it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/stattext.h>

#include "kit/korCapture.h"
#include "kit/korGuiStandIns.h"
#include "kit/korTestEngine.h"
#include "primitives/korAudioPlugin/core/korcModuleCore.h"
#include "primitives/korAudioPlugin/engine/korModuleRegistry.h"
#include "primitives/korModeling/korcTube3.h"
#include "primitives/korModeling/tweak/Tubeinternalproperties.h"
#include "primitives/sessionlog/korPaths.h"
#include "standalone/gui/korGuiTest.h"
#include "tests/guikit/korGuiKit.h"
#include "tests/primitives/korAudioPlugin/gui/korDialogTestSupport.h"
#include "tests/primitives/korModeling/tweak/korPageLegibility.h"

namespace {

using Module = korcModuleCore<float, 0>;
using Dialog = Tubeinternalproperties;
using Field = float korcTubeSettings::*;

// The record holds the capacitance in farads and the slider shows picofarads. The tests scale by
// this same float constant, so a written field can be compared exactly with the slider's value
// times kPf.
constexpr float kPf = 1e-12f;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// Below the smallest normal float (about 1.18e-38) but not zero, so it exercises the denormal
// repair rather than the plain clamp that a zero gets.
constexpr float kDenormal = 1e-40f;

// Finds the catalogue entry by exact name, builds its float variant on the given engine and puts
// it on its reset preset. An unknown name gives null, which callers must check. The engine is
// passed by address, so keep it alive as long as the module.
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

// A pointer to member cannot be handed to the offsetof macro, so the byte offset is measured as
// the distance between the field and the start of a static probe record.
size_t offsetOf(Field f) {
    static const korcTubeSettings probe{};
    return static_cast<size_t>(reinterpret_cast<const char*>(&(probe.*f)) - reinterpret_cast<const char*>(&probe));
}

// Every byte of the record but the four of `except` (none: SIZE_MAX) is as before.
void expectOtherBytesKept(const korcTubeSettings& before, const korcTubeSettings& after, size_t except) {
    const auto* a = reinterpret_cast<const uint8_t*>(&before);
    const auto* b = reinterpret_cast<const uint8_t*>(&after);
    // Dividing by 4 compares whole float slots: with `except` at 8, bytes 8 to 11 are skipped.
    // SIZE_MAX / 4 is larger than any slot number of the record, so nothing is skipped then.
    for (size_t i = 0; i < sizeof(korcTubeSettings); ++i)
        if (i / 4 != except / 4) EXPECT_EQ(a[i], b[i]) << "byte " << i;
}

// Compares representations, because a NaN never equals itself under ==. The binding test needs
// this to see that a stored NaN was left as it was.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Gives null when the dialog has no window of that id or the window is not a korSlider.
korSlider* sliderOf(wxWindow& d, int id) { return wxDynamicCast(d.FindWindow(id), korSlider); }

// The pixel of the handle's centre at position t (0..1) of the travel.
int pixelAt(korSlider* s, float travel) { return s->track().pixelOf(travel); }
int handleY(korSlider* s) { return s->trackY + s->handleHeight / 2; }

// A drag by the pointer: press on the handle, move to `travel`, release.
void drag(korSlider* s, float travel, bool ctrl = false) {
    // Pending events run first, so that the handle's position is read after any layout or repaint
    // they cause.
    korGuiRunUntilIdle();
    // The press has to land on the handle where it stands now: the normalised value goes through
    // the slider's taper to a travel position, and from there to a pixel.
    const int from = s->track().pixelOf(korSliderTaper(s->getNormalisedValue(), s->logFactor));
    const int to = pixelAt(s, travel);
    korSendMouse(s, wxEVT_LEFT_DOWN, from, handleY(s), true, ctrl);
    // The move comes in two steps, half way and then the target, so the handler sees intermediate
    // values too. Only the last one should remain in the record.
    korSendMouse(s, wxEVT_MOTION, (from + to) / 2, handleY(s), true, ctrl);
    korSendMouse(s, wxEVT_MOTION, to, handleY(s), true, ctrl);
    korSendMouse(s, wxEVT_LEFT_UP, to, handleY(s), false, ctrl);
}

// Sends the button event synchronously, without the pointer. The assertion returns from this
// helper alone, so with no button the caller goes on and the dialog's loop is left running.
void pressDone(wxDialog& d) {
    auto* b = wxDynamicCast(d.FindWindow(Dialog::kDoneButtonId), wxButton);
    ASSERT_NE(b, nullptr);
    wxCommandEvent e(wxEVT_BUTTON, Dialog::kDoneButtonId);
    e.SetEventObject(b);
    b->ProcessWindowEvent(e);
}

// Delivers the close event straight to the dialog's handler, which makes the close box testable
// without a window manager's frame around the dialog.
void pressCloseBox(wxDialog& d) {
    wxCloseEvent close(wxEVT_CLOSE_WINDOW, d.GetId());
    close.SetEventObject(&d);
    d.GetEventHandler()->ProcessEvent(close);
}

// One slider of the dialog with the field it edits. The limits are in the slider's unit, which for
// the capacitance is picofarads and not the farads of the field.
struct Constant {
    int id;
    Field field;
    float min, max;
    float taper;  // log factor k of the travel
};
const Constant kConstants[] = {
    {Dialog::kMuId, &korcTubeSettings::mu, 2.0f, 150.0f, 1.0f},
    {Dialog::kExId, &korcTubeSettings::ex, 1.0f, 3.0f, 3.0f},
    {Dialog::kKg1Id, &korcTubeSettings::kg1, 500.0f, 3000.0f, 3.0f},
    {Dialog::kKpId, &korcTubeSettings::kp, 20.0f, 3000.0f, 5.0f},
    {Dialog::kKvbId, &korcTubeSettings::kvb, 10.0f, 2000.0f, 3.0f},
};
// Kept out of kConstants because the loops over that table compare slider and field directly,
// without a unit conversion, and expect binding to clamp the field.
const Constant kCapacitance{Dialog::kCapacitanceId, &korcTubeSettings::gridPlateCapacitance, 0.1f, 10.0f, 4.0f};

// The value at position x of the travel: finer steps toward the low end.
float valueAt(const Constant& c, float x) {
    // Position 0 gives min and 1 gives max. For the capacitance at 0.5: expm1(2) / expm1(4) is
    // 6.389 / 53.598 = 0.119, so 0.1 + 9.9 * 0.119 is about 1.28 pF. The taper must not be 0,
    // which would divide by zero.
    return c.min + (c.max - c.min) * std::expm1(c.taper * x) / std::expm1(c.taper);
}

class TubeInternals : public korGuiAppFixture {
protected:
    void SetUp() override {
        korGuiAppFixture::SetUp();
        // Remembered before the first assertion, since TearDown runs even when SetUp fails and
        // would otherwise restore an empty folder name.
        m_previousInstall = korInstallFolder();
        const char* install = std::getenv("KESTRUNE_INSTALL_DIR");
        ASSERT_NE(install, nullptr) << "run by ctest, which names the installation folder";
        korSetInstallFolder(install);
        amp = makeModule("amp_m14", engine);
        ASSERT_NE(amp, nullptr);
        korTweakRecorder board;
        ASSERT_EQ(amp->OnCreateTweakComponents(&board), 1);
        // The first two-table triode stage the amp hands its detail dialog.
        for (const auto& e : board.ofKind("tube")) {
            // The recorder hands out the address of the amp's own storage, not a copy. Edits
            // through `record` therefore change the amp, and the pointer is valid only while the
            // amp lives.
            auto* r = static_cast<korcTubeSettings*>(e.pStruct);
            if (r->generation < 35 && r->configuration == 0) {
                record = r;
                break;
            }
        }
        ASSERT_NE(record, nullptr);
        // The tests rely on this: if a factory value lay outside its range, binding would clamp
        // it, and the checks that the other fields and sliders keep the factory values would fail.
        for (const Constant& c : kConstants) {
            ASSERT_GE(record->*c.field, c.min) << "the amp's own record lies inside the ranges";
            ASSERT_LE(record->*c.field, c.max);
        }
        ASSERT_GT(record->gridPlateCapacitance, 0.1f * kPf);
        ASSERT_LT(record->gridPlateCapacitance, 10.0f * kPf);
        // The reference copy, taken before any dialog has touched the record. The tests start from
        // it again by assigning it back to *record.
        factory = *record;
    }
    void TearDown() override {
        // The amp goes first, while the install folder and the GUI are still in place. From here
        // on `record` dangles.
        amp.reset();
        korSetInstallFolder(m_previousInstall);
        korGuiAppFixture::TearDown();
    }
    // Runs the dialog modally; steps run inside its loop and must end it.
    int runModal(Dialog& d, const std::function<void(Dialog&)>& steps) {
        korModalWatchdog watchdog;
        // The steps have to be queued before ShowModal, which does not return until the loop ends.
        // If an assertion in them returns early, nothing presses Done, and the watchdog reports
        // the dialog that stayed open.
        korInsideNextModal([&] { steps(d); });
        const int code = d.ShowModal();
        EXPECT_FALSE(watchdog.fired) << "the dialog did not end its modal loop";
        return code;
    }

    std::string m_previousInstall;
    korFakeInput input;
    korTestEngine engine;
    std::unique_ptr<Module> amp;
    korcTubeSettings* record = nullptr;  // inside the amp's property block
    korcTubeSettings factory;
};

// ------------------------------------------------------------- binding

TEST_F(TubeInternals, BindingClampsTheConstantsRepairsWithOneLineAndOnlyShowsTheCapacitance) {
    // A constant is written back: 330 in kg1 becomes 500, and a NaN or infinity goes to the low
    // end of the range, not the high one. The capacitance field keeps its stored bits even when
    // the slider has to show a limit: 20 pF shows as 10, and so do NaN and infinity.
    const struct {
        const char* what;
        Field field;
        float stored;
        float slider;      // the slider's value after setStruct
        float after;       // the field after setStruct
        const char* line;  // the one log line, or null
    } cases[] = {
        {"the amp's own", &korcTubeSettings::mu, factory.mu, factory.mu, factory.mu, nullptr},
        {"kg1 below", &korcTubeSettings::kg1, 330.0f, 500.0f, 500.0f, nullptr},
        {"mu above", &korcTubeSettings::mu, 200.0f, 150.0f, 150.0f, nullptr},
        {"ex zero", &korcTubeSettings::ex, 0.0f, 1.0f, 1.0f, nullptr},
        {"kp denormal", &korcTubeSettings::kp, kDenormal, 20.0f, 20.0f, "Number was denormal"},
        {"kvb infinite", &korcTubeSettings::kvb, kInf, 10.0f, 10.0f, "Number was not finite"},
        {"mu NaN", &korcTubeSettings::mu, kNaN, 2.0f, 2.0f, "Number was NAN"},
        {"kg1 NaN", &korcTubeSettings::kg1, kNaN, 500.0f, 500.0f, "Number was NAN"},
        {"2.4 pF", &korcTubeSettings::gridPlateCapacitance, 2.4e-12f, 2.4e-12f / kPf, 2.4e-12f, nullptr},
        {"20 pF", &korcTubeSettings::gridPlateCapacitance, 2e-11f, 10.0f, 2e-11f, nullptr},
        {"infinite pF", &korcTubeSettings::gridPlateCapacitance, kInf, 10.0f, kInf, "Number was not finite"},
        {"NaN pF", &korcTubeSettings::gridPlateCapacitance, kNaN, 10.0f, kNaN, "Number was NAN"},
        {"denormal pF", &korcTubeSettings::gridPlateCapacitance, kDenormal, 0.1f, kDenormal, "Number was denormal"},
    };
    const int capacitanceAt = static_cast<int>(offsetOf(&korcTubeSettings::gridPlateCapacitance));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        *record = factory;
        record->*c.field = c.stored;
        // Taken after the bad value is stored, so any difference found later comes from the
        // binding alone.
        const korcTubeSettings before = *record;
        korLogCapture log;
        Dialog d(frame);
        d.setStruct(record);
        EXPECT_EQ(d.record(), record);
        // The total is checked as well as the text, so a second line with other wording would also
        // fail the case.
        EXPECT_EQ(log.count(KOR_LOG_BUG), c.line ? 1 : 0);
        if (c.line) EXPECT_EQ(log.count(KOR_LOG_BUG, c.line), 1);
        const bool capacitance = offsetOf(c.field) == static_cast<size_t>(capacitanceAt);
        // The inner lambda looks up the slider id that belongs to the field under test.
        korSlider* s = sliderOf(d, capacitance ? Dialog::kCapacitanceId
                                               : [&] {
                                                     for (const Constant& k : kConstants)
                                                         if (k.field == c.field) return k.id;
                                                     return -1;
                                                 }());
        ASSERT_NE(s, nullptr);
        // Compared with a tolerance of a few units in the last place, because the conversion from
        // farads to picofarads may round differently in the dialog and in the table.
        EXPECT_FLOAT_EQ(s->getValue(), c.slider);
        EXPECT_TRUE(sameBits(record->*c.field, c.after) || record->*c.field == c.after) << record->*c.field;
        expectOtherBytesKept(before, *record, offsetOf(c.field));
        if (c.stored == 2.4e-12f)
            EXPECT_EQ(korFormatValue(s->valuePrintf.utf8_string(), s->shownValue(), ""), "2.40 pFarad");
        // The other sliders show the amp's own values.
        for (const Constant& k : kConstants)
            if (k.field != c.field) EXPECT_EQ(sliderOf(d, k.id)->getValue(), factory.*k.field);
    }
}

// ------------------------------------------------------------- the pointer

TEST_F(TubeInternals, EachDragWritesItsOwnFieldAndTheRecordShowsAgain) {
    struct Row {
        Constant slider;
        float travel;
        bool ctrl;
        int id;
        Field field;
    };
    // At 0.8 of the travel mu should read about 107.6, and the check below allows 2% of the range,
    // here 2.96 either way, for pixel rounding.
    std::vector<Row> rows;
    for (const Constant& k : kConstants) rows.push_back({k, 0.8f, false, k.id, k.field});
    rows.push_back({kCapacitance, 0.5f, false, kCapacitance.id, kCapacitance.field});  // about 1.28 pF
    // On the taper 0.63 is about 2.21 pF, clearly not a whole number, so a whole result shows that
    // Ctrl took effect.
    rows.push_back({kCapacitance, 0.63f, true, kCapacitance.id, kCapacitance.field});
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "slider " << r.id << (r.ctrl ? " with Ctrl" : ""));
        *record = factory;
        korLogCapture log;
        Dialog d(frame);
        d.setStruct(record);
        // The state after binding, so that the comparison below sees only what the drag wrote.
        const korcTubeSettings bound = *record;
        float moved = 0.0f;
        const int code = runModal(d, [&](Dialog& dialog) {
            korSlider* s = sliderOf(dialog, r.id);
            ASSERT_NE(s, nullptr);
            EXPECT_GT(s->handleWidth, 0) << "the skin's horizontal handle";
            const float was = record->*r.field;
            // Ctrl is set in the faked key state as well as in the mouse events. It has to stay
            // set until the slider has been read, and is cleared before anything else runs.
            input.bCtrl = r.ctrl;
            drag(s, r.travel, r.ctrl);
            moved = s->getValue();  // as the handler read it, Ctrl still held
            input.bCtrl = false;
            if (r.ctrl) {
                // Whole picofarads only.
                EXPECT_EQ(moved, std::floor(moved));
                EXPECT_GE(moved, 1.0f);
                EXPECT_LE(moved, 10.0f);
            } else {
                // Where the taper puts the handle, to a pixel or so of the travel.
                EXPECT_NEAR(moved, valueAt(r.slider, r.travel), 0.02f * (r.slider.max - r.slider.min));
            }
            if (r.id == Dialog::kCapacitanceId)
                EXPECT_EQ(record->*r.field, moved * kPf) << "the float 1e-12 on the way out";
            else
                EXPECT_EQ(record->*r.field, moved) << "written at the drag itself";
            // Without this, a drag that did nothing could pass the equality checks above, since
            // slider and field already agreed after binding.
            EXPECT_NE(record->*r.field, was) << "the drag moved the value";
            expectOtherBytesKept(bound, *record, offsetOf(r.field));
            if (r.id == Dialog::kMuId) {
                dialog.Update();
                korGuiRunUntilIdle();
                EXPECT_TRUE(korScreenshotWindow(&dialog, korGuiArtifactPath("tube_internal_properties.png")));
                korExpectPageLegible(dialog);
            }
            pressDone(dialog);
        });
        EXPECT_EQ(code, 0);
        EXPECT_EQ(log.count(KOR_LOG_BUG), 0);
        // The record read back: a new dialog shows what the drag stored.
        Dialog again(frame);
        // Binding again also must not alter the record. The constants come back exactly, while the
        // capacitance has been to farads and back and may differ in its last bits.
        again.setStruct(record);
        const float shown = sliderOf(again, r.id)->getValue();
        if (r.id == Dialog::kCapacitanceId)
            EXPECT_FLOAT_EQ(shown, moved);
        else
            EXPECT_EQ(shown, moved);
        expectOtherBytesKept(bound, *record, offsetOf(r.field));
    }
}

// ------------------------------------------------------------- ending

TEST_F(TubeInternals, DoneAndTheCloseBoxEndWithZeroAndKeepTheEdits) {
    for (const bool done : {true, false}) {
        SCOPED_TRACE(done ? "Done" : "close box");
        *record = factory;
        // Below the range of kg1, so binding raises it to 500. Neither way of ending may put the
        // 330 back.
        record->kg1 = 330.0f;
        const int windows = korCountWindows();
        Dialog d(frame);
        d.setStruct(record);
        EXPECT_EQ(d.GetId(), Dialog::kDialogId);
        EXPECT_EQ(d.GetTitle(), "Tube internal properties");
        const int code = runModal(d, [&](Dialog& dialog) {
            korGuiRunUntilIdle();
            EXPECT_TRUE(dialog.IsShown());
            EXPECT_NE(dialog.GetSize(), wxSize(400, 300)) << "fitted to its rows";
            auto* text = wxDynamicCast(dialog.FindWindow(wxID_STATIC), wxStaticText);
            ASSERT_NE(text, nullptr);
            EXPECT_NE(text->GetLabel().Find("valve-equation constants"), wxNOT_FOUND);
            if (done)
                pressDone(dialog);
            else
                pressCloseBox(dialog);
        });
        EXPECT_EQ(code, 0);
        EXPECT_EQ(record->kg1, 500.0f) << "the clamped value stays";
        EXPECT_EQ(record->gridPlateCapacitance, factory.gridPlateCapacitance);
        EXPECT_GT(korCountWindows(), windows) << "the dialog lives until its owner destroys it";
    }
}

// Moves and a show before any record is bound are ignored.
TEST_F(TubeInternals, MovesBeforeARecordIsBoundAreIgnored) {
    *record = factory;
    Dialog d(frame);
    EXPECT_EQ(d.record(), nullptr);
    const int code = runModal(d, [&](Dialog& dialog) {
        // One slider that writes its value directly and the one that converts units, each dragged
        // without and with Ctrl.
        for (const int id : {Dialog::kMuId, Dialog::kCapacitanceId}) {
            korSlider* s = sliderOf(dialog, id);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->getValue(), 1.0f) << "the value before a record";
            drag(s, 0.9f);
            drag(s, 0.2f, true);
        }
        pressCloseBox(dialog);
    });
    EXPECT_EQ(code, 0);
    // SIZE_MAX exempts no field: the whole record must still equal the factory copy.
    expectOtherBytesKept(factory, *record, SIZE_MAX);
    // The dialog created by class name has no window and no record.
    std::unique_ptr<wxObject> byName(wxCreateDynamicObject("Tubeinternalproperties"));
    // Made through the wxWidgets class registry by its default constructor. No window was created
    // for it, so the unique_ptr may delete it directly.
    auto* made = dynamic_cast<Dialog*>(byName.get());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->record(), nullptr);
    EXPECT_EQ(made->m_pSliderMU, nullptr);
}

// ------------------------------------------------------------- the sound

// The level in dB of a tone through a stage set up from the record (the
// stage's own copy), after a settle run on silence.
double toneLevelDb(const korcTubeSettings& settings, double frequency) {
    korcTube3<float, 0> stage;
    // setup takes a pointer to non-const settings, so it gets a copy and the caller's record
    // cannot change.
    korcTubeSettings copy = settings;
    stage.setup(44100.0f, &copy);
    stage.processBuffer(nullptr, 4410);
    std::vector<float> block(8820);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<float>(0.05 * std::sin(2.0 * M_PI * frequency * static_cast<double>(i) / 44100.0));
    stage.processBuffer(block.data(), static_cast<int32_t>(block.size()));
    double sum = 0.0;
    // Only the second half counts, which leaves out the onset of the tone. Its 4410 samples hold
    // 44 whole cycles of 440 Hz and 1000 of 10 kHz, so the mean square is not skewed by a partial
    // cycle.
    for (size_t i = block.size() / 2; i < block.size(); ++i) sum += double(block[i]) * block[i];
    // The tiny addend keeps the logarithm finite: pure silence gives -300 dB. For scale, the 0.05
    // input tone itself lies at about -29 dB.
    return 10.0 * std::log10(sum / double(block.size() / 2) + 1e-30);
}

TEST_F(TubeInternals, TheEditedRecordSoundsDifferentThroughTheStage) {
    const double lowBefore = toneLevelDb(factory, 440.0);
    const double highBefore = toneLevelDb(factory, 10000.0);
    ASSERT_GT(lowBefore, -60.0) << "the stage passes the tone";
    // Full travel puts the capacitance on its 10 pF limit. For mu, 0.05 of the travel is about
    // 6.4, near the low end of 2 to 150.
    const struct {
        const char* what;
        int id;
        float travel;
    } cases[] = {
        {"10 pF: a lower Miller corner", Dialog::kCapacitanceId, 1.0f},
        {"mu far down: less gain", Dialog::kMuId, 0.05f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        *record = factory;
        Dialog d(frame);
        d.setStruct(record);
        runModal(d, [&](Dialog& dialog) {
            drag(sliderOf(dialog, c.id), c.travel);
            pressDone(dialog);
        });
        const double lowAfter = toneLevelDb(*record, 440.0);
        const double highAfter = toneLevelDb(*record, 10000.0);
        // The capacitance case compares the 10 kHz level relative to 440 Hz, so a change of
        // overall gain cancels out: a treble 1 dB under the low tone before must end more than 4
        // dB under it. The mu case looks at the gain itself.
        if (c.id == Dialog::kCapacitanceId) {
            EXPECT_EQ(record->gridPlateCapacitance, 10.0f * kPf);
            // The treble falls against the 440 Hz tone.
            EXPECT_LT(highAfter - lowAfter, highBefore - lowBefore - 3.0);  // measured 5.8 dB
        } else {
            EXPECT_LT(record->mu, factory.mu);
            EXPECT_LT(lowAfter, lowBefore - 10.0);  // measured 21.5 dB
        }
    }
}

}  // namespace

// The pages' logic without a display: the number check every value passes
// on its way in, the level page's gains, the value page's ranges over the
// detail entries the real modules hand out, and the list entries of the
// speaker and microphone pages.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "kit/korCapture.h"
#include "kit/korGuiStandIns.h"
#include "kit/korTestEngine.h"
#include "primitives/korAudioPlugin/core/korcModuleCore.h"
#include "primitives/korAudioPlugin/engine/korModuleRegistry.h"
#include "primitives/korModeling/tweak/TweakModuleDB.h"
#include "primitives/korModeling/tweak/TweakModuleFloat32.h"
#include "primitives/korModeling/tweak/TweakModuleMiking.h"
#include "primitives/korModeling/tweak/TweakModulePowerSupply.h"
#include "primitives/korModeling/tweak/TweakModuleSpeakers.h"
#include "primitives/korModeling/tweak/TweakModuleTonestack.h"
#include "primitives/korModeling/tweak/TweakModuleTransformer.h"

namespace {

// Key state without a display: Ctrl as the test sets it.
class Keys : public Ux_korInputState {
public:
    // Installing this object hands back the state that was in place, and the destructor puts that
    // one back. Two of these must therefore end in the reverse order of their making, as locals
    // do.
    Keys() : m_pPrevious(korSetInputState(this)) {}
    ~Keys() override { korSetInputState(m_pPrevious); }
    // Keys other than Ctrl read as up, whatever the test sets.
    bool isKeyDown(int keyCode) override { return keyCode == WXK_CONTROL && ctrl; }
    wxPoint mousePosition() override { return wxPoint(0, 0); }
    bool ctrl = false;

private:
    // Borrowed for the way back, not owned: the destructor reinstalls it and deletes nothing.
    Ux_korInputState* m_pPrevious;
};

constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Each input goes through both guards. The repaired number must be the same under either; the
// guard decides only whether a line is logged.
TEST(TweakPageGuard, RepairsWhatIsNotANumberAndLogsItAtBugLevel) {
    // 1e-40 lies below the smallest normal float (about 1.2e-38) and becomes 0, while that
    // smallest normal itself passes. Infinities and NaN have no nearest usable value and become
    // 0.5.
    const struct {
        float in;
        float out;
        const char* line;  // null: passes without a line
    } cases[] = {
        {0.0f, 0.0f, nullptr},
        {-0.0f, -0.0f, nullptr},
        {1e-40f, 0.0f, "Number was denormal"},
        {-1e-40f, 0.0f, "Number was denormal"},
        {kInf, 0.5f, "Number was not finite"},
        {-kInf, 0.5f, "Number was not finite"},
        {kNaN, 0.5f, "Number was NAN"},
        {1.2f, 1.2f, nullptr},
        {-32.0f, -32.0f, nullptr},
        {std::numeric_limits<float>::min(), std::numeric_limits<float>::min(), nullptr},
        {-3.4028235e38f, -3.4028235e38f, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        for (korTweakGuard guard : {korTweakGuard::Logged, korTweakGuard::Silent}) {
            // A fresh capture for each guard, so the counts below start at zero.
            korLogCapture log;
            const float out = korTweakCheck(c.in, guard);
            // The sign needs a check of its own because -0.0f == 0.0f: -0 has to stay -0, but
            // -1e-40 has to become +0.
            EXPECT_EQ(std::signbit(out), std::signbit(c.out));
            EXPECT_EQ(out, c.out);
            const bool logged = guard == korTweakGuard::Logged && c.line;
            EXPECT_EQ(log.count(KOR_LOG_BUG), logged ? 1 : 0);
            if (logged) {
                EXPECT_EQ(log.count(KOR_LOG_BUG, c.line), 1);
            }
            EXPECT_EQ(log.lines().size(), logged ? 1u : 0u) << "no other line at any level";
        }
    }
}

TEST(TweakLevelPage, GainsFollowTheSystemDecibelLawInBothPrecisions) {
    // The law is exp(dB / 8.656): 6 dB gives exp(0.69316) = 2.00003, and 32 dB gives exp(3.69686)
    // = 40.3204. The inverse is the gain of the negated level, which is why the rows for -32 and
    // 32 mirror each other.
    const struct {
        float db;
        double gain, inverse;
    } cases[] = {
        {6.0f, 2.00003, 0.499993},
        {-32.0f, 0.0248013, 40.3204},
        {0.0f, 1.0, 1.0},
        {32.0f, 40.3204, 0.0248013},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.db);
        // A gain of this law is positive, so a variable that still holds -1 was not written.
        float g[2] = {-1, -1}, inv[2] = {-1, -1};
        double gd[2] = {-1, -1}, invd[2] = {-1, -1};
        // Two calls, one for each precision: the pointers left out of a call stay at their
        // defaults, so the float call cannot fill the double variables or the reverse.
        korWriteLevelGains(c.db, {.gain = g, .inverse = inv, .count = 2});
        korWriteLevelGains(c.db, {.gainD = gd, .inverseD = invd, .count = 1});
        for (int i = 0; i < 2; ++i) {
            // The tolerance scales with the expected value: about 8e-5 at 40.3204 and 5e-8 at
            // 0.0248013, so small gains are held as tightly as large ones.
            EXPECT_NEAR(g[i], c.gain, c.gain * 2e-6);
            EXPECT_NEAR(inv[i], c.inverse, c.inverse * 2e-6);
        }
        EXPECT_NEAR(gd[0], c.gain, c.gain * 2e-6);
        EXPECT_NEAR(invd[0], c.inverse, c.inverse * 2e-6);
        // Equal to 1 within a few units in the last place of a double; an inverse rounded through
        // float would miss this by far.
        EXPECT_DOUBLE_EQ(gd[0] * invd[0], 1.0);
        EXPECT_EQ(gd[1], -1.0) << "count 1 writes one variable";
        EXPECT_EQ(invd[1], -1.0);
    }
    // Without an inverse only the gain changes; count 0 writes nothing.
    float g = -1, untouched = -1;
    korWriteLevelGains(6.0f, {.gain = &g, .count = 1});
    EXPECT_NEAR(g, 2.00003f, 1e-5f);
    // The same variable stands in for both targets, so a write through either pointer would show.
    korWriteLevelGains(6.0f, {.gain = &untouched, .inverse = &untouched, .count = 0});
    EXPECT_EQ(untouched, -1.0f);
}

// Every value entry that a module of the catalogue hands to its detail
// dialog: the range and curve the value page is given.
struct ValueEntry {
    // The numbers are copies, since the module they came from is gone when the list is used. a and
    // b keep the order the module gave them, so a may be the larger one.
    std::string module;
    std::string label;
    float stored, a, b, curve;
};
// Makes each listed module in turn, lets it fill a recorder in place of the detail dialog, and
// copies the float entries out before the module is destroyed at the end of the round.
std::vector<ValueEntry> catalogueValueEntries() {
    std::vector<ValueEntry> out;
    korTestEngine engine;
    std::vector<MODULE_CORE_INFO> catalogue;
    korBuildModuleCatalogue(catalogue);
    for (const MODULE_CORE_INFO& slot : catalogue) {
        if (slot.isWithdrawn()) continue;
        std::unique_ptr<korcModuleCore<float, 0>> m(slot.createFloat(&engine));
        if (!m) continue;
        // The preset comes before the recording, so the stored values are the module's defaults.
        m->resetPreset();
        korTweakRecorder dialog;
        m->OnCreateTweakComponents(&dialog);
        for (const auto& e : dialog.ofKind("float32"))
            out.push_back({slot.name, e.label, *static_cast<float*>(e.pStruct), e.rangeA, e.rangeB, e.curve});
    }
    return out;
}

TEST(TweakValuePage, EveryModuleRangeGivesTheStoredValueBack) {
    // Ctrl reads as up during the whole test, whatever the real keyboard does.
    Keys keys;
    const std::vector<ValueEntry> entries = catalogueValueEntries();
    // Guards the loop below against passing over an empty or shrunken list.
    ASSERT_GE(entries.size(), 8u);
    int inverted = 0;
    for (const ValueEntry& e : entries) {
        SCOPED_TRACE(e.module + ": " + e.label);
        const float lo = std::min(e.a, e.b), hi = std::max(e.a, e.b);
        inverted += e.a > e.b;
        // The stored value, both ends and a point inside: for a range handed over as 500 .. 50, lo
        // is 50, hi is 500 and the last probe is 50 + 450 x 0.3 = 185.
        for (float v : {e.stored, lo, hi, lo + (hi - lo) * 0.3f}) {
            // A stored value may lie outside its range; the slider is then expected to show the
            // nearer end.
            const float inside = std::clamp(v, lo, hi);
            korControl slider;
            slider.setValue(1.0f);  // the layout's initial value
            korSetValueRange(slider, e.a, e.b, e.curve);
            EXPECT_EQ(slider.inverted, e.a > e.b);
            EXPECT_EQ(slider.rangeMin, lo);
            EXPECT_EQ(slider.rangeMax, hi);
            EXPECT_EQ(slider.logFactor, e.curve);
            slider.setValue(v);
            // Relative for large values, but not finer than 1e-6, so that values near zero do not
            // ask for more than a float carries.
            EXPECT_NEAR(slider.shownValue(), inside, 1e-6 * std::max(1.0f, std::fabs(inside)));
        }
    }
    EXPECT_GE(inverted, 1) << "a module hands out a range high end first";
}

TEST(TweakSpeakerPage, ListEntriesOfCountAndTypeAndBack) {
    // The list offers 1, 2 and 4 speakers, so a count of 4 is entry 2 and a count of 3 has no
    // entry.
    const struct {
        int32_t stored, entry;
    } counts[] = {{1, 0}, {2, 1}, {4, 2}, {3, -1}, {0, -1}, {-4, -1}, {8, -1}};
    for (const auto& c : counts) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(korSpeakerCountEntry(c.stored), c.entry);
        // 77 is a count the list cannot store, so finding it again proves that nothing was
        // written.
        int32_t back = 77;
        korApplySpeakerCountEntry(c.entry, back);
        EXPECT_EQ(back, c.entry < 0 ? 77 : c.stored);
    }
    // Runs two steps past both ends of the known types 0 .. 8, where entry and type are the same
    // number.
    for (int32_t type = -2; type <= 10; ++type) {
        SCOPED_TRACE(type);
        const bool known = type >= 0 && type <= 8;
        EXPECT_EQ(korSpeakerTypeEntry(type), known ? type : -1);
        int32_t back = 5;
        korApplySpeakerTypeEntry(korSpeakerTypeEntry(type), back);
        EXPECT_EQ(back, known ? type : 5) << "no selection keeps the type";
    }
    ASSERT_EQ(korSpeakerTypeNames().size(), 9u);
    EXPECT_EQ(korSpeakerTypeNames()[0], "None");
    // Entry 0 is blank here because "None" has no cone size; the loop starts at 1.
    const char* cones[] = {"", "12\"", "12\"", "12\"", "12\"", "12\"", "12\"", "15\"", "10\""};
    // The leading space makes the size a word of its own: a name ending in 110" would not pass for
    // 10".
    for (int i = 1; i < 9; ++i) EXPECT_TRUE(korSpeakerTypeNames()[i].EndsWith(wxString(" ") + cones[i])) << i;
}

TEST(TweakMicrophonePage, ListEntriesNeverStoreATypeOutOfRange) {
    // "None" and the types 0 .. 19.
    ASSERT_EQ(korMicEntryNames().size(), 21u);
    EXPECT_EQ(korMicEntryNames()[0], "None");
    // An entry is the type plus one, since entry 0 is "None": type 19 is shown as entry 20, and
    // picking entry 4 stores type 3.
    const struct {
        int32_t present, type;  // stored
        int32_t entry;          // shown
        int32_t pick;           // the user's entry (-1: none)
        int32_t presentAfter, typeAfter;
    } cases[] = {
        {1, 1, 2, 2, 1, 1},      // the module's default
        {1, 0, 1, 20, 1, 19},    // the last entry is type 19
        {1, 19, 20, 0, 0, 19},   // "None" keeps the type
        {0, 7, 0, 0, 0, 7},      // no microphone shows "None"
        {0, 7, 0, 4, 1, 3},      // a model again turns it on
        {1, 20, -1, -1, 1, 20},  // unknown type: no selection, nothing written
        {1, -2, -1, -1, 1, -2},
        {1, 57, -1, 5, 1, 4},
        {1, 3, 4, 21, 1, 3},     // an entry the list does not have changes nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.present << "/" << c.type << " pick " << c.pick);
        korcMikingSettings mic;
        mic.microphonePresent = c.present;
        mic.microphoneModel = c.type;
        EXPECT_EQ(korMicEntryOf(mic), c.entry);
        // Applied to the record the entry was read from, so the type left by "None" and by a pick
        // outside the list is the stored one.
        korApplyMicEntry(c.pick, mic);
        EXPECT_EQ(mic.microphonePresent, c.presentAfter);
        EXPECT_EQ(mic.microphoneModel, c.typeAfter);
    }
}


// The circuit list shows the catalogue in its own order (9, 0, 1, 7, ...,
// 20, 22, ...: no 21): entries and ids must never be confused.
TEST(TweakTonestackPage, EntriesStandForTheCircuitIdsNotTheirPlaces) {
    // The ids run from 0 to 30 without 21, which makes 30 entries: from 22 on an id sits one place
    // before its number, so id 30 is entry 29.
    const struct {
        int32_t id, entry;
    } cases[] = {{9, 0}, {0, 1}, {1, 2}, {3, 9}, {10, 10}, {20, 20}, {22, 21}, {30, 29},
                 {21, -1}, {-1, -1}, {31, -1}, {INT32_MIN, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(korTonestackEntryOf(c.id), c.entry) << "id " << c.id;
        // The way back is checked for known ids alone; -1 is not a place in the list.
        if (c.entry >= 0) {
            EXPECT_EQ(korTonestackIdOf(c.entry), c.id) << "entry " << c.entry;
        }
    }
    // This 0 is also a real circuit, the one at entry 1, so the id alone does not tell "nothing
    // chosen" from that circuit.
    for (int32_t entry : {-1, 30, 1000}) EXPECT_EQ(korTonestackIdOf(entry), 0) << "no circuit chosen: 0";
}

TEST(TweakPowerSupplyPage, ACapacitorTheModelCannotUseBecomesFifteenMicrofarad) {
    const float denormal = std::numeric_limits<float>::denorm_min();
    // This is a replacement, not a clamp to the nearest end: 0.5 becomes 15 and not 1, whereas 1
    // itself is kept.
    const struct {
        float in, out;
    } cases[] = {{0.5f, 15}, {0, 15}, {-3, 15}, {denormal, 15}, {kInf, 15}, {-kInf, 15}, {kNaN, 15},
                 {1, 1},     {22, 22}, {45, 45}};
    // An unrepaired NaN would fail here too, since NaN equals nothing.
    for (const auto& c : cases) EXPECT_EQ(korRepairTapCapacitor(c.in), c.out) << c.in;
}

// The last section in use gets the template's own coefficient; a count that
// names no section leaves every coefficient at the template's common value
// (and nothing is written past the eight coefficients: ASan watches).
TEST(TweakPowerSupply35Page, TemplatesMarkTheLastSectionOfTheRecordsCount) {
    // Template 1 with count 4 gives sections 0 .. 2 the common 0.95 and section 3 the last value
    // 0.25; with count 9 there is no such section among the eight, so all of them get 0.95.
    const struct {
        int32_t templ, count;
        int marked;  // -1: none
        float common, last;
    } cases[] = {{1, 4, 3, 0.95f, 0.25f}, {1, 3, 2, 0.95f, 0.25f}, {4, 4, 3, 0.25f, 0.125f},
                 {0, 3, 2, 0.0f, 0.0f},   {1, 0, -1, 0.95f, 0},   {1, 9, -1, 0.95f, 0},
                 {3, -5, -1, 0.25f, 0},   {2, 1, 0, 0.75f, 0.25f}, {5, 8, 7, 0.95f, 0.25f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "template " << c.templ << " count " << c.count);
        auto r = std::make_unique<korcPowerSupply35Settings>();
        r->sectionCount = c.count;
        korApplySupply35Template(c.templ, r.get());
        EXPECT_EQ(r->sectionCount, c.count) << "the module's count is its own";
        // A mark of -1 matches no k, so every section is then compared with the common value and
        // the row's last value plays no part.
        for (int k = 0; k < 8; ++k) EXPECT_EQ(r->coeff[k], k == c.marked ? c.last : c.common) << "section " << k;
        EXPECT_EQ(r->rechargeSpeed[0], 80.0f);
    }
}

// An older record's matching integer m stands for m x 3000 in the model; the
// coefficient c stands for exp((c - 0.5) x 6) x 9000: the same matching.
TEST(TweakTransformerPage, OldMatchingIntegersBecomeTheSameMatchingAsCoefficients) {
    // From m x 3000 = exp((c - 0.5) x 6) x 9000 follows c = 0.5 + ln(m / 3) / 6. For m = 1 that is
    // 0.5 - 0.1831 = 0.3169, and for m = 3 exactly 0.5. A matching of 0 has no logarithm and is
    // expected to give 0.5.
    const struct {
        int32_t matching;
        float coefficient;
    } cases[] = {{1, 0.3169f}, {2, 0.4324f}, {3, 0.5f}, {4, 0.5479f}, {6, 0.6155f}, {10, 0.7007f}, {0, 0.5f}};
    for (const auto& c : cases) {
        const float got = korTransformerCoefficientOf(c.matching);
        EXPECT_NEAR(got, c.coefficient, 5e-5f) << c.matching;
        if (c.matching > 0) {
            // Puts the coefficient back into the model's formula, which checks the conversion
            // independently of the rounded table.
            EXPECT_NEAR(std::exp((got - 0.5) * 6.0) * 9000.0, c.matching * 3000.0, 0.01);
        }
    }
    EXPECT_TRUE(std::isnan(korTransformerCoefficientOf(-2))) << "no number: the page's check makes it 0.5";
    // A word starts at its lower bound, inclusive: 0.149 is still "Dropout", 0.15 is "Breakup".
    const struct {
        float c;
        const char* word;
    } words[] = {{0.01f, "Dropout"}, {0.149f, "Dropout"}, {0.15f, "Breakup"}, {0.32f, "Crunch"},
                 {0.44f, "Undermatched"}, {0.5f, "Matched"}, {0.69f, "Overmatched"}, {0.8f, "Solid"},
                 {0.85f, "Transparent"}, {1.0f, "Transparent"}};
    for (const auto& w : words) EXPECT_STREQ(korTransformerMatchingWord(w.c), w.word) << w.c;
}

}  // namespace

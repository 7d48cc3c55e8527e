// The detail dialog's component map without a window: column layout, top
// row, hit test and hover texts; the page dispatch with a module that
// records its preparation; and every catalogue module's stages as they land
// in the map, against what the tweak recorder of the module tests records.
#include <gtest/gtest.h>

#include <wx/init.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kit/korCapture.h"
#include "kit/korGuiStandIns.h"
#include "kit/korTestEngine.h"
#include "primitives/korAudioPlugin/core/korcModuleCore.h"
#include "primitives/korAudioPlugin/engine/korModuleRegistry.h"
#include "primitives/korBitmap/korBitmap.h"
#include "primitives/korModeling/korcTubeSettings.h"
#include "primitives/korModeling/tweakmap/korTweakComponentMap.h"
#include "primitives/korModeling/tweakmap/korTweakPages.h"
#include "primitives/sessionlog/korPaths.h"

namespace {

// The toolkit without a display (image loading) and the generated skin of
// the build's installation folder.
class ToolkitEnvironment : public ::testing::Environment {
public:
    // The initializer starts wxWidgets without an application window, and it comes first because
    // the tests load images. The folder call is made for its effect, as its result is dropped.
    void SetUp() override {
        m_init = std::make_unique<wxInitializer>();
        korGetInstallDir("Kestrune", "Kestrune");
    }
    // Released here and not by a static destructor, so the toolkit shuts down while the program is
    // still in order and after the last test has dropped its bitmaps.
    void TearDown() override { m_init.reset(); }

private:
    // Held for the whole run: wxWidgets stays initialised as long as this object exists.
    std::unique_ptr<wxInitializer> m_init;
};
// Registration happens during static initialisation, before the tests run. gtest takes ownership
// of the environment and deletes it, so nothing here may; the variable exists to make the call
// happen.
[[maybe_unused]] ::testing::Environment* const g_toolkit = ::testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

// The default position of -1, -1 means that the layout is to place the icon in its column. An icon
// given real coordinates keeps them.
tweakComponent icon(int32_t column, int32_t w, int32_t h = 40, int32_t x = -1, int32_t y = -1) {
    tweakComponent c;
    c.kind = TWEAK_PICTURE;
    c.column = column;
    c.iconWidth = w;
    c.iconHeight = h;
    c.x = x;
    c.y = y;
    return c;
}

// The equality lets whole vectors of positions be compared in one check, and the stream operator
// below makes gtest print a mismatch as coordinates and not as bytes.
struct Placed {
    int32_t x, y;
    bool operator==(const Placed&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Placed& p) { return o << "(" << p.x << ", " << p.y << ")"; }

TEST(TweakLayout, ColumnsStackAroundTheMiddleAndStandSideBySide) {
    struct Case {
        const char* what;
        std::vector<tweakComponent> in;
        std::vector<Placed> want;
    };
    // The board is 750 by 402, so its middle is 375, 201. Icons of one column stand 64 apart
    // around it: two lie at 201 - 32 and 201 + 32. With column widths 60 and 40 the block starts
    // at 325, which puts the centres at 325 + 30 = 355 and 385 + 20 = 405.
    const Case cases[] = {
        {"one icon in the middle", {icon(0, 50)}, {{375, 201}}},
        {"two stacked 64 apart", {icon(0, 50), icon(0, 50)}, {{375, 169}, {375, 233}}},
        {"three stacked", {icon(0, 50), icon(0, 50), icon(0, 50)}, {{375, 137}, {375, 201}, {375, 265}}},
        // 56 + 48 = 104 wide, from 375 - 52 = 323.
        {"two columns as one centred block", {icon(0, 56), icon(1, 48)}, {{351, 201}, {403, 201}}},
        {"a column is as wide as its widest icon", {icon(0, 30), icon(0, 60), icon(1, 40)},
         {{355, 169}, {355, 233}, {405, 201}}},
        {"skipped column numbers take no room", {icon(0, 56), icon(3, 48)}, {{351, 201}, {403, 201}}},
        // 49 + 49: from 375 - 49 = 326; each odd column advances 48.
        {"odd widths advance by their integer halves", {icon(0, 49), icon(1, 49)}, {{350, 201}, {398, 201}}},
        {"icons with a position keep it and count in no column",
         {icon(0, 56), icon(0, 100, 40, 120, 80), icon(1, 48)}, {{351, 201}, {120, 80}, {403, 201}}},
        {"column -1 is placed nowhere", {icon(-1, 48), icon(0, 48)}, {{-1, -1}, {375, 201}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The layout writes into the map it is given, so each case works on a copy of its input.
        std::vector<tweakComponent> map = c.in;
        korTweakLayout(map, 750, 402);
        std::vector<Placed> got;
        for (const tweakComponent& t : map) got.push_back({t.x, t.y});
        EXPECT_EQ(got, c.want);
    }
}

TEST(TweakLayout, OddBoardHeightTruncatesTowardZero) {
    // 64 k + 201.5 - 64: 137.5 and 201.5 and 265.5 all truncate.
    std::vector<tweakComponent> map = {icon(0, 48), icon(0, 48), icon(0, 48)};
    korTweakLayout(map, 750, 403);
    // Rounding to the nearest pixel would give 138, 202 and 266, so these three values tell
    // truncation from rounding.
    EXPECT_EQ(map[0].y, 137);
    EXPECT_EQ(map[1].y, 201);
    EXPECT_EQ(map[2].y, 265);
}

TEST(TweakHitTest, FirstIconHoldingThePointWinsWithTheBoardInset) {
    // Icon A: centre (100, 100), 40 x 20 -> row rect left 85, top 95, to 124, 114.
    // Icon B overlaps A's right half: centre (120, 100), 40 x 20.
    const std::vector<tweakComponent> map = {icon(0, 40, 20, 100, 100), icon(0, 40, 20, 120, 100),
                                             icon(0, 10, 10, 300, 40)};
    struct Case {
        int32_t x, y, want;
    };
    // Points are in row coordinates, 5 further right and down than the board's. B therefore spans
    // columns 105 to 144 and shares 105 to 124 with A; the point at 110 lies in both and shows
    // that the order in the map decides.
    const Case cases[] = {
        {85, 95, 0},    // top-left corner is inside
        {84, 95, -1},   // one left of it
        {85, 94, -1},   // one above
        {124, 114, 0},  // last pixel of A (left + w - 1)
        {125, 105, 1},  // beyond A, inside B
        {110, 105, 0},  // both: the earlier one
        {144, 105, 1},  // last column of B
        {145, 105, -1},
        {300, 40, 2},   // board (295, 35) .. (304, 44) in row coordinates (300, 40) .. (309, 49)
        {309, 49, 2},
        {310, 49, -1},
        {0, 0, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(korTweakHitTest(map, c.x, c.y), c.want) << c.x << ", " << c.y;
    // An empty map gives the same -1 as a miss, so a caller needs one test for both.
    EXPECT_EQ(korTweakHitTest({}, 10, 10), -1);
}

TEST(TweakStatusText, EachKindSaysWhatItIs) {
    korcTubeSettings stage{};
    stage.valveType = 15;
    // The component keeps a pointer to the record, not a copy, so the changes made to stage
    // between the checks below show up in the next text.
    auto with = [](int32_t kind, const char* label, void* record = nullptr) {
        tweakComponent c;
        c.kind = kind;
        c.pLabel = label;
        c.pStruct = record;
        return c;
    };
    EXPECT_EQ(korTweakStatusText(with(TWEAK_TUBE, "Triode", &stage)), "Triode: EL34 Pentode");
    stage.disabled = KOR_TRUE;
    EXPECT_EQ(korTweakStatusText(with(TWEAK_TUBE, "Triode", &stage)), "Triode: EL34 Pentode (Disabled)");
    stage.disabled = 1;  // only 2006 counts as set
    EXPECT_EQ(korTweakStatusText(with(TWEAK_TUBE, "Triode", &stage)), "Triode: EL34 Pentode");
    // Type 18 has no name. The label and the separator remain and the name is simply empty; the
    // null label further down leaves the other side of the colon empty in the same way.
    stage.valveType = 18;
    EXPECT_EQ(korTweakStatusText(with(TWEAK_TUBE, "Triode", &stage)), "Triode: ");
    stage.valveType = 1;
    EXPECT_EQ(korTweakStatusText(with(TWEAK_TUBE, nullptr, &stage)), ": 12AX7 / ECC83 Triode (Syl)");

    struct Case {
        int32_t kind;
        const char* label;
        const char* want;
    };
    // The analysis kinds have a fixed text and need no label. The feedback loop has a fixed text
    // too, even against a label of its own, while the other kinds here show their label, and a
    // null label gives an empty text.
    const Case cases[] = {
        {TWEAK_FREQUENCY_RESPONSE, nullptr, "Frequency analysis"},
        {TWEAK_THD_ANALYSIS, nullptr, "Harmonic Distortion analysis"},
        {TWEAK_OSCILLOSCOPE, nullptr, "Oscilloscope analysis"},
        {TWEAK_TRANSIENT, nullptr, "Transient analysis"},
        {TWEAK_IMPULSE_RESPONSE, nullptr, "Save as Impulse Response (IR)"},
        {TWEAK_NFB, "Feedback loop (NFB)", "Negative feedback loop (NFB)"},
        {TWEAK_PICTURE, "Channel fork", "Channel fork"},
        {TWEAK_PICTURE, nullptr, ""},
        {TWEAK_GENFILTER, "Bright cap", "Bright cap"},
        {TWEAK_DB_DOUBLE, "Level", "Level"},
        {TWEAK_POWER_SUPPLY, "Power supply", "Power supply"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(korTweakStatusText(with(c.kind, c.label)), c.want) << korTweakKindName(c.kind);
}

// ------------------------------------------------------------ the map's entry points

TEST(TweakMap, TopRowRunsFromTenFiveApartAfterTheAnalysisEntries) {
    korTweakComponentMap map;
    // Filling without a module still creates the analysis entries and the input, placeholder and
    // output symbols, so the row can be tested without building a module.
    map.fillFor(nullptr);
    float nfb = 0.0f;
    map.addPowerSupply(nullptr, nullptr);
    map.addTransformer(nullptr);
    map.addNFB(&nfb);
    const int32_t kinds[] = {TWEAK_FREQUENCY_RESPONSE, TWEAK_THD_ANALYSIS, TWEAK_OSCILLOSCOPE, TWEAK_TRANSIENT,
                             TWEAK_IMPULSE_RESPONSE};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(map.m_components[i].kind, kinds[i]);
    // Pointers into the map's vector stay valid only while nothing is added, so all the entries
    // are made before this point.
    std::vector<const tweakComponent*> row;
    for (const tweakComponent& c : map.m_components)
        if (c.y == 40) row.push_back(&c);
    ASSERT_EQ(row.size(), 8u);
    int32_t left = 10;
    // Positions are centres while the row is filled by left edges. An icon 48 wide at left edge 10
    // has its centre at 10 + 24 = 34, and the next edge is 10 + 48 + 5 = 63, so its centre is 87.
    for (const tweakComponent* c : row) {
        ASSERT_GT(c->iconWidth, 0) << korTweakKindName(c->kind);
        EXPECT_EQ(c->x, left + c->iconWidth / 2) << korTweakKindName(c->kind);
        left += c->iconWidth + 5;
    }
    // After the last icon the map holds the left edge where another one would go, with the gap of
    // 5 already added.
    EXPECT_EQ(map.iTopRowX, left);
    EXPECT_EQ(row[5]->kind, TWEAK_POWER_SUPPLY);
    EXPECT_EQ(row[6]->kind, TWEAK_TRANSFORMER);
    // The entry stores the address of the caller's float, so the float must live as long as the
    // map uses it.
    EXPECT_EQ(row[7]->pStruct, &nfb);
    // The generated skin's analysis icons are 48 wide: 34, 87, 140, 193, 246.
    EXPECT_EQ(row[0]->x, 34);
    EXPECT_EQ(row[4]->x, 246);
}

TEST(TweakMap, ModuleWithoutComponentsShowsInputNothingOutput) {
    korTweakComponentMap map;
    map.fillFor(nullptr);
    // Five analysis entries, then the input at 5, the placeholder at 6 and the output at 7. The
    // size is asserted because the lines below index up to 7.
    ASSERT_EQ(map.m_components.size(), 8u);
    const std::string none = "No editable components...";
    EXPECT_EQ(map.m_components[5].column, 0);
    EXPECT_EQ(map.m_components[6].column, 1);
    EXPECT_EQ(map.m_components[6].pLabel, none);
    EXPECT_EQ(map.m_components[7].column, 2);
    map.layoutComponents(750, 402);
    for (size_t i = 5; i < 8; ++i) EXPECT_EQ(map.m_components[i].y, 201) << i;
    EXPECT_LT(map.m_components[5].x, map.m_components[6].x);
    EXPECT_LT(map.m_components[6].x, map.m_components[7].x);
    const tweakComponent& middle = map.m_components[6];
    // The entry holds board coordinates and the hit test takes row coordinates, so the inset of 5
    // is added to reach the icon's centre.
    EXPECT_EQ(map.hitTest(middle.x + 5, middle.y + 5), 6);
    EXPECT_EQ(korTweakStatusText(middle), none);
}

TEST(TweakMap, EntryPointsSetKindIconAndPlacement) {
    korTweakComponentMap map;
    korcTubeSettings triode{}, pentode{};
    // The other record keeps configuration 0, so the two valves differ in the one field that
    // selects the icon.
    pentode.configuration = 2;
    map.addTube(&triode, "V1", nullptr, 0, 3);
    map.addTube(&pentode, "V2", nullptr, 0, 4);
    // The pointer is null, but its type picks the overload: a float filter gives one kind and a
    // double filter another. The level entries below are told apart in the same way.
    map.addGenfilter(nullptr, static_cast<korcGenfilter<float, 0>*>(nullptr), 7, "F", 1);
    map.addGenfilter(nullptr, static_cast<korcGenfilter<double, 1>*>(nullptr), 7, "F", 1);
    float level = 0;
    map.addDb(&level, static_cast<float*>(nullptr), nullptr, 2, "L");
    map.addDb(&level, static_cast<double*>(nullptr), nullptr, 2, "L");
    map.addTonestack(nullptr, "TS", 0, 200, 300);
    // The column is read when an entry is added. Those added before this line stay in column 0,
    // and just the entry that follows lands in column 4.
    map.iCurrentColumn = 4;
    map.addFloat32(&level, nullptr, "C", 5.0f, 1.0f, 0.3f);
    const int32_t kinds[] = {TWEAK_TUBE, TWEAK_TUBE, TWEAK_GENFILTER, TWEAK_GENFILTER_DOUBLE,
                             TWEAK_DB, TWEAK_DB_DOUBLE, TWEAK_TONESTACK, TWEAK_FLOAT32};
    ASSERT_EQ(map.m_components.size(), 8u);
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(map.m_components[i].kind, kinds[i]) << i;
    // The valve icon follows the stage configuration: a pentode icon for any non-zero value.
    korBitmap triodeIcon(wxString::FromUTF8(korAssetPath("skins/tweak_tube_v2.png")), wxBITMAP_TYPE_PNG);
    korBitmap pentodeIcon(wxString::FromUTF8(korAssetPath("skins/tweak_pentode.png")), wxBITMAP_TYPE_PNG);
    ASSERT_TRUE(triodeIcon.isUsable() && pentodeIcon.isUsable());
    // The sizes are compared first so that the row comparison stays inside both pictures. Each row
    // is compared by itself at four bytes a pixel, and a null icon counts as different.
    auto same = [](const korBitmap* a, const korBitmap& b) {
        if (!a || a->width != b.width || a->height != b.height) return false;
        for (int32_t y = 0; y < b.height; ++y)
            if (std::memcmp(a->pixelAt(0, y), b.pixelAt(0, y), static_cast<size_t>(b.width) * 4) != 0) return false;
        return true;
    };
    EXPECT_TRUE(same(map.m_components[0].pIcon, triodeIcon));
    EXPECT_TRUE(same(map.m_components[1].pIcon, pentodeIcon));
    // Without this check the two above would also pass if both files held the same picture.
    EXPECT_FALSE(same(map.m_components[1].pIcon, triodeIcon));
    // These six have a column and no position. The tone stack after them was given 200, 300 and
    // keeps it, so the layout leaves it out of the columns.
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_TRUE(korTweakIsColumnPlaced(map.m_components[i])) << i;
        EXPECT_EQ(map.m_components[i].column, 0) << i;
    }
    EXPECT_EQ(map.m_components[6].x, 200);
    EXPECT_EQ(map.m_components[6].y, 300);
    EXPECT_EQ(map.m_components[7].column, 4);
    EXPECT_EQ(map.m_components[7].fRangeA, 5.0f);
    EXPECT_EQ(map.m_components[7].fCurve, 0.3f);
    // Two valves between two column increments share one column.
    map.layoutComponents(750, 402);
    // Column 0 holds six icons, so the first lies at 201 - 160 = 41 and the second at 105. The
    // distance stays 64 however many share the column.
    EXPECT_EQ(map.m_components[1].y - map.m_components[0].y, 64);
}

TEST(TweakMap, MissingPictureGetsAStandInAndOneLogLine) {
    // The capture is made before the map, so a warning from the first picture onwards is counted.
    korLogCapture log;
    korTweakComponentMap map;
    map.addPicture("tweak_not_in_the_skin.png", "Lost", -1, -1);
    map.addPicture("tweak_not_in_the_skin.png", "Lost again", -1, -1);
    map.addPicture("tweak_arrow_right.png", nullptr, -1, -1);
    ASSERT_EQ(map.m_components.size(), 3u);
    for (size_t i = 0; i < 2; ++i) {
        const tweakComponent& c = map.m_components[i];
        ASSERT_NE(c.pIcon, nullptr);
        EXPECT_TRUE(c.pIcon->isUsable());
        EXPECT_EQ(c.iconWidth, korTweakComponentMap::kStandInSide);
        EXPECT_EQ(c.iconHeight, korTweakComponentMap::kStandInSide);
    }
    // The missing picture is asked for twice and reported once. The second count covers warnings
    // of any text, so it also shows that the picture that exists raised none.
    EXPECT_EQ(log.count(KOR_LOG_WARNING, "tweak_not_in_the_skin.png"), 1);
    EXPECT_EQ(log.count(KOR_LOG_WARNING), 1) << "the skin's own picture loads";
    map.layoutComponents(750, 402);
    EXPECT_EQ(map.hitTest(map.m_components[0].x + 5, map.m_components[0].y + 5), 0);
}

// ------------------------------------------------------------ page dispatch

// A module that records its preparation next to the pages' openings.
class RecordingModule : public korcModuleCore<float, 0> {
public:
    // The list of events belongs to the caller and must outlive the module. It is the same list
    // the page openers write to, and that is what makes the order of page and preparation visible.
    RecordingModule(Ux_miscNativeAccess* engine, std::vector<std::string>& events)
        : korcModuleCore<float, 0>(engine), m_events(events) {}
    const char* getName() override { return "recording"; }
    int32_t getCategory() override { return 6; }
    Ux_korModulePanel* createGUI(wxWindow*, const korPoint&) override { return nullptr; }
    int32_t OnSetPreset(const void*, int32_t) override { return 1; }
    int32_t getPresetSize() override { return 4; }
    // The buffer has the four bytes that getPresetSize announces, and make_unique fills them with
    // zeros.
    std::unique_ptr<uint8_t[]> OnGetPreset() override { return std::make_unique<uint8_t[]>(4); }
    // Both overrides note the call and do not pass it on to the base class, so no real preparation
    // takes place in these tests.
    void prepare() override { m_events.push_back("prepare"); }
    void unprepare() override { m_events.push_back("unprepare"); }

private:
    std::vector<std::string>& m_events;
};

// Replaces the opener of each listed kind by one that records the request, so the dispatch can be
// tested without a window. The former openers are kept and put back afterwards, since the registry
// outlives a single test.
class TweakDispatch : public ::testing::Test {
protected:
    static constexpr int32_t kKinds[] = {TWEAK_GENFILTER,        TWEAK_GENFILTER_DOUBLE, TWEAK_TONESTACK,
                                         TWEAK_TUBE,             TWEAK_NFB,              TWEAK_FLOAT32,
                                         TWEAK_DB,               TWEAK_DB_DOUBLE,        TWEAK_IMPULSE_RESPONSE,
                                         TWEAK_FREQUENCY_RESPONSE, TWEAK_THD_ANALYSIS,   TWEAK_OSCILLOSCOPE,
                                         TWEAK_TRANSIENT,        TWEAK_POWER_SUPPLY,     TWEAK_POWER_SUPPLY_35,
                                         TWEAK_SIGNAL_IO,        TWEAK_TRANSFORMER,      TWEAK_PICTURE};
    void SetUp() override {
        // Registering returns the opener it replaces, and these are stored in the order of kKinds.
        // The new opener captures this fixture, so it must not stay registered once the fixture is
        // gone.
        for (int32_t kind : kKinds)
            saved.push_back(korRegisterTweakPage(kind, [this](const korTweakPageRequest& r) {
                events.push_back("page " + r.caption);
                // The request is copied, but the component, module and parent in it are pointers,
                // so they are checked while those objects still exist.
                requests.push_back(r);
            }));
    }
    void TearDown() override {
        // The index ties saved[i] to kKinds[i]. This also brings back a page that a test has
        // removed.
        for (size_t i = 0; i < std::size(kKinds); ++i) korRegisterTweakPage(kKinds[i], saved[i]);
    }
    std::vector<korTweakPageOpener> saved;
    std::vector<std::string> events;
    std::vector<korTweakPageRequest> requests;
    korTestEngine engine;
};

TEST_F(TweakDispatch, EachKindOpensItsPageAndOnlySettingsPagesPrepareAgain) {
    RecordingModule module(&engine, events);
    // Only passed through to the page: any address will do.
    alignas(16) char slot[16];
    auto* parent = reinterpret_cast<wxWindow*>(slot);
    struct Case {
        int32_t kind;
        const char* caption;
        bool resizable;
        bool prepared;
    };
    // All the kinds of kKinds are here except the picture, which is tested after the loop. The
    // analyses, supplies, shaping and transformer pages have captions of their own and ignore the
    // label "Bright".
    const Case cases[] = {
        {TWEAK_GENFILTER, "Bright", true, false},
        {TWEAK_GENFILTER_DOUBLE, "Bright", true, false},
        {TWEAK_TONESTACK, "Bright", true, true},
        {TWEAK_TUBE, "Bright", false, true},
        {TWEAK_NFB, "Bright", true, true},
        {TWEAK_FLOAT32, "Bright", true, true},
        {TWEAK_DB, "Bright", true, false},
        {TWEAK_DB_DOUBLE, "Bright", true, false},
        {TWEAK_IMPULSE_RESPONSE, "Save as IR...", false, false},
        {TWEAK_FREQUENCY_RESPONSE, "Frequency response", false, false},
        {TWEAK_THD_ANALYSIS, "Harmonic Distortion Analysis", false, false},
        {TWEAK_OSCILLOSCOPE, "Oscilloscope", false, false},
        {TWEAK_TRANSIENT, "Transient", false, false},
        {TWEAK_POWER_SUPPLY, "Power supply", true, true},
        {TWEAK_POWER_SUPPLY_35, "Power supply", false, true},
        {TWEAK_SIGNAL_IO, "Input & Output shaping", true, true},
        {TWEAK_TRANSFORMER, "Audio transformer", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(korTweakKindName(c.kind));
        // Both lists are emptied for each case, so the comparison covers this one opening and an
        // event left by the case before cannot hide a missing one.
        events.clear();
        requests.clear();
        tweakComponent component;
        component.kind = c.kind;
        component.pLabel = "Bright";
        EXPECT_TRUE(korOpenTweakPage(component, &module, parent));
        std::vector<std::string> want = {std::string("page ") + c.caption};
        // The module is prepared after the page has returned, in this order, so that it takes up
        // what was edited. The filter, level and analysis pages cause no new preparation.
        if (c.prepared) want.insert(want.end(), {"unprepare", "prepare"});
        EXPECT_EQ(events, want);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].resizable, c.resizable);
        // wxDEFAULT_DIALOG_STYLE does not contain the resize border, so this check and the next
        // are independent: one tests the extra bit, the other that the usual bits are complete.
        EXPECT_EQ(korTweakPageStyle(requests[0]) & wxRESIZE_BORDER, c.resizable ? wxRESIZE_BORDER : 0);
        EXPECT_EQ(korTweakPageStyle(requests[0]) & wxDEFAULT_DIALOG_STYLE, wxDEFAULT_DIALOG_STYLE);
        EXPECT_EQ(requests[0].component, &component);
        EXPECT_EQ(requests[0].module, &module);
        EXPECT_EQ(requests[0].parent, parent);
    }
    // A null label gives an empty caption; pictures open nothing.
    events.clear();
    tweakComponent unlabelled;
    unlabelled.kind = TWEAK_TUBE;
    EXPECT_TRUE(korOpenTweakPage(unlabelled, &module, parent));
    EXPECT_EQ(events, (std::vector<std::string>{"page ", "unprepare", "prepare"}));
    events.clear();
    tweakComponent picture;
    picture.kind = TWEAK_PICTURE;
    picture.pLabel = "Channel fork";
    // SetUp registered an opener for pictures as well, so a dispatch that wrongly went through
    // would leave an event and fail the last check.
    EXPECT_FALSE(korOpenTweakPage(picture, &module, parent));
    EXPECT_TRUE(events.empty());
}

TEST_F(TweakDispatch, KindWithoutAPageOpensNothingAndLogsOneLine) {
    RecordingModule module(&engine, events);
    // A null opener removes the page. The return value, the fixture's own recorder, can be dropped
    // because TearDown restores the opener that was there before SetUp.
    korRegisterTweakPage(TWEAK_TUBE, nullptr);
    korLogCapture log;
    tweakComponent valve;
    valve.kind = TWEAK_TUBE;
    valve.pLabel = "V1";
    EXPECT_FALSE(korOpenTweakPage(valve, &module, nullptr));
    EXPECT_TRUE(events.empty()) << "no page, nothing edited: no new preparation";
    // The log line has to name the page that is absent, so that a reader of the log can tell which
    // one it was.
    EXPECT_EQ(log.countText("TweakModuleTubeV2"), 1);
    // The other kinds still open theirs.
    valve.kind = TWEAK_NFB;
    EXPECT_TRUE(korOpenTweakPage(valve, &module, nullptr));
}

// ------------------------------------------------------------ the catalogue

// The recorder's name for each kind, with its precision.
std::string recorderKind(const tweakComponent& c, bool* isDouble) {
    *isDouble = c.kind == TWEAK_GENFILTER_DOUBLE || c.kind == TWEAK_DB_DOUBLE;
    // The recorder uses one name for both precisions, so the float and double kinds share a return
    // and the flag tells them apart. A kind not listed gives "?", which then shows up as a
    // mismatch with the recorded name.
    switch (c.kind) {
        case TWEAK_PICTURE: return "picture";
        case TWEAK_SIGNAL_IO: return "signalio";
        case TWEAK_TUBE: return "tube";
        case TWEAK_GENFILTER:
        case TWEAK_GENFILTER_DOUBLE: return "genfilter";
        case TWEAK_TONESTACK: return "tonestack";
        case TWEAK_POWER_SUPPLY: return "powersupply";
        case TWEAK_POWER_SUPPLY_35: return "powersupply35";
        case TWEAK_NFB: return "nfb";
        case TWEAK_DB:
        case TWEAK_DB_DOUBLE: return "db";
        case TWEAK_FLOAT32: return "float32";
        case TWEAK_TRANSFORMER: return "transformer";
        default: return "?";
    }
}

// The module is asked for its components twice, once by the recorder and once through the map, and
// the two results are compared entry by entry. It is a template because float and double modules
// are different types.
template <typename Module>
void compareWithRecorder(Module* module, const std::string& name, int32_t& modulesWithStages) {
    SCOPED_TRACE(name);
    korTweakRecorder recorder;
    recorder.iCurrentColumn = 1;  // where the map starts a module's columns
    module->OnCreateTweakComponents(&recorder);
    korTweakComponentMap map;
    map.fillFor(module);
    // Five analysis entries and the input symbol, the module's, the output symbol.
    ASSERT_GE(map.m_components.size(), 8u);
    // Six entries stand before the module's own and one after. With the minimum of 8 checked
    // above, the range holds at least one entry: 8 - 6 - 1 = 1.
    const std::vector<tweakComponent> own(map.m_components.begin() + 6, map.m_components.end() - 1);
    // The output symbol stands one column after the module's last. For a module that leaves the
    // column at 1 this is 2, as in the test without a module.
    EXPECT_EQ(map.m_components.back().column, recorder.iCurrentColumn + 1);
    // A module that records nothing must give the placeholder as its single entry. It returns
    // here, so it is not counted and its icons are not checked against the board.
    if (recorder.entries.empty()) {
        ASSERT_EQ(own.size(), 1u);
        EXPECT_STREQ(own[0].pLabel, "No editable components...");
        return;
    }
    ++modulesWithStages;
    ASSERT_EQ(own.size(), recorder.entries.size());
    for (size_t i = 0; i < own.size(); ++i) {
        SCOPED_TRACE(i);
        const tweakComponent& c = own[i];
        const korTweakRecorder::Entry& e = recorder.entries[i];
        bool isDouble = false;
        EXPECT_EQ(recorderKind(c, &isDouble), e.kind);
        // These two kinds alone exist once for each precision; for the others the flag says
        // nothing and is not compared.
        if (e.kind == "genfilter" || e.kind == "db") EXPECT_EQ(isDouble, e.bLiveIsDouble);
        EXPECT_EQ(c.pStruct, e.pStruct);
        EXPECT_EQ(c.pStruct2, e.pStruct2);
        EXPECT_EQ(c.pLive, e.pLive);
        // The map keeps a null label while the recorder holds a string, so null is taken as empty
        // before the two are compared.
        EXPECT_EQ(std::string(c.pLabel ? c.pLabel : ""), e.label);
        EXPECT_EQ(c.column, e.column);
        EXPECT_EQ(c.flag, e.flag);
        EXPECT_EQ(c.option, e.option);
        // Pictures and tone stacks are compared for position because their entry points accept
        // one. This comes before layoutComponents, which fills in the positions left at -1.
        if (e.kind == "picture" || e.kind == "tonestack") {
            EXPECT_EQ(c.x, e.x);
            EXPECT_EQ(c.y, e.y);
        }
        if (e.kind == "float32") {
            EXPECT_EQ(c.fRangeA, e.rangeA);
            EXPECT_EQ(c.fRangeB, e.rangeB);
            EXPECT_EQ(c.fCurve, e.curve);
        }
        ASSERT_NE(c.pIcon, nullptr);
        EXPECT_GT(c.iconWidth, 0);
    }
    // On the generated board every icon lies whole on the board: one that
    // sticks out is cut off and cannot be clicked where it is drawn.
    korBitmap board(wxString::FromUTF8(korAssetPath("skins/circuitboard.jpg")), wxBITMAP_TYPE_ANY);
    ASSERT_TRUE(board.isUsable());
    // The size comes from the board picture itself, so the check follows the skin if its board
    // changes.
    map.layoutComponents(board.width, board.height);
    for (const tweakComponent& c : map.m_components) {
        const korTweakRect r = korTweakIconRect(c);
        // The icon's rectangle is in row coordinates, which start 5 before the board. Both limits
        // are therefore shifted: on a board 750 wide an icon may reach from 5 to 755.
        EXPECT_TRUE(r.left >= 5 && r.top >= 5 && r.left + r.width <= board.width + 5 &&
                    r.top + r.height <= board.height + 5)
            << korTweakKindName(c.kind) << " " << (c.pLabel ? c.pLabel : "") << " at " << c.x << ", " << c.y;
    }
}

TEST(TweakCatalogue, EveryModulesStagesLandInTheMapAsRecorded) {
    // Opened before the modules are built, so the check at the end covers the pictures of the
    // whole catalogue.
    korLogCapture log;
    std::vector<MODULE_CORE_INFO> catalogue;
    korBuildModuleCatalogue(catalogue);
    // Declared before the loop because the modules are built on this engine and must be destroyed
    // before it.
    korTestEngine engine(48000.0f);
    int32_t built = 0, withStages = 0;
    for (const MODULE_CORE_INFO& entry : catalogue) {
        if (entry.isWithdrawn()) continue;
        ++built;
        // The create function hands over a bare pointer, and the unique_ptr deletes the module at
        // the end of its round, before the next entry is built.
        std::unique_ptr<korcModuleCore<float, 0>> f(entry.createFloat(&engine));
        std::unique_ptr<korcModuleCore<double, 1>> d(entry.createDouble(&engine));
        ASSERT_TRUE(f && d) << entry.name;
        // withStages is passed by reference and goes up by at most one a call. Each entry is
        // compared in two precisions, so the upper limit checked below is 2 * built.
        compareWithRecorder(f.get(), entry.name + " (float)", withStages);
        compareWithRecorder(d.get(), entry.name + " (double)", withStages);
    }
    // The lower limits keep the test from passing on an empty catalogue or on modules that all
    // record nothing, in which case the loop would have compared almost nothing.
    EXPECT_GT(built, 60);
    EXPECT_GT(withStages, 20);
    EXPECT_LT(withStages, 2 * built) << "some modules have nothing to tweak";
    // Every picture the modules name is in the generated skin.
    EXPECT_EQ(log.countText("a stand-in is drawn"), 0);
}

}  // namespace

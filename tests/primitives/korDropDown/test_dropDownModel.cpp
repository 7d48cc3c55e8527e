// The drop-down's parts without a window: the item model and its keys,
// steps, tips and path matching; the fitted text; the list popup's geometry,
// thumb and row order.
#include <gtest/gtest.h>

#include <vector>

#include "primitives/korDropDown/korDropDown.h"

namespace {

// The test keeps three numbers apart: the index in the list, the id given by the caller (7, 3, 1)
// and the key that appendItem hands out and returns. Keys start at 0 and equal the index only
// until the first clear.
TEST(DropDownModel, KeysStepsAndTips) {
    korDropDownModel m;
    EXPECT_EQ(m.selectionTip(), "No items");
    EXPECT_EQ(m.appendItem("Clean", "", 7), 0);
    EXPECT_EQ(m.appendItem("Crunch", "", 3), 1);
    EXPECT_EQ(m.selectionTip(), "Available items");
    // Nothing selected: next takes the first item, previous does nothing.
    EXPECT_EQ(m.stepTarget(+1), 0);
    // -1 means there is no target. Plain arithmetic from the empty selection of -1 would give -2,
    // so a step down has to be caught before it is used as an index.
    EXPECT_EQ(m.stepTarget(-1), -1);
    m.selection = 1;
    EXPECT_EQ(m.stepTarget(+1), -1) << "next at the last item";
    EXPECT_EQ(m.stepTarget(-1), 0);
    m.selection = 0;
    EXPECT_EQ(m.stepTarget(-1), -1) << "previous at the first item";
    EXPECT_EQ(m.indexOfId(3), 1);
    EXPECT_EQ(m.indexOfId(99), -1);
    // Keys go on counting after a clear.
    m.clear();
    EXPECT_EQ(m.selection, -1);
    // This item sits at index 0 but gets key 2, because keys 0 and 1 were used before the clear. A
    // key kept from the old list therefore finds nothing instead of pointing at a new item.
    EXPECT_EQ(m.appendItem("Lead 100%", "", 1), 2);
    EXPECT_EQ(m.indexOfKey(2), 0);
    EXPECT_EQ(m.indexOfKey(0), -1);
    m.selection = 0;
    // The model doubles the percent sign, since printf-style formatting turns "%%" back into a
    // single "%".
    EXPECT_EQ(m.selectionTip(), "Lead 100%%") << "the tip shows the text as it stands";
}

// The whole path is compared, not just the file name, so "a.wav" and "cab/a.wav" differ. Two empty
// paths count as the same.
TEST(DropDownModel, PathsMatchWithoutCaseAndWithEitherSeparator) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"sub/File.WAV", "SUB\\file.wav", true}, {"cab\\a.wav", "cab/a.wav", true},
        {"cab/a.wav", "cab/b.wav", false},        {"a.wav", "cab/a.wav", false},
        {"", "", true},
    };
    for (const Case& c : cases) EXPECT_EQ(korDropDownSamePath(c.a, c.b), c.same) << c.a << " " << c.b;
    korDropDownModel m;
    m.appendItem("A", "cab\\a.wav", 1);
    m.appendItem("B", "SUB\\file.wav", 2);
    // The lookup has to accept both differences at once, case and separator. It returns the index
    // 1, not the id 2.
    EXPECT_EQ(m.indexOfPath("sub/File.WAV"), 1);
}

// At 7 pixels a character, 70 pixels hold ten: seven of the text plus the three dots. The dots are
// the least a cut text shrinks to, so "Anything" in 10 pixels still gives "...", which is 21
// pixels wide. An empty text stays empty.
TEST(DropDownModel, FittedTextKeepsTheBeginningOrTheEnd) {
    const auto measure = [](const wxString& t) { return int32_t(t.length()) * 7; };  // 7 pixels a character
    struct Case {
        const char* text;
        int32_t width;
        bool keepBeginning;
        const char* shown;
    } cases[] = {
        {"Clean", 70, true, "Clean"},
        {"Clean", 70, false, "Clean"},
        {"My long program name", 70, true, "My long..."},
        {"impulses/cab/4x12 close.wav", 70, false, "...ose.wav"},
        {"Anything", 10, true, "..."},
        {"", 10, false, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(korDropDownFitText(c.text, c.width, c.keepBeginning, measure), c.shown) << c.text;
}

// An impulse's name in parts: the collection shortened first, the name kept.
TEST(DropDownModel, FittedPartsKeepTheLastPartWhole) {
    const auto measure = [](const wxString& t) { return int32_t(t.length()) * 7; };
    struct Case {
        const char* text;
        int32_t width;
        const char* shown;
    } cases[] = {
        {"Studio | Close", 140, "Studio | Close"},
        {"Factory Collection | M11 4x12 | talby (b)", 280, "Factory Collec... | M11 4x12 | talby (b)"},
        {"Factory Collection | M11 4x12 | talby (b)", 175, "... | M11... | talby (b)"},
        {"Factory Collection | M11 4x12 | talby (b)", 140, "... | ... | talby..."},
        {"A | B", 7, "..."},
    };
    for (const Case& c : cases) EXPECT_EQ(korDropDownFitPartsText(c.text, c.width, measure), c.shown) << c.text;
}

// A page holds at most 15 rows of 16 pixels, plus 8 for the frame: 15 * 16 + 8 = 248. From 16 rows
// on, a bar takes 12 of the 300 pixels of width. The selected row is put in the middle of the
// page, 30 - 7 = 23, but no further than the last page: 98 - 7 = 91 becomes 100 - 15 = 85.
TEST(DropDownPopup, Geometry) {
    struct Case {
        int32_t rows, selected;
        int32_t pageRows, height, bar, firstRow;
    } cases[] = {
        {1, 0, 1, 24, 0, 0},     {15, 14, 15, 248, 0, 0}, {16, -1, 15, 248, 12, 0},
        {100, 30, 15, 248, 12, 23}, {100, 98, 15, 248, 12, 85}, {100, -1, 15, 248, 12, 0},
    };
    for (const Case& c : cases) {
        const korDropDownPopupLayout l = korDropDownPopupLayout::of(c.rows, c.selected);
        EXPECT_EQ(l.pageRows, c.pageRows) << c.rows;
        EXPECT_EQ(l.height, c.height) << c.rows;
        EXPECT_EQ(l.scrollBarWidth, c.bar) << c.rows;
        EXPECT_EQ(l.paged, c.bar != 0) << c.rows;
        EXPECT_EQ(l.firstRow, c.firstRow) << c.rows << " " << c.selected;
        EXPECT_EQ(korDropDownPopupLayout::kWidth - l.scrollBarWidth, c.bar ? 288 : 300);
    }
    // Scrolling stops at the last page; the thumb stays inside the track.
    const korDropDownPopupLayout l = korDropDownPopupLayout::of(100, -1);
    EXPECT_EQ(l.clampFirstRow(1000), 85);
    EXPECT_EQ(l.clampFirstRow(-3), 0);
    int32_t top = 0, length = 0;
    // The track is 240 pixels, the height without the 8 extra. The thumb takes the visible share,
    // 240 * 15 / 100 = 36, and at row 85 starts at 204, so it ends exactly at the track's end.
    l.thumb(85, top, length);
    EXPECT_EQ(length, 36);
    EXPECT_EQ(top + length, 240);
    l.thumb(0, top, length);
    EXPECT_EQ(top, 0);
}

// The result lists indexes into items, which itself keeps its order. Ids 3, 1, 2, 1 give 1, 3, 2,
// 0; the two items with id 1 stay in list order, so the sort has to be stable.
TEST(DropDownPopup, RowsSortByIdWhenIdsAreShown) {
    std::vector<korDropDownItem> items = {{0, "c", 3, ""}, {1, "a", 1, ""}, {2, "b", 2, ""}, {3, "a2", 1, ""}};
    EXPECT_EQ(korDropDownRowOrder(items, true), (std::vector<int32_t>{1, 3, 2, 0})) << "equal ids keep their order";
    EXPECT_EQ(korDropDownRowOrder(items, false), (std::vector<int32_t>{0, 1, 2, 3}));
}

}  // namespace

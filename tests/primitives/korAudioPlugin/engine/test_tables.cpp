// The fixed tables of the engine: parameter descriptors, the 0..1 mapping,
// option value reading and the catalogue layout.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>

#include "primitives/korAudioPlugin/engine/korModuleCatalogueLayout.h"
#include "primitives/korAudioPlugin/engine/korOptionValues.h"
#include "primitives/korAudioPlugin/engine/korStockParameterTable.h"

namespace {

// Returns the address of the row itself, not a copy, so the table has to outlive the call. An id
// without a row gives null, which callers must check for.
const korStockParameterRow* rowOf(int32_t id) {
    for (const auto& r : korStockParameterRows())
        if (r.controlId == id) return &r;
    return nullptr;
}

}  // namespace

TEST(StockParameterTable, RowsAreUniqueInRangeAndAutomatableListLeads) {
    auto rows = korStockParameterRows();
    auto ids = korStockAutomatableIds();
    ASSERT_EQ(rows.size(), 161u);
    ASSERT_EQ(ids.size(), 37u);
    std::set<int32_t> seen;
    for (const auto& r : rows) {
        EXPECT_TRUE(r.controlId >= 0 && r.controlId < KOR_STOCK_PARAMETER_COUNT) << r.controlId;
        // insert reports false in its second member when the id was already there, so this check
        // finds duplicates without a second pass.
        EXPECT_TRUE(seen.insert(r.controlId).second) << "duplicate id " << r.controlId;
        ASSERT_NE(r.name, nullptr);
        // A short name is optional and at most eight characters long. The loop further down makes
        // it compulsory for the automatable rows.
        if (r.shortName) {
            EXPECT_LE(std::strlen(r.shortName), 8u) << r.controlId;
        }
        EXPECT_LT(r.minimum, r.maximum) << r.controlId;
        EXPECT_TRUE(r.kind == 1 || r.kind == 2 || r.kind == 4) << r.controlId;
    }
    // The first 37 rows must follow the automatable list exactly, so that index i means the same
    // parameter in both tables. Inserting or moving a row in that part shifts every index after
    // it.
    for (size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(rows[i].controlId, ids[i]) << i;
        EXPECT_NE(rows[i].shortName, nullptr) << i;
    }
    EXPECT_EQ(ids[18], 28);
    EXPECT_STREQ(rows[18].shortName, "Out Vol");
    EXPECT_EQ(ids[16], 4);
    EXPECT_EQ(ids[36], 266);
    // Id 5 has no row although it lies within the allowed range. The ids have gaps, so being in
    // range does not prove that a row exists.
    EXPECT_EQ(rowOf(5), nullptr);
}

TEST(StockParameterTable, SampledRowsCarryTheirNamesRangesAndKinds) {
    struct Want { int32_t id; const char* name; const char* shortName; float mn, mx; int32_t kind; };
    // A null short name is itself an expectation: the row must have none. The kinds are 1 for
    // integer, 2 for float and 4 for switch.
    const Want wants[] = {
        {202, "Input level", nullptr, -32, 32, 2},
        {24, "Reverb length", "RevrbLen", 0, 3000, 2},
        {4, "Clean", "CleanDrt", 0, 1, 4},
        {14, "Type (1st)", nullptr, 0, 10, 1},
        {100, "Enable or disable filter (8th)", nullptr, 0, 1, 4},
        {75, "Second order filter (3rd)", nullptr, 0, 1, 4},
        {78, "Db (4th)", nullptr, -24, 24, 2},
        {98, "Type (7th)", nullptr, 0, 10, 1},
        {111, "Threshold", nullptr, -48, 0, 2},
        {72, "Echo amount", nullptr, -24, 0, 2},
        {233, "Feedback", nullptr, -1, 1, 2},
        {262, "Attack speed (ms)", "Attack", 1, 500, 2},
        {199, "Presence", "Presence", 0, 10, 2},
        {232, "Delay 2", nullptr, 0, 100, 2},
        {172, "Custom gate frequency", nullptr, 10, 22000, 2},
    };
    for (const auto& w : wants) {
        const auto* r = rowOf(w.id);
        ASSERT_NE(r, nullptr) << w.id;
        EXPECT_STREQ(r->name, w.name) << w.id;
        if (w.shortName) EXPECT_STREQ(r->shortName, w.shortName) << w.id;
        else EXPECT_EQ(r->shortName, nullptr) << w.id;
        // The limits are compared exactly. They are all whole numbers that a float represents
        // without rounding.
        EXPECT_EQ(r->minimum, w.mn) << w.id;
        EXPECT_EQ(r->maximum, w.mx) << w.id;
        EXPECT_EQ(r->kind, w.kind) << w.id;
    }
}

TEST(AutomationMapping, NormalisedAndOwnUnitsConvertBothWays) {
    // Output level -32..32: 0.5 is 0 dB, and back.
    EXPECT_FLOAT_EQ(korNormalisedToFloat(-32, 32, 0.5), 0.0f);
    // The range is 64 wide, so 0.25 gives -32 + 0.25 * 64 = -16. The way back is (-16 + 32) / 64 =
    // 0.25.
    EXPECT_FLOAT_EQ(korNormalisedToFloat(-32, 32, 0.25), -16.0f);
    EXPECT_FLOAT_EQ(korParameterToNormalised(2, -32, 32, -16.0), 0.25f);
    // Not clamped.
    EXPECT_FLOAT_EQ(korParameterToNormalised(2, 0, 10, 20.0), 2.0f);
    // Switch: 0.5 itself is off.
    EXPECT_FALSE(korNormalisedToBool(0.5));
    EXPECT_TRUE(korNormalisedToBool(0.5000001));
    EXPECT_FLOAT_EQ(korParameterToNormalised(4, 0, 1, 1.0), 1.0f);
    EXPECT_FLOAT_EQ(korParameterToNormalised(4, 0, 1, 0.0), 0.0f);
    // Integers: floor(s + 0.01).
    EXPECT_EQ(korNormalisedToInt(0, 10, 0.2995), 3);
    // 0.2985 of 10 is 2.985, and adding 0.01 gives 2.995, which floors to 2. The line before
    // reaches 3.005 and gives 3. The small addition keeps a value that rounding left just under a
    // whole number from dropping by one.
    EXPECT_EQ(korNormalisedToInt(0, 10, 0.2985), 2);
    EXPECT_EQ(korUnitToInt(2.995), 3);
    EXPECT_EQ(korUnitToInt(2.985), 2);
    // Converting an out-of-range double or a NaN to an integer is undefined in C++, so both have
    // to be caught before the cast. Large values stop at the maximum and NaN becomes 0.
    EXPECT_EQ(korUnitToInt(1e30), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(korUnitToInt(std::nan("")), 0);
    EXPECT_TRUE(korUnitToBool(0.6));
    EXPECT_FALSE(korUnitToBool(0.5));
    // Cleaning: an empty range gives infinity or NaN -> 0.5; subnormal -> 0.
    EXPECT_FLOAT_EQ(korParameterToNormalised(2, 1, 1, 2.0), 0.5f);
    // With both limits at 1 the division is 0 / 0, a NaN. The line before divides 1 by 0 and gets
    // infinity.
    EXPECT_FLOAT_EQ(korParameterToNormalised(2, 1, 1, 1.0), 0.5f);
    EXPECT_EQ(korCleanAutomationValue(1e-40), 0.0f);
    // 1e300 is finite as a double but too large for a float, so it counts as infinite and gives
    // 0.5.
    EXPECT_EQ(korCleanAutomationValue(1e300), 0.5f);
    EXPECT_STREQ(korParameterKindWord(1), "bIsInt");
    EXPECT_STREQ(korParameterKindWord(2), "bIsFloat");
    EXPECT_STREQ(korParameterKindWord(4), "bIsBool");
    EXPECT_STREQ(korParameterKindWord(3), "UNKNOWN TYPE");
}

TEST(OptionValues, IntegersReadLeadingDigitsAndSaturate) {
    struct Case { const char* text; int32_t def; int32_t want; };
    // Only the exact lower-case "nan" selects the default; "NaN" has no leading digit and reads as
    // 0. Signs and leading spaces are not skipped either. 4294967297 is 2^32 + 1, which would wrap
    // to 1 in 32-bit arithmetic, so it shows that the reader saturates.
    const Case cases[] = {
        {"nan", 64, 64},     {"NaN", 64, 0},       {"12", 7, 12},       {"12abc", 7, 12},
        {"-5", 7, 0},        {" 3", 7, 0},         {"", 7, 0},          {"abc", 7, 0},
        {"007", 7, 7},       {"2147483647", 0, 2147483647},
        {"2147483648", 0, 2147483647},             {"99999999999999999999999", 0, 2147483647},
        {"4294967297", 0, 2147483647},
    };
    for (const auto& c : cases) EXPECT_EQ(korParseOptionInt(c.text, c.def), c.want) << c.text;
}

TEST(OptionValues, BooleansAcceptTrueYesOnInAnyCase) {
    struct Case { const char* text; bool def; bool want; };
    // The whole text has to match, so "yess" and " yes" are false. Apart from the exact "nan",
    // unknown text gives false and not the default, which is why "1" turns a true default off.
    const Case cases[] = {
        {"nan", true, true}, {"nan", false, false}, {"NAN", true, false}, {"true", false, true},
        {"TRUE", false, true}, {"Yes", false, true}, {"oN", false, true}, {"1", true, false},
        {"", true, false},   {"false", true, false}, {"yess", false, false}, {" yes", false, false},
    };
    for (const auto& c : cases) EXPECT_EQ(korParseOptionBool(c.text, c.def), c.want) << c.text;
}

TEST(OptionValues, ModuleHeightIsDerivedFromTheScreenAndHeld) {
    EXPECT_EQ(korModuleHeightUnits(0, 1024), 12);
    EXPECT_EQ(korModuleHeightUnits(0, 768), 8);
    EXPECT_EQ(korModuleHeightUnits(0, 1600), 16);
    EXPECT_EQ(korModuleHeightUnits(0, 250), 2);
    EXPECT_EQ(korModuleHeightUnits(0, 100), 2);
    // 0 means that the height is derived from the screen. Any other value here is taken as given
    // and held to 2..16: 1 becomes 2, 40 becomes 16, and 9 stays.
    EXPECT_EQ(korModuleHeightUnits(1, 1024), 2);
    EXPECT_EQ(korModuleHeightUnits(40, 1024), 16);
    EXPECT_EQ(korModuleHeightUnits(9, 1024), 9);
}

TEST(CatalogueLayout, CategoriesAndSlotsStandWhereTheyBelong) {
    auto cats = korModuleCategoryLayout();
    ASSERT_EQ(cats.size(), 7u);
    // The three arrays run in parallel, in layout order. A category's id is not its position: id 5
    // comes first and id 0 third.
    const int32_t ids[] = {5, 4, 0, 2, 3, 1, 6};
    const char* names[] = {"Stomp boxes", "Amps", "Preamps", "Poweramps", "Speakers", "Effects", "Tools"};
    const int32_t buttons[] = {11, 14, 8, 9, 10, 12, 13};
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(cats[i].id, ids[i]);
        EXPECT_STREQ(cats[i].name, names[i]);
        EXPECT_EQ(cats[i].buttonType, buttons[i]);
    }
    auto slots = korModuleCatalogueLayout();
    ASSERT_EQ(slots.size(), 87u);
    // Category runs by index.
    auto catAt = [&](size_t i) { return slots[i].category; };
    for (size_t i = 0; i < 87; ++i) {
        // Category 5 has two runs, slot 0 and slots 36 to 55, so a category cannot be treated as
        // one block. Slots 66 to 86 are category 4. A slot added in the middle moves these limits
        // and the fixed indexes checked below.
        int32_t want = i == 0 ? 5 : i <= 12 ? 1 : i <= 24 ? 0 : i <= 33 ? 2 : i <= 35 ? 3
                     : i <= 55 ? 5 : i <= 65 ? 6 : 4;
        EXPECT_EQ(catAt(i), want) << i;
        // Slots 63 and 64 are hidden from the chooser. Slot 65 is engine-made like them but still
        // shown, so the two flags are independent.
        EXPECT_EQ(slots[i].showInChooser, i != 63 && i != 64) << i;
        EXPECT_EQ(slots[i].engineMade, i >= 63 && i <= 65) << i;
    }
    EXPECT_EQ(korModuleCatalogueSlotIndex("eq8"), 6);
    EXPECT_EQ(korModuleCatalogueSlotIndex("vsthost"), 2);
    EXPECT_EQ(korModuleCatalogueSlotIndex("amp_10"), 86);
    EXPECT_EQ(korModuleCatalogueSlotIndex("delay"), 51);
    EXPECT_EQ(korModuleCatalogueSlotIndex("utl_splitter_merge"), 65);
    // The lookup is case-sensitive, and an unknown name gives -1, which must not be used as an
    // index.
    EXPECT_EQ(korModuleCatalogueSlotIndex("EQ8"), -1);
    // Names have to be unique because the lookup by name returns a single index; a second slot
    // with the same name could not be reached through it.
    std::set<std::string> unique;
    for (const auto& s : slots) EXPECT_TRUE(unique.insert(s.name).second) << s.name;
}

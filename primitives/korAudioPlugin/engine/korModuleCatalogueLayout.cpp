/*
 * Keeps two constant tables, the chooser categories and the catalogue slots, and hands them out as
 * read-only spans over static storage, so nothing is allocated or copied and a caller may hold a
 * span for the whole run. A slot's position in its table is its catalogue index:
 * korBuildModuleCatalogue walks the span in order and appends one entry per slot, filled or
 * withdrawn. The name search runs over the same table, so its result fits a catalogue that was
 * empty before it was built.
 */
#include "primitives/korAudioPlugin/engine/korModuleCatalogueLayout.h"

#include <cstring>

namespace {

// Row order is the order in which korBuildModuleCategories appends the categories. It is
// independent of both the slot order and the button type: the first row carries type 11, the
// second 14.
const korModuleCategoryRow kCategories[] = {
    {KOR_CATEGORY_STOMPBOXES, "Stomp boxes", 11},
    {KOR_CATEGORY_AMPS, "Amps", 14},
    {KOR_CATEGORY_PREAMPS, "Preamps", 8},
    {KOR_CATEGORY_POWERAMPS, "Poweramps", 9},
    {KOR_CATEGORY_SPEAKERS, "Speakers", 10},
    {KOR_CATEGORY_EFFECTS, "Effects", 12},
    {KOR_CATEGORY_TOOLS, "Tools", 13},
};

// Sets showInChooser to true and engineMade to false. Both are bools filled by position, so
// swapping those members in the struct would still compile and quietly exchange their meaning.
#define KOR_SLOT(name, cat) {name, cat, true, false}

// A new slot can only go at the end. One inserted before "pre_m11", for example, would push it
// from 13 to 14, and a stored 13 would then name a different module. Each name must equal the
// token its module passes to REGISTER_CORE, since that token becomes the lookup key, and must
// occur once, because the search stops at the first match.
const korModuleCatalogueSlot kSlots[] = {
    // 0
    KOR_SLOT("noisegate2", KOR_CATEGORY_STOMPBOXES),
    // 1-12
    KOR_SLOT("fx_vcl2", KOR_CATEGORY_EFFECTS),
    KOR_SLOT("vsthost", KOR_CATEGORY_EFFECTS),
    KOR_SLOT("fx_volume", KOR_CATEGORY_EFFECTS),
    KOR_SLOT("fx_01", KOR_CATEGORY_EFFECTS),
    KOR_SLOT("fx_gr8", KOR_CATEGORY_EFFECTS),
    KOR_SLOT("eq8", KOR_CATEGORY_EFFECTS),
    KOR_SLOT("fx_02", KOR_CATEGORY_EFFECTS),
    KOR_SLOT("reverb_2", KOR_CATEGORY_EFFECTS),
    KOR_SLOT("reverb_3", KOR_CATEGORY_EFFECTS),
    KOR_SLOT("compressor2", KOR_CATEGORY_EFFECTS),
    KOR_SLOT("compressor_tube", KOR_CATEGORY_EFFECTS),
    KOR_SLOT("stereo_delay", KOR_CATEGORY_EFFECTS),
    // 13-24
    KOR_SLOT("pre_m11", KOR_CATEGORY_PREAMPS),
    KOR_SLOT("pre_m18", KOR_CATEGORY_PREAMPS),
    KOR_SLOT("pre_m13", KOR_CATEGORY_PREAMPS),
    KOR_SLOT("pre_m14", KOR_CATEGORY_PREAMPS),
    KOR_SLOT("pre_01", KOR_CATEGORY_PREAMPS),
    KOR_SLOT("pre_02", KOR_CATEGORY_PREAMPS),
    KOR_SLOT("pre_03", KOR_CATEGORY_PREAMPS),
    KOR_SLOT("pre_04", KOR_CATEGORY_PREAMPS),
    KOR_SLOT("pre_05", KOR_CATEGORY_PREAMPS),
    KOR_SLOT("pre_06", KOR_CATEGORY_PREAMPS),
    KOR_SLOT("pre_07", KOR_CATEGORY_PREAMPS),
    KOR_SLOT("pre_08", KOR_CATEGORY_PREAMPS),
    // 25-33
    KOR_SLOT("power_m11", KOR_CATEGORY_POWERAMPS),
    KOR_SLOT("power_m18", KOR_CATEGORY_POWERAMPS),
    KOR_SLOT("power_m13", KOR_CATEGORY_POWERAMPS),
    KOR_SLOT("power_01", KOR_CATEGORY_POWERAMPS),
    KOR_SLOT("power_02", KOR_CATEGORY_POWERAMPS),
    KOR_SLOT("power_03", KOR_CATEGORY_POWERAMPS),
    KOR_SLOT("power_04", KOR_CATEGORY_POWERAMPS),
    KOR_SLOT("power_05", KOR_CATEGORY_POWERAMPS),
    KOR_SLOT("power_06", KOR_CATEGORY_POWERAMPS),
    // 34-35
    KOR_SLOT("convolver", KOR_CATEGORY_SPEAKERS),
    KOR_SLOT("speaker_01", KOR_CATEGORY_SPEAKERS),
    // 36-55
    KOR_SLOT("ped_wah2", KOR_CATEGORY_STOMPBOXES),
    KOR_SLOT("vibrato", KOR_CATEGORY_STOMPBOXES),
    KOR_SLOT("ped_od1", KOR_CATEGORY_STOMPBOXES),
    KOR_SLOT("compressor_simple", KOR_CATEGORY_STOMPBOXES),
    KOR_SLOT("chorus", KOR_CATEGORY_STOMPBOXES),
    KOR_SLOT("ped_od2", KOR_CATEGORY_STOMPBOXES),
    KOR_SLOT("treblebooster", KOR_CATEGORY_STOMPBOXES),
    KOR_SLOT("fx_noisegate", KOR_CATEGORY_STOMPBOXES),
    KOR_SLOT("ped_qmb01", KOR_CATEGORY_STOMPBOXES),
    KOR_SLOT("ped_qmb04", KOR_CATEGORY_STOMPBOXES),
    KOR_SLOT("ped_qmb03", KOR_CATEGORY_STOMPBOXES),
    KOR_SLOT("wah", KOR_CATEGORY_STOMPBOXES),
    KOR_SLOT("fx_tremolo", KOR_CATEGORY_STOMPBOXES),
    KOR_SLOT("flanger", KOR_CATEGORY_STOMPBOXES),
    KOR_SLOT("fx_03", KOR_CATEGORY_STOMPBOXES),
    KOR_SLOT("delay", KOR_CATEGORY_STOMPBOXES),
    KOR_SLOT("delay2", KOR_CATEGORY_STOMPBOXES),
    KOR_SLOT("limiter", KOR_CATEGORY_STOMPBOXES),
    KOR_SLOT("fx_auto_swell", KOR_CATEGORY_STOMPBOXES),
    KOR_SLOT("fx_octapus", KOR_CATEGORY_STOMPBOXES),
    // 56-62
    KOR_SLOT("utl_tuner", KOR_CATEGORY_TOOLS),
    KOR_SLOT("utl_multi_tuner", KOR_CATEGORY_TOOLS),
    KOR_SLOT("utl_levels", KOR_CATEGORY_TOOLS),
    KOR_SLOT("utl_stereo_levels", KOR_CATEGORY_TOOLS),
    KOR_SLOT("utl_fanalyzer", KOR_CATEGORY_TOOLS),
    KOR_SLOT("utl_tube", KOR_CATEGORY_TOOLS),
    KOR_SLOT("utl_tonestack", KOR_CATEGORY_TOOLS),
    // 63-65: made by the engine itself
    {"utl_splitter_a", KOR_CATEGORY_TOOLS, false, true},
    {"utl_splitter_b", KOR_CATEGORY_TOOLS, false, true},
    {"utl_splitter_merge", KOR_CATEGORY_TOOLS, true, true},
    // 66-86
    KOR_SLOT("amp_m21", KOR_CATEGORY_AMPS),
    KOR_SLOT("amp_m22", KOR_CATEGORY_AMPS),
    KOR_SLOT("amp_m16", KOR_CATEGORY_AMPS),
    KOR_SLOT("amp_m15", KOR_CATEGORY_AMPS),
    KOR_SLOT("amp_m19", KOR_CATEGORY_AMPS),
    KOR_SLOT("amp_m20", KOR_CATEGORY_AMPS),
    KOR_SLOT("amp_m11", KOR_CATEGORY_AMPS),
    KOR_SLOT("amp_m12", KOR_CATEGORY_AMPS),
    KOR_SLOT("amp_m13", KOR_CATEGORY_AMPS),
    KOR_SLOT("amp_m14", KOR_CATEGORY_AMPS),
    KOR_SLOT("amp_m17", KOR_CATEGORY_AMPS),
    KOR_SLOT("amp_m18", KOR_CATEGORY_AMPS),
    KOR_SLOT("amp_06", KOR_CATEGORY_AMPS),
    KOR_SLOT("amp_07", KOR_CATEGORY_AMPS),
    KOR_SLOT("amp_09", KOR_CATEGORY_AMPS),
    KOR_SLOT("amp_03", KOR_CATEGORY_AMPS),
    KOR_SLOT("amp_04", KOR_CATEGORY_AMPS),
    KOR_SLOT("amp_01", KOR_CATEGORY_AMPS),
    KOR_SLOT("amp_05", KOR_CATEGORY_AMPS),
    KOR_SLOT("amp_08", KOR_CATEGORY_AMPS),
    KOR_SLOT("amp_10", KOR_CATEGORY_AMPS),
};
#undef KOR_SLOT

// The counts stop the build when a row is added or dropped by accident. They don't notice two rows
// swapped or a name changed.
static_assert(sizeof(kCategories) / sizeof(kCategories[0]) == 7);
// 87 slots give the indexes 0 to 86; appending a slot means raising this number too.
static_assert(sizeof(kSlots) / sizeof(kSlots[0]) == 87);

}  // namespace

std::span<const korModuleCategoryRow> korModuleCategoryLayout() { return kCategories; }

std::span<const korModuleCatalogueSlot> korModuleCatalogueLayout() { return kSlots; }

// Walks the table from the front, so "amp_m11" gives 72 and "AMP_M11" gives -1. An empty string
// also ends at -1, as no slot has an empty name.
int32_t korModuleCatalogueSlotIndex(const char* name) {
    // strcmp must not be given a null pointer.
    if (!name) return -1;
    for (size_t i = 0; i < sizeof(kSlots) / sizeof(kSlots[0]); ++i)
        if (std::strcmp(kSlots[i].name, name) == 0) return static_cast<int32_t>(i);
    return -1;
}

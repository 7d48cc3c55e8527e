// Where every module type stands in the module catalogue and the chooser's
// category list. Indexes of the catalogue are stored by the chain editor and
// must never move, so the layout is fixed here and modules only fill their
// own slot.
#pragma once
#include <cstdint>
#include <span>

#include "primitives/korAudioPlugin/core/korModuleDefs.h"

// One chooser category: id, display name and the skin bitmap type of its button.
struct korModuleCategoryRow {
    int32_t id;
    const char* name;
    int32_t buttonType;
};

// One catalogue slot.
struct korModuleCatalogueSlot {
    const char* name;     // registry name
    int32_t category;
    bool showInChooser;   // false only for utl_splitter_a and utl_splitter_b
    bool engineMade;      // the engine makes the record itself (the splitter family)
};

// The seven categories in chooser order.
std::span<const korModuleCategoryRow> korModuleCategoryLayout();

// The 87 catalogue slots in catalogue order.
std::span<const korModuleCatalogueSlot> korModuleCatalogueLayout();

// Catalogue index of a registry name in the layout (exact, case-sensitive), or -1.
int32_t korModuleCatalogueSlotIndex(const char* name);

// The cabinet convolver's registration and its impulse rename pairs.
#include "modules/cabinet/korConvolverModule.h"

namespace {

// Our impulse library's renames: tokens of older file names to the current ones.
constexpr korImpulseRename kOwnRenames[12] = {
    {"MicA", "Mic A"},   {"MicB", "Mic B"},      {"MicC", "Mic C"},   {"MicD", "Mic D"},
    {"Dynell", "Dynel"}, {"Dorrel", "dorrel"},   {"DORREL", "dorrel"}, {"Talbey", "talby"},
    {"Quena", "quenna"}, {"Ormell", "ormel"},    {"Cardio", "Cardia"}, {"Kone", "Cone"},
};
std::span<const korImpulseRename> g_renames{kOwnRenames};

}  // namespace

std::span<const korImpulseRename> korConvolverRenames() { return g_renames; }
void korConvolverSetRenames(const korImpulseRename* pairs, size_t count) {
    g_renames = pairs ? std::span<const korImpulseRename>(pairs, count) : std::span<const korImpulseRename>(kOwnRenames);
}

KOR_MODULE_REGISTER(convolver);

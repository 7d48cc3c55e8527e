/*
 * Fills valve stage records with factory defaults, looks up display names and converts records to
 * and from their stored bytes. Both public default functions share one filler, which resets the
 * record, sets the circuit values and then copies the type's constants from a table. Table lookups
 * check their index first, so ids out of range end in zero constants or an empty name. Storing and
 * loading walk the record as 45 four-byte words, which relies on its layout having no gaps.
 */
#include "primitives/korModeling/korcTubeSettings.h"

#include <cstring>

#include "primitives/sessionlog/korBytes.h"

namespace {

struct ValveConstants {
    float mu, ex, kg1, kp, kvb, plateResistance, gridCathode, gridPlate;
};

// Koren constants, internal plate resistance (kOhm) and the two capacitances (F)
// per valve type id. Id 18 belongs to the one-table family only.
constexpr ValveConstants kValveTable[19] = {
    {28.0f, 1.3f, 330.0f, 320.0f, 300.0f, 5.0f, 2.3e-12f, 2.4e-12f},            // 0
    {100.0f, 1.325f, 1613.1f, 774.41f, 322.5f, 62.5f, 2.3e-12f, 2.4e-12f},      // 1
    {19.82f, 1.191f, 1044.6f, 89.34f, 514.8f, 7.0f, 2.1e-12f, 2.1e-12f},        // 2
    {7.9f, 1.35f, 890.0f, 60.0f, 24.0f, 1.5f, 15e-12f, 1.5e-12f},               // 3
    {103.44f, 1.1245f, 1515.0f, 903.0f, 99.2f, 62.5f, 2.3e-12f, 2.4e-12f},      // 4
    {67.49f, 1.234f, 419.1f, 213.96f, 300.0f, 12.0f, 2.3e-12f, 2.9e-12f},       // 5
    {19.3f, 1.247f, 1263.8f, 112.98f, 300.0f, 7.0f, 2.3e-12f, 2.3e-12f},        // 6
    {9.11f, 1.067f, 290.9f, 41.51f, 33.5f, 1.2f, 16.5e-12f, 1.9e-12f},          // 7
    {19.21f, 1.35f, 570.0f, 50.17f, 46.6f, 3.0f, 6.5e-12f, 1.4e-12f},           // 8
    {8.77f, 1.265f, 1210.3f, 47.5f, 11.6f, 2.0f, 12.5e-12f, 1.6e-12f},          // 9
    {9.32f, 1.019f, 518.0f, 48.57f, 24.2f, 2.0f, 11.5e-12f, 1.6e-12f},          // 10
    {20.9f, 1.108f, 1044.6f, 192.86f, 300.0f, 7.0f, 4.1e-12f, 4.1e-12f},        // 11
    {8.49f, 1.463f, 1585.3f, 69.37f, 540.4f, 2.0f, 8e-12f, 9e-12f},             // 12
    {14.9f, 1.35f, 754.4f, 27.32f, 33.5f, 2.2f, 16e-12f, 2e-12f},               // 13
    {19.53f, 1.336f, 773.6f, 97.11f, 15.4f, 3.0f, 11.5e-12f, 1.6e-12f},         // 14
    {11.0f, 1.336f, 773.6f, 97.11f, 15.4f, 1.7f, 11.5e-12f, 1.6e-12f},          // 15
    {100.0f, 1.4f, 1060.0f, 600.0f, 300.0f, 62.5f, 2.3e-12f, 2.4e-12f},         // 16
    {90.0f, 1.325f, 1613.1f, 774.41f, 322.5f, 62.5f, 2.3e-12f, 2.4e-12f},       // 17
    {9.53f, 1.336f, 773.6f, 97.11f, 15.4f, 50.0f, 7e-12f, 1e-12f},              // 18
};

// Indexed by valve type id. Id 18 has constants above but no entry here, so its name reads as
// empty.
const char* const kValveNames[korcTubeNamedTypeCount] = {
    "6DJ8 Triode",
    "12AX7 / ECC83 Triode (Syl)",
    "12AU7 Triode",
    "6550 Pentode",
    "7025 Triode",
    "12AT7 Triode",
    "12AU7A Triode",
    "KT88 Pentode",
    "EL84 Pentode",
    "6L6GB Pentode",
    "6L6GC / 5881 Pentode",
    "6J5 / 6C5 Triode",
    "KT66 Triode mode",
    "KT66 Pentode mode",
    "6V6GT Pentode",
    "EL34 Pentode",
    "12AX7 / ECC83 Triode (Sov)",
    "12AX7 / ECC83 Triode (Custom)",
};

const char* const kCharacterNames[16] = {
    "Neutral",          "Mellow",           "Bright",           "Round",
    "Clean",            "No character",     "Lively",           "Emphasize Bass 1",
    "Emphasize Bass 2", "Emphasize Bass 3", "Emphasize Mid 1",  "Emphasize Mid 2",
    "Emphasize Mid 3",  "Emphasize Treble 1", "Emphasize Treble 2", "Emphasize Treble 3",
};

// Needs a non-null record; both callers check. The id is stored even when it is unknown, and such
// a record still gets the circuit values below.
void fillDefaults(int32_t id, korcTubeSettings* s, bool oneTableFamily) {
    *s = korcTubeSettings{};
    if (oneTableFamily) s->generation = 35;
    s->character = 5;
    s->secondSupplyFactor = 0.85f;
    s->vpp = 250.0f;
    s->valveType = id;
    s->biasAdjust = 0.0f;
    s->couplingFrequency = 10.0f;

    // Ids 12 and 13 are two modes of one valve, yet only 12 counts as a triode, so they start from
    // different circuits.
    const bool triode = isTriodeType(id);
    s->configuration = triode ? 0 : 2;

    s->classAB = 0.5f;
    s->clipLimit = 1.0f;
    s->clipSoftness = triode ? 0.0f : 1.0f;
    s->decayFactor = 0.99f;
    s->offsetScale = 0.02f;
    s->normaliseGain = 0;
    s->extraHeadroom = 0.0f;
    s->dynamicBiasAmount = 1.0f;
    s->trebleBoost = 1.0f;
    s->plateGridFeedback = -6.0f;

    s->cathodeResistor = triode ? 1.0f : 0.0f;
    s->cathodeCapacitor = 1.0f;
    s->unbypassedCathode = 0;

    s->gridResistor = triode ? 68.0f : 2.0f;
    s->attenuation = 0.0f;
    s->reservedC = 22.0f;
    s->biasTimeConstant = 25.0f;

    s->plateLoad = triode ? 100.0f : 1.0f;

    // Id 18 has a table row, but for the two-table family the limit is 17, so there it returns
    // early like an unknown id.
    const int32_t last = oneTableFamily ? 18 : 17;
    if (id < 0 || id > last) return;  // unknown types keep zero constants
    // A local copy, since the one-table family changes two values of id 1: mu goes from 100 to
    // 103.44 and the plate resistance from 62.5 to 65 kOhm.
    ValveConstants c = kValveTable[id];
    if (oneTableFamily && id == 1) {
        c.mu = 103.44f;
        c.plateResistance = 65.0f;
    }
    s->ex = c.ex;
    s->kg1 = c.kg1;
    s->kp = c.kp;
    s->kvb = c.kvb;
    s->mu = c.mu;
    s->plateResistance = c.plateResistance;
    s->gridCathodeCapacitance = c.gridCathode;
    s->gridPlateCapacitance = c.gridPlate;
    // Id 18 is not a triode, so it was given a load of 1 kOhm above; this must come later to
    // replace it.
    if (oneTableFamily && id == 18) s->plateLoad = 5.0f;
}

}  // namespace

// Unknown ids answer false, so the defaults treat them as pentodes.
bool isTriodeType(int32_t id) {
    switch (id) {
        case 0: case 1: case 2: case 4: case 5: case 6: case 11: case 12: case 16: case 17:
            return true;
        default:
            return false;
    }
}

// The result points to static text and is never null; the caller must not free it.
const char* korcTubeTypeName(int32_t id) {
    if (id < 0 || id >= korcTubeNamedTypeCount) return "";
    return kValveNames[id];
}

const char* korcTubeCharacterName(int32_t index) {
    if (index < 0 || index >= 16) return "";
    return kCharacterNames[index];
}

void korcTubeSettings::setDefaults(int32_t valveTypeId, korcTubeSettings* out) {
    if (out) fillDefaults(valveTypeId, out, false);
}

void korcTubeSettings::setDefaults35(int32_t valveTypeId, korcTubeSettings* out) {
    if (out) fillDefaults(valveTypeId, out, true);
}

// The caller provides room for 180 bytes; a null pointer writes nothing.
void korcTubeSettings::writeTo(uint8_t* out) const {
    if (!out) return;
    // Every field is four bytes; walk them in order.
    const auto* base = reinterpret_cast<const uint8_t*>(this);
    for (size_t off = 0; off < kStoredSize; off += 4) {
        // Copying the bits instead of casting the pointer lets float and integer fields share one
        // loop without breaking aliasing rules, and keeps each float's exact bit pattern.
        uint32_t v;
        std::memcpy(&v, base + off, 4);
        korPutLE<uint32_t>(out + off, v);
    }
}

bool korcTubeSettings::readFrom(const void* data, size_t size) {
    korByteReader r(data, size);
    // The reader is asked for its verdict only after the loop, so the words gather here first;
    // written straight into the record, a short input would leave it half replaced.
    uint8_t tmp[kStoredSize];
    for (size_t off = 0; off < kStoredSize; off += 4) {
        const uint32_t v = r.get<uint32_t>();
        std::memcpy(tmp + off, &v, 4);
    }
    if (!r.ok()) return false;
    // Values are taken as stored, with no range check, so ids, flags and floats may hold anything.
    // The byte copy is valid because the record is trivially copyable.
    std::memcpy(static_cast<void*>(this), tmp, kStoredSize);
    return true;
}

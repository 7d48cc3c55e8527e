// The product's parameter descriptors by control id, and the mapping between
// a host's 0..1 values and a parameter's own units.
#pragma once
#include <cstdint>
#include <span>

// Value kinds of a parameter descriptor.
enum : int32_t {
    KOR_PARAM_KIND_INT = 1,    // integer selection
    KOR_PARAM_KIND_FLOAT = 2,  // continuous
    KOR_PARAM_KIND_BOOL = 4,   // switch
};

// Number of control ids (0..511) the descriptor table covers.
inline constexpr int32_t KOR_STOCK_PARAMETER_COUNT = 512;

// One row of the product's descriptor table.
struct korStockParameterRow {
    int32_t controlId;
    const char* name;
    const char* shortName;  // null when the descriptor has none
    float minimum;
    float maximum;
    int32_t kind;
};

// All 161 described control ids: the automatable ones first, in automation
// order, then the others.
std::span<const korStockParameterRow> korStockParameterRows();

// The range of a continuous descriptor with a range (minimum below
// maximum) for control id `id`; false when it has none.
bool korStockFloatRange(int32_t id, float* minimum, float* maximum);

// The control ids made host-automatable, in automation-index order (37).
std::span<const int32_t> korStockAutomatableIds();

// The word logged for a value kind ("bIsInt", "bIsFloat", "bIsBool",
// "UNKNOWN TYPE").
const char* korParameterKindWord(int32_t kind);

// Cleans a 0..1 result: subnormal -> 0, infinite or NaN -> 0.5.
float korCleanAutomationValue(double v);

// Own units -> 0..1 for a descriptor of the given kind and range (continuous
// and integer scaled and not clamped, switch 1 or 0), cleaned.
float korParameterToNormalised(int32_t kind, float minimum, float maximum, double value);

// 0..1 -> own units.
float korNormalisedToFloat(float minimum, float maximum, double x);
int32_t korNormalisedToInt(float minimum, float maximum, double x);
bool korNormalisedToBool(double x);

// Own-unit values without scaling: integer floor(v + 0.01), switch v > 0.5.
int32_t korUnitToInt(double v);
bool korUnitToBool(double v);

// One parameter descriptor of the engine's table, by control id.
struct STOCK_PARAMETER_INFO {
    const char* name = nullptr;       // null: the id has no descriptor
    const char* shortName = nullptr;  // at most 8 characters; null when none
    float minimum = -1.0f;
    float maximum = -1.0f;
    int32_t kind = KOR_PARAM_KIND_FLOAT;
    int32_t automationIndex = -1;     // position in the automatable list, -1 when not automatable
    float cachedValue = -2000000.0f;  // last host value no module took
};

// The chain header's input level (control id 202) and output level (28): each
// kept in the engine's decibels for display and as the linear gain the chain
// runner applies, within its fader's range. All six operations hold the
// engine lock.
#include <cmath>

#include "primitives/korAudioPlugin/engine/korcGenericNative.h"

namespace {

bool isHeaderLevelId(int32_t controlId) {
    return controlId == KOR_CTRL_OUTPUT_LEVEL || controlId == KOR_CTRL_INPUT_LEVEL;
}

// Silence (the lowest finite float) gives gain 0.
double headerGain(float levelDb) {
    if (levelDb == KOR_DB_SILENCE) return 0.0;
    return std::exp(static_cast<double>(levelDb) / static_cast<double>(static_cast<float>(KOR_DB_DIVISOR)));
}

}  // namespace

template <typename T, int B>
bool korcGenericNative<T, B>::setHeaderParameterBool(int32_t controlId, bool) {
    return setHeaderParameterInt(controlId, 0);
}

template <typename T, int B>
bool korcGenericNative<T, B>::setHeaderParameterInt(int32_t controlId, int32_t) {
    korCriticalSectionLocker lock(m_lock);
    if (!isHeaderLevelId(controlId)) return false;
    // A switch or integer on a level fader resets it to 0 dB.
    if (controlId == KOR_CTRL_INPUT_LEVEL) {
        fInputLevelDb = 0;
        fInputGain = 1;
    } else {
        fOutputLevelDb = 0;
        fOutputGain = 1;
    }
    return true;
}

template <typename T, int B>
bool korcGenericNative<T, B>::setHeaderParameterFloat(int32_t controlId, float value) {
    korCriticalSectionLocker lock(m_lock);
    if (!isHeaderLevelId(controlId)) return false;
    // From a chunk, the panel, MIDI or automation alike: within the range of
    // the level's fader.
    const STOCK_PARAMETER_INFO& row = getStockParameter(controlId);
    const bool ranged = row.name && row.minimum < row.maximum;
    value = static_cast<float>(korHoldLevelDb(value, ranged ? row.minimum : KOR_OUTPUT_ADJUST_MIN_DB,
                                              ranged ? row.maximum : KOR_OUTPUT_ADJUST_MAX_DB));
    const T gain = static_cast<T>(headerGain(value));
    if (controlId == KOR_CTRL_INPUT_LEVEL) {
        fInputLevelDb = static_cast<T>(value);
        fInputGain = gain;
    } else {
        fOutputLevelDb = static_cast<T>(value);
        fOutputGain = gain;
    }
    return true;
}

template <typename T, int B>
bool korcGenericNative<T, B>::getHeaderParameterBool(int32_t controlId, bool*) {
    korCriticalSectionLocker lock(m_lock);
    return isHeaderLevelId(controlId);
}

template <typename T, int B>
bool korcGenericNative<T, B>::getHeaderParameterInt(int32_t controlId, int32_t*) {
    korCriticalSectionLocker lock(m_lock);
    return isHeaderLevelId(controlId);
}

template <typename T, int B>
bool korcGenericNative<T, B>::getHeaderParameterFloat(int32_t controlId, float* out) {
    korCriticalSectionLocker lock(m_lock);
    if (!isHeaderLevelId(controlId)) return false;
    const T db = controlId == KOR_CTRL_INPUT_LEVEL ? fInputLevelDb : fOutputLevelDb;
    if (out) *out = static_cast<float>(db);
    return true;
}

template class korcGenericNative<float, 0>;
template class korcGenericNative<double, 1>;

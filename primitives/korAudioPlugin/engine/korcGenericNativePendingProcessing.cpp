// Processing, chain editing, preparation and stream operations: placeholders
// that answer "nothing done" until the chain runner and the chain editor are
// built. Each goes when its real body arrives.
#include <cmath>

#include "primitives/korAudioPlugin/engine/korcGenericNative.h"

// Gives the engine's processing interface neutral answers: edits and preparation return false, the
// meters read silence or zero, and the process calls leave the caller's buffers untouched. State
// changes only through the sample rate, the active channel count and the audio thread id. A rate
// change still calls unprepare and then prepare, so that order is fixed here.
template <typename T, int B>
bool korcGenericNative<T, B>::moveModule(int32_t, int32_t) {
    return false;
}

template <typename T, int B>
bool korcGenericNative<T, B>::insertModuleLast(int32_t) {
    return false;
}

template <typename T, int B>
bool korcGenericNative<T, B>::deleteModule(Ux_miscCoreAccess*) {
    return false;
}

template <typename T, int B>
bool korcGenericNative<T, B>::replaceModule(Ux_miscCoreAccess*, int32_t) {
    return false;
}

template <typename T, int B>
bool korcGenericNative<T, B>::insertModuleAfter(Ux_miscCoreAccess*, int32_t) {
    return false;
}

template <typename T, int B>
bool korcGenericNative<T, B>::insertModuleBefore(Ux_miscCoreAccess*, int32_t) {
    return false;
}

template <typename T, int B>
bool korcGenericNative<T, B>::prepareProcessing() {
    return false;
}

template <typename T, int B>
bool korcGenericNative<T, B>::unprepareProcessing() {
    return false;
}

template <typename T, int B>
bool korcGenericNative<T, B>::OnPrepareProcessing() {
    return false;
}

template <typename T, int B>
bool korcGenericNative<T, B>::OnUnprepareProcessing() {
    return false;
}

template <typename T, int B>
void korcGenericNative<T, B>::doSkipProcessing(bool, bool) {}

template <typename T, int B>
void korcGenericNative<T, B>::dontSkipProcessing() {}

template <typename T, int B>
float korcGenericNative<T, B>::getDacLevelDb() {
    return KOR_DB_SILENCE;
}

template <typename T, int B>
float korcGenericNative<T, B>::getInputLevelDb() {
    return KOR_DB_SILENCE;
}

template <typename T, int B>
float korcGenericNative<T, B>::getOutputLevelDb() {
    return KOR_DB_SILENCE;
}

template <typename T, int B>
float korcGenericNative<T, B>::getLimitLampValue() {
    return 0.0f;
}

template <typename T, int B>
void korcGenericNative<T, B>::processInterleaved(float*, int32_t, int32_t) {}

template <typename T, int B>
void korcGenericNative<T, B>::processNonInterleaved(float**, float**, int32_t) {}

template <typename T, int B>
void korcGenericNative<T, B>::runChain(int32_t) {}

template <typename T, int B>
void korcGenericNative<T, B>::setExternalSampleRate(float hz) {
    // NaN never compares equal, so it needs its own tests: a stored NaN would let no later rate
    // pass this line. With 44100 stored, 44100 again returns here and 48000 goes on.
    if (hz == m_sampleRate || std::isnan(hz) || std::isnan(m_sampleRate)) return;
    m_sampleRate = hz;
    // The new rate is already stored, so both calls see it; their results are ignored.
    unprepareProcessing();
    prepareProcessing();
}

template <typename T, int B>
void korcGenericNative<T, B>::setChannels(int32_t channels) {
    // Stored unchecked, negative or above two included; readers must clamp it before indexing
    // channels.
    iActiveChannels = channels;
}

template <typename T, int B>
void korcGenericNative<T, B>::OnStartStream() {
    // The marker for "no audio thread known", which lets processBlock record the id of the next
    // thread that calls it.
    iCriticalThreadId = 0xCDCDCDCDu;
}

template <typename T, int B>
void korcGenericNative<T, B>::OnStopStream() {
    iCriticalThreadId = 0xCDCDCDCDu;
}

template <typename T, int B>
void korcGenericNative<T, B>::measureModulePerformance() {}

template class korcGenericNative<float, 0>;
template class korcGenericNative<double, 1>;

// Program chunks, programs and banks, the MIDI map and host automation:
// placeholders that answer "nothing done" until those subjects are built.
// Each goes when its real body arrives.
#include <cstring>

#include "primitives/korAudioPlugin/engine/korcGenericNative.h"

// Answers the program, bank, MIDI map and automation interface with fixed results: false, -1, zero
// or empty text, except that the automation send and end calls return true. The one piece of live
// data is the program name in m_programBank, which the name setters write and the title and text
// getters copy out. The preset and MIDI entries forward to their On... counterparts, so behaviour
// belongs in those. Output pointers may be null, and those given are set to an empty value.
template <typename T, int B>
bool korcGenericNative<T, B>::OnSetPreset(const void*, int32_t, bool) {
    return false;
}

template <typename T, int B>
bool korcGenericNative<T, B>::OnGetPreset(void** data, int32_t* size, bool) {
    // Both outputs are cleared before the refusal, so a caller that ignores the result finds a
    // null pointer and size 0, not leftovers from an earlier call. Either pointer may be null.
    if (data) *data = nullptr;
    if (size) *size = 0;
    return false;
}

template <typename T, int B>
bool korcGenericNative<T, B>::setPreset(const void* data, int32_t size, bool fromBank) {
    return OnSetPreset(data, size, fromBank);
}

template <typename T, int B>
bool korcGenericNative<T, B>::getPreset(void** data, int32_t* size) {
    // A direct request passes false as the last argument, while setPreset lets its caller choose
    // that flag.
    return OnGetPreset(data, size, false);
}

template <typename T, int B>
bool korcGenericNative<T, B>::setBank(const void*, int32_t) {
    return false;
}

template <typename T, int B>
bool korcGenericNative<T, B>::getBank(void** data, int32_t* size) {
    // Same contract as OnGetPreset: cleared outputs along with the false result.
    if (data) *data = nullptr;
    if (size) *size = 0;
    return false;
}

template <typename T, int B>
void korcGenericNative<T, B>::startPresetTimer() {}

template <typename T, int B>
bool korcGenericNative<T, B>::testPresetTimerTooClose(int32_t) {
    return false;
}

template <typename T, int B>
int32_t korcGenericNative<T, B>::getProgramsInBank() {
    return 0;
}

template <typename T, int B>
const char* korcGenericNative<T, B>::getProgramNameByIndex(int32_t) {
    // A string literal, not null, so callers can print it unchecked and must not free it.
    return "";
}

template <typename T, int B>
int32_t korcGenericNative<T, B>::getCurrentProgram() {
    // With zero programs in the bank no index is valid, not even 0, so the answer is -1.
    return -1;
}

template <typename T, int B>
bool korcGenericNative<T, B>::selectBank(int32_t) {
    return false;
}

template <typename T, int B>
bool korcGenericNative<T, B>::loadProgram(int32_t) {
    return false;
}

template <typename T, int B>
int32_t korcGenericNative<T, B>::saveProgramToBank(const std::string&, int32_t, const std::string&, int32_t) {
    return -1;
}

template <typename T, int B>
bool korcGenericNative<T, B>::deleteCurrentProgram(bool) {
    return false;
}

template <typename T, int B>
bool korcGenericNative<T, B>::exportBank() {
    return false;
}

template <typename T, int B>
bool korcGenericNative<T, B>::importBank() {
    return false;
}

template <typename T, int B>
bool korcGenericNative<T, B>::exportProgram(const std::string&) {
    return false;
}

template <typename T, int B>
int32_t korcGenericNative<T, B>::importProgram(const std::string&) {
    return -1;
}

template <typename T, int B>
void korcGenericNative<T, B>::deleteBank() {}

template <typename T, int B>
int32_t korcGenericNative<T, B>::newBank() {
    return -1;
}

template <typename T, int B>
std::string* korcGenericNative<T, B>::getTitle(std::string* out) {
    // Copies the same field as getProgramNameText. Returning the caller's own pointer lets the
    // call be used inside an expression; a null pointer comes back as null.
    if (out) *out = m_programBank.programName;
    return out;
}

template <typename T, int B>
void korcGenericNative<T, B>::getProgramName(char* dst) {
    // Writes just the terminator, so dst needs room for at least one byte.
    if (dst) *dst = 0;
}

template <typename T, int B>
std::string* korcGenericNative<T, B>::getProgramNameText(std::string* out) {
    if (out) *out = m_programBank.programName;
    return out;
}

template <typename T, int B>
void korcGenericNative<T, B>::setProgramName(const char* name) {
    // Building a std::string from a null pointer is undefined, so null is stored as an empty name.
    m_programBank.programName = name ? name : "";
}

template <typename T, int B>
void korcGenericNative<T, B>::setProgramNameText(const std::string& name) {
    m_programBank.programName = name;
}

template <typename T, int B>
void korcGenericNative<T, B>::makeParameterMappable(int32_t, int32_t, int32_t, int32_t) {}

template <typename T, int B>
bool korcGenericNative<T, B>::openMidiMap(wxWindow*, int32_t, int32_t) {
    return false;
}

template <typename T, int B>
std::string* korcGenericNative<T, B>::getParamMapParameterName(std::string* out, korParamMap*, int32_t) {
    // Cleared so that a string reused across several indices doesn't keep the previous name.
    if (out) out->clear();
    return out;
}

template <typename T, int B>
bool korcGenericNative<T, B>::getParamMapMidi(korParamMap*, int32_t, int32_t* status, int32_t* data1) {
    // MIDI bytes run from 0 to 255, so -1 can't be mistaken for a real status or data value.
    if (status) *status = -1;
    if (data1) *data1 = -1;
    return false;
}

template <typename T, int B>
std::string* korcGenericNative<T, B>::getParamMapModuleName(std::string* out, korParamMap*, int32_t) {
    if (out) out->clear();
    return out;
}

template <typename T, int B>
int32_t korcGenericNative<T, B>::getParamMapModuleIndex(korParamMap*, int32_t) {
    return -1;
}

template <typename T, int B>
bool korcGenericNative<T, B>::OnMidiIn(uint8_t status, uint8_t data1, uint8_t data2) {
    return OnMidiEvent(status, data1, data2);
}

template <typename T, int B>
bool korcGenericNative<T, B>::OnMidiEvent(uint8_t, uint8_t, uint8_t) {
    return false;
}

template <typename T, int B>
bool korcGenericNative<T, B>::sendAutomationInt(int32_t, int32_t) {
    // True here does not mean that a value reached the host: the arguments are dropped. The bool
    // and float forms answer alike, whereas the setHostAutomation calls return false.
    return true;
}

template <typename T, int B>
bool korcGenericNative<T, B>::sendAutomationBool(int32_t, bool) {
    return true;
}

template <typename T, int B>
bool korcGenericNative<T, B>::sendAutomationFloat(int32_t, float) {
    return true;
}

template <typename T, int B>
float korcGenericNative<T, B>::getHostAutomationFloat_0_1_Now(int32_t) {
    return 0.0f;
}

template <typename T, int B>
float korcGenericNative<T, B>::getHostAutomationFloat_Now(int32_t) {
    return 0.0f;
}

template <typename T, int B>
bool korcGenericNative<T, B>::setHostAutomationFloat_0_1(int32_t, float) {
    return false;
}

template <typename T, int B>
bool korcGenericNative<T, B>::setHostAutomationFloat(int32_t, float) {
    return false;
}

template <typename T, int B>
bool korcGenericNative<T, B>::forceEndAutomation() {
    // -1 means that no parameter is being automated. Ending twice, or without a start, leaves the
    // same state and still returns true, as in endAutomation.
    m_iCurrentAutomatableParameter = -1;
    return true;
}

template <typename T, int B>
bool korcGenericNative<T, B>::endAutomation() {
    m_iCurrentAutomatableParameter = -1;
    return true;
}

// The bodies live in this source file, so other units can link only to the combinations
// instantiated here; another sample type needs its own line.
template class korcGenericNative<float, 0>;
template class korcGenericNative<double, 1>;

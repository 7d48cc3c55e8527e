// The loudspeaker chain of the speaker module: a speaker's equaliser loaded
// from its model file, the speaker distortion, the cabinet (reflections and
// box resonances) and the microphone (one delayed path per speaker, the
// microphone model's filter stages and an off-axis treble shelf).
//
// Prepare order (outside the audio thread): speaker_model::loadModel, then
// cabinet.setup, mic.setup, distortion.setupLogStage, distortion.setupAtanStage.
// speaker_model::tick then runs per sample and channel and allocates nothing.
//
// The cabinet and microphone records come from stored presets: every count,
// length and model index is bounded before it sizes or indexes anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "primitives/korModeling/korcDelayline.h"
#include "primitives/korModeling/korcGenfilter.h"
#include "primitives/korModeling/korcSpeakerDistortion.h"

// Cabinet record of the speaker module's settings (16 bytes, little-endian).
struct korcCabinetSettings {
    float height = 0.55f;  // metres
    float width = 0.4f;    // metres
    float depth = 0.22f;   // metres
    int32_t speakerCount = 1;  // 1, 2 or 4
};
static_assert(sizeof(korcCabinetSettings) == 16, "korcCabinetSettings is a stored record");

// Microphone record of the speaker module's settings (20 bytes, little-endian).
struct korcMikingSettings {
    float distanceFromSpeaker = 0.15f;  // metres in front of the baffle
    float distanceFromCone = 0.05f;     // 0 at the cone's centre, metres towards the edge
    float angle = 0.0f;                 // radians
    int32_t microphonePresent = 1;      // 0 = no microphone
    int32_t microphoneModel = 1;        // 0 to 19
};
static_assert(sizeof(korcMikingSettings) == 20, "korcMikingSettings is a stored record");

// Where the speaker module's record keeps what the speaker page edits: the
// speaker type (0 none, 1 to 8 a model file) and the cabinet record.
constexpr size_t korcSpeakerTypeOffset = 0;
constexpr size_t korcSpeakerCabinetOffset = 20;
constexpr int32_t korcSpeakerTypeCount = 9;

// Cabinet sizes are shown in inches: one inch is 0.0254 m.
constexpr double korcMetresPerInch = 0.0254;

// Limits applied to stored cabinet and microphone values before they size
// anything: lengths in metres, delay lines in samples. A cabinet's height,
// width and depth are held to korcCabinetMinMetres .. korcCabinetMaxMetres
// (a NaN counts as the smallest box), so that a damaged block can neither
// size huge delay lines nor put a resonance at an infinite frequency.
constexpr float korcSpeakerMaxMetres = 10.0f;
constexpr float korcCabinetMinMetres = 0.05f;
constexpr float korcCabinetMaxMetres = 5.0f;
constexpr int32_t korcSpeakerMaxDelay = 1 << 20;
constexpr int32_t korcMicModelCount = 20;

// Speaker count as the set-ups use it: 1, 2 or 4; any other stored value
// (only a damaged block holds one) counts as one speaker.
int32_t korcBoundSpeakerCount(int32_t stored);
// A stored cabinet dimension as the set-ups use it, in metres.
float korcBoundCabinetMetres(float stored);

template <typename T, int B>
class cabinetBox {
public:
    cabinetBox();
    virtual ~cabinetBox();
    cabinetBox(const cabinetBox&) = delete;
    cabinetBox& operator=(const cabinetBox&) = delete;

    // Recreates the ten reflection lines and designs the five sections.
    void setup(float sampleRate, const korcCabinetSettings& cabinet);

    // The cabinet step for one sample of channel 0 or 1.
    inline T tick(T o, int c) {
        T r = T(0);
        for (int k = 0; k < 5; ++k) r += step(reflections[k][c], o);
        const T h = reflectionFilter.tickFirstOrder(r, c);
        const T l = directFilter.tickFirstOrder(o, c);
        T y = l + (h * static_cast<T>(0.2f)) * T(0.25);
        for (int k = 0; k < 3; ++k) y = boxFilters[k].tickBiquad(y, c);
        return y;
    }

    // A missing line (set-up not run, or out of memory) passes its input.
    static inline T step(korcDelayline<T, B>* line, T x) { return line ? line->tick(x) : x; }

    // ---- members, in declaration order ----
    korcDelayline<T, B>* reflections[5][2];  // [reflection][channel], owned
    korcGenfilter<T, B> directFilter;        // first-order form, direct sound
    korcGenfilter<T, B> reflectionFilter;    // first-order form, sum of reflections
    korcGenfilter<T, B> boxFilters[3];       // width, height, depth peaks in series

private:
    void deleteLines();
};

template <typename T, int B>
class miking {
public:
    miking();
    virtual ~miking();
    miking(const miking&) = delete;
    miking& operator=(const miking&) = delete;

    // Recreates the tap lines and designs weights, stages and output shelf.
    void setup(float sampleRate, const korcMikingSettings& mic, const korcCabinetSettings& cabinet);

    // Delay in samples from a speaker centred at (x, y) on the baffle to the
    // microphone of one side (-1 or +1), bounded to 0 .. korcSpeakerMaxDelay.
    static int32_t pathDelay(float x, float y, float distance, float angle, float cone, int32_t side,
                             float sampleRate);

    // The microphone step for one sample of channel 0 or 1.
    inline T tick(T w, int c) {
        if (noMic) return w;
        T m = T(0);
        for (int k = 0; k < tapCount; ++k) {
            m += cabinetBox<T, B>::step(tapDelay[k][c], w) * static_cast<T>(tapGain[k][c]);
        }
        for (int i = 0; i < filterCount; ++i) m = micFilters[2 * i + c].tickBiquad(m, c);
        return micOutputFilter.tickFirstOrder(m, c);
    }

    // ---- members, in declaration order ----
    int32_t tapCount = 0;                // taps in use: 1, 2 or 4 once set up
    korcDelayline<T, B>* tapDelay[8][2];  // [tap][channel], owned
    float tapGain[8][2];                 // weights; a channel's weights sum to 1
    bool noMic = true;
    int32_t filterCount = 0;             // microphone stages in use, 0 .. 3 (0: unknown model)
    korcGenfilter<T, B> micFilters[8];   // stage i of channel c is entry 2i + c
    float tapLevel = 1.0f;
    korcGenfilter<T, B> micOutputFilter;  // first-order form, off-axis shelf

private:
    void deleteLines();
};

template <typename T, int B>
class speaker_model {
public:
    speaker_model();
    virtual ~speaker_model();
    speaker_model(const speaker_model&) = delete;
    speaker_model& operator=(const speaker_model&) = delete;

    // Loads "speakers/model_<type>.eq8" of the data folder, else of the
    // installation folder, into the equaliser bands and designs the fixed
    // shelf and low pass. An old-form file is converted to the current form
    // in the data folder, through a temporary file renamed into place. A failed
    // load shows a message box, logs an error and turns every band off.
    bool loadModel(float sampleRate, int32_t speakerType);

    // Path of a type's model file in a folder.
    static std::string modelPath(const std::string& folder, int32_t speakerType);

    // The whole chain for one sample of channel 0 or 1 (Moving: while a
    // drive of the distortion moves).
    template <bool Moving = false>
    inline T tick(float sample, int c) {
        T x = static_cast<T>(sample);
        for (int i = 0; i < 8; ++i) {
            if (!bBandOn[i]) continue;
            x = bBandSecondOrder[i] ? eqBands[i].tickBiquad(x, c) : eqBands[i].tickFirstOrder(x, c);
        }
        x = lowShelf.tickBiquad(x, c);
        x = outputLowPass.tickBiquad(x, c);
        if constexpr (Moving) x = distortion.tickMoving(x, c);
        else x = distortion.tick(x, c);
        const T y = cabinet.tick(x, c);
        return mic.tick(y, c);
    }

    // ---- members, in declaration order ----
    miking<T, B> mic;
    cabinetBox<T, B> cabinet;
    speaker_dist<T, B> distortion;
    bool bBandOn[8] = {false, false, false, false, false, false, false, false};
    bool bBandSecondOrder[8] = {false, false, false, false, false, false, false, false};
    korcGenfilter<T, B> eqBands[8];
    korcGenfilter<T, B> lowShelf;
    korcGenfilter<T, B> outputLowPass;
};

// Speaker model file forms.
constexpr int32_t korcSpeakerFileOldSize = 228;
constexpr int32_t korcSpeakerFileSize = 384;

extern template class cabinetBox<float, 0>;
extern template class cabinetBox<double, 1>;
extern template class miking<float, 0>;
extern template class miking<double, 1>;
extern template class speaker_model<float, 0>;
extern template class speaker_model<double, 1>;

// What the response pages measure of a whole module, without a window: its
// frequency response (magnitude and unwrapped phase of a windowed impulse
// response) and its impulse response in the time domain for a WAV file.
//
// Both take the reading from rest: on a private copy of the module
// (korMeasureCopy.h), so what the chain played before does not enter it and
// the live module is given back as it was; a module that cannot be copied
// is driven itself, on the calling (GUI) thread, after silence has let its
// tails die away. The live module's skip request keeps the engine from
// running the chain for the whole call and its engine lock is held around
// any processing of the live module (and while its settings are read for a
// copy), so a process call already running on the audio thread finishes
// first; both are given back on every way out, exceptions included. A
// module that is not prepared is not measured at all.
//
// Both keep their test impulse where the module answers it linearly. Where
// the answer to it and to one 100 times smaller disagree by more than
// korResponseLinearTolerance, the impulse goes down in steps until two
// heights in a row agree, and the higher of those is the one measured (a
// high-gain preamp is driven out of its linear range by the 0.01 impulse).
// Heights are compared on fresh copies only: a module driven itself keeps
// the impulse's height.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class Ux_miscCoreAccess;

// The bend of the frequency axis of both response pages: one value for the
// process, the one the user last chose on either page.
extern float tweakResponseAlinearity;

enum class korMeasureResult {
    Measured,
    NoModule,    // null module: nothing happened
    Unprepared,  // the module is not prepared: nothing was processed
};

// Fixed sizes of the measurement.
inline constexpr int32_t korResponseLength = 8192;       // frames captured and transformed
inline constexpr int32_t korResponseBins = 4096;         // bins 0 .. 4095, bin k at k x rate / 8192
inline constexpr int32_t korResponseImpulseAt = 4096;    // where the test impulse stands
inline constexpr float korResponseImpulse = 0.01f;       // its height (read back as 0 dB)
// The heights tried in turn below it where the module is not linear there.
inline constexpr float korResponseLowerHeights[] = {1e-4f, 1e-5f, 1e-6f};
// Two answers agree when no bin between 20 Hz and 20 kHz (or 0.45 of the
// rate) within 40 dB of their peak differs by more than this, in dB.
inline constexpr float korResponseLinearTolerance = 0.25f;

struct korResponseMeasurement {
    float sampleRate = 0.0f;
    std::vector<float> magnitude;  // dB as 8.656 x ln; -3.4028235e38 for a bin without energy
    std::vector<float> phase;      // radians, unwrapped in steps of pi
    // Trackers that start at 0: the phase range always holds 0 and the
    // highest magnitude is never below 0.
    float lowestPhase = 0.0f, highestPhase = 0.0f, highestMagnitude = 0.0f;
    // The height of the impulse the curves come from (read back as 0 dB),
    // and whether the module answered korResponseImpulse as it answered the
    // smaller heights (false: it is measured lower, at impulseHeight).
    float impulseHeight = korResponseImpulse;
    bool linearAtImpulse = true;
    // False when no two heights agreed down to the smallest, whose answer
    // the curves then are.
    bool linearFound = true;
};

// The dBFS of an impulse height as the pages print it ("0.0001 (-80 dBFS)").
std::string korImpulseHeightText(float height);

// At each height, on a fresh copy (or the live module): silence until the
// module is quiet (one block from rest), the impulse (the height at frame
// 4096 of 8192, both channels) in eight blocks of 1024 stereo frames, one
// silent block; the mono average under a Hann window of 8192 points
// through the real FFT; per bin the level (the impulse reads 0 dB) and the
// phase (atan of the ratio, unwrapped against the previous bin). Fills
// `out` only when Measured.
korMeasureResult korMeasureResponse(Ux_miscCoreAccess* module, korResponseMeasurement& out);

// The impulse response as the export writes it: interleaved stereo floats,
// peak-normalised to 1, trimmed at both ends to the frames whose mono level
// 0.5 |left + right| reaches korImpulseTrimThreshold (about -48 dB).
struct korImpulseCapture {
    std::vector<float> samples;  // channels x frames values (the allocation is not shrunk)
    int32_t frames = 0;
    int32_t channels = 2;
    int32_t sampleRate = 0;      // the module's rate, cut to an integer
    float impulseHeight = 1.0f;  // the height captured (1, or lower where the module is not linear at 1)
};
// The heights the capture tries, in turn, until two in a row agree (their
// normalised answers differ by no more than korResponseLinearTolerance in
// energy); the higher of the pair is the one written.
inline constexpr float korCaptureHeights[] = {1.0f, 1e-2f, 1e-4f, 1e-6f};
extern const float korImpulseTrimThreshold;

// At each height, on a fresh copy (or the live module): ceil(rate / 1024)
// blocks of 1024 frames, first silent, then with the height at frame 100
// of both channels; then interleaved, normalised and trimmed.
korMeasureResult korCaptureImpulseResponse(Ux_miscCoreAccess* module, korImpulseCapture& out);

enum class korImpulseWrite {
    Written,
    NotCreated,   // the file could not be created (korFileSelector.h: korWhyNotWritable says why)
    WriteFailed,  // not every byte was written: the file is removed again
};
// Writes the capture as a 32-bit float RIFF/WAVE file (kormmFileHandling's
// float form: a cb-sized "fmt ", "fact" and "data"). A capture without
// frames writes an empty data chunk.
korImpulseWrite korWriteImpulseResponse(const std::string& path, const korImpulseCapture& capture);

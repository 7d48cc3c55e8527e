// What the response pages measure of a whole module, without a window: its
// frequency response (magnitude and unwrapped phase of a windowed impulse
// response) and its impulse response in the time domain for a WAV file.
//
// Both drive the live module of the chain on the calling (GUI) thread. The
// module's skip request keeps the engine from running the chain for the
// whole call and the engine lock is held around the processing only, so a
// process call already running on the audio thread finishes first; both
// are given back on every way out, exceptions included. A module that is
// not prepared is not driven at all.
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

struct korResponseMeasurement {
    float sampleRate = 0.0f;
    std::vector<float> magnitude;  // dB as 8.656 x ln; -3.4028235e38 for a bin without energy
    std::vector<float> phase;      // radians, unwrapped in steps of pi
    // Trackers that start at 0: the phase range always holds 0 and the
    // highest magnitude is never below 0.
    float lowestPhase = 0.0f, highestPhase = 0.0f, highestMagnitude = 0.0f;
};

// One silent block, the impulse (0.01 at frame 4096 of 8192, both channels)
// in eight blocks of 1024 stereo frames, one silent block; the mono average
// under a Hann window of 8192 points through the real FFT; per bin the
// level (the 0.01 impulse reads 0 dB) and the phase (atan of the ratio,
// unwrapped against the previous bin). Fills `out` only when Measured.
korMeasureResult korMeasureResponse(Ux_miscCoreAccess* module, korResponseMeasurement& out);

// The impulse response as the export writes it: interleaved stereo floats,
// peak-normalised to 1, trimmed at both ends to the frames whose mono level
// 0.5 |left + right| reaches korImpulseTrimThreshold (about -48 dB).
struct korImpulseCapture {
    std::vector<float> samples;  // channels x frames values (the allocation is not shrunk)
    int32_t frames = 0;
    int32_t channels = 2;
    int32_t sampleRate = 0;      // the module's rate, cut to an integer
};
extern const float korImpulseTrimThreshold;

// ceil(rate / 1024) blocks of 1024 frames, first silent, then with 1.0 at
// frame 100 of both channels; then interleaved, normalised and trimmed.
korMeasureResult korCaptureImpulseResponse(Ux_miscCoreAccess* module, korImpulseCapture& out);

enum class korImpulseWrite {
    Written,
    NotCreated,   // the file could not be created
    WriteFailed,  // not every byte was written: the file is removed again
};
// Writes the capture as a 32-bit float RIFF/WAVE file (no chunk besides
// "fmt " and "data"). A capture without frames writes an empty data chunk.
korImpulseWrite korWriteImpulseResponse(const std::string& path, const korImpulseCapture& capture);

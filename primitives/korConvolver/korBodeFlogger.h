// Offline frequency- and phase-response recorder. The caller drives a signal
// path one sample per step and calls log() at probe points: first with id -1,
// where the recorder writes a logarithmic sine sweep into the sample (the
// path's input), then after the path with the probe's own id, where it only
// records. Every probe records 32768 samples per sweep after a settling pause
// of 8192 steps; getResponse() compares the last complete recording of one
// probe with another's (normally the sweep), bin by bin: gain in dB, phase in
// radians. The sweep constants are fixed for 44100 Hz.
//
// Runs on the GUI thread only (analysis pages); allocates freely.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "primitives/korAudioPlugin/core/korAlignedBuffer.h"

struct korBodeRecorder {
    int32_t id = -1;  // -1: the sweep generator, also the reference
    std::string name;
    korAlignedBuffer capture;  // N doubles being filled
    korAlignedBuffer result;   // the last complete capture
    int32_t position = -8192;  // negative: settling steps left
};

// Both arrays hold N/2 bins, or both are empty.
struct korBodeResponse {
    std::unique_ptr<double[]> gainDb;
    std::unique_ptr<double[]> phase;
};

template <typename T, int B>
class korBodeFlogger {
public:
    korBodeFlogger();
    virtual ~korBodeFlogger();
    korBodeFlogger(const korBodeFlogger&) = delete;
    korBodeFlogger& operator=(const korBodeFlogger&) = delete;

    void log(double& sample, bool enabled, int32_t id, const char* name = nullptr);
    korBodeResponse getResponse(int32_t index, int32_t referenceIndex) const;

    int32_t recorderCount() const { return static_cast<int32_t>(recorders.size()); }
    const korBodeRecorder& recorder(int32_t i) const { return *recorders[static_cast<size_t>(i)]; }

    std::vector<std::unique_ptr<korBodeRecorder>> recorders;
    std::vector<std::string> notes;
    int32_t captureLength = 32768;
    double sweepPhase = 0.0;
    double sweepStep;
    double sweepGrowth;
    double sweepAmplitude = 0.001;

private:
    void restartSweep();
};

extern template class korBodeFlogger<double, 1>;

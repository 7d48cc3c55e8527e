// The interface every valve stage offers to its module and to the valve
// detail page, and the small random generator a stage owns for the corner of
// its top roll-off.
#pragma once
#include <cstdint>

#include "primitives/korModeling/korcTubeSettings.h"

class Ux_korcTube {
public:
    // Rebuilds the stage from the record at the rate. May amend the record's
    // biasTimeConstant (0.02 or less becomes 25). A null record does nothing.
    virtual void setup(float sampleRate, korcTubeSettings* settings) = 0;
    // Fills a record with the factory defaults of this stage's family.
    virtual void defaultSettings(int32_t valveTypeId, korcTubeSettings* out) = 0;
    // Miller corner of the last set-up before any capping, Hz.
    virtual double getMillerFrequency() = 0;
    // Cathode bypass corner, Hz; -1 when the stage has no cathode capacitor.
    virtual double getBypassFrequency() = 0;
    // Cathode bypass gain, dB; 0 when the stage has no cathode capacitor.
    virtual double getBypassGain() = 0;
    virtual double reserved5() { return 0.0; }
    virtual double reserved6() { return 0.0; }
    virtual double reserved7() { return 0.0; }
    virtual double reserved8() { return 0.0; }
    virtual double reserved9() { return 0.0; }

    void setup(float sampleRate, korcTubeSettings& settings) { setup(sampleRate, &settings); }
    // A record the caller cannot change: the set-up works on a copy, so the
    // bias shift repair stays inside the stage.
    void setup(float sampleRate, const korcTubeSettings& settings) {
        korcTubeSettings copy = settings;
        setup(sampleRate, &copy);
    }
    void setup(float sampleRate, const korcTubeSettings* settings) {
        if (settings) setup(sampleRate, *settings);
    }

protected:
    Ux_korcTube() = default;
    Ux_korcTube(const Ux_korcTube&) = default;
    Ux_korcTube& operator=(const Ux_korcTube&) = default;
    ~Ux_korcTube() = default;
};

// Seedable generator (splitmix64) owned by each stage. Every stage starts
// from the same seed (nothing shared between stages is advanced by making
// one); owners that want stages to differ seed each of them.
class korcTubeRandom {
public:
    korcTubeRandom() : state(0x2545F4914F6CDD1Dull) {}
    explicit korcTubeRandom(uint64_t seedValue) : state(seedValue) {}
    void seed(uint64_t seedValue) { state = seedValue; }
    // Uniform integer in 0 .. 2^31 - 1.
    int32_t next() {
        state += 0x9E3779B97F4A7C15ull;
        uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        return static_cast<int32_t>(z >> 33);
    }

private:
    uint64_t state;
};

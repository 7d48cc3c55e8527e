// Level detector and gain computer of the RMS compressor: one-pole
// smoothers from time constants, attack/release pairs, threshold and ratio,
// mean-square averaging window.
#pragma once

#include <cmath>

template <typename T, int B>
class EnvelopeDetector {
public:
    EnvelopeDetector() { updateCoefficient(); }
    EnvelopeDetector(T rate, T ms) : sampleRate(rate), timeConstantMs(ms) { updateCoefficient(); }
    virtual ~EnvelopeDetector() = default;
    virtual void setTimeConstantMs(T ms) {
        timeConstantMs = ms;
        updateCoefficient();
    }
    virtual T getTimeConstantMs() const { return timeConstantMs; }
    virtual void setSampleRate(T rate) {
        sampleRate = rate;
        updateCoefficient();
    }
    virtual T getSampleRate() const { return sampleRate; }
    // c = exp(-1000 / (ms x rate)). A time constant or rate that would give a
    // diverging smoother (negative, or not a number) gives 0: no smoothing.
    virtual void updateCoefficient() {
        const double c = std::exp(-1000.0 / (static_cast<double>(timeConstantMs) * static_cast<double>(sampleRate)));
        coefficient = (c >= 0.0 && c < 1.0) ? static_cast<T>(c) : T(0);
    }

    T sampleRate = T(44100);
    T timeConstantMs = T(10);
    T coefficient = T(0);
};

template <typename T, int B>
class AttRelEnvelope {
public:
    AttRelEnvelope() : attack(T(44100), T(10)), release(T(44100), T(100)) {}
    virtual ~AttRelEnvelope() = default;
    // Values of 0.1 ms or less become 0.1 ms.
    virtual void setAttackMs(T ms) { attack.setTimeConstantMs(limitMs(ms)); }
    virtual T getAttackMs() const { return attack.getTimeConstantMs(); }
    virtual void setReleaseMs(T ms) { release.setTimeConstantMs(limitMs(ms)); }
    virtual T getReleaseMs() const { return release.getTimeConstantMs(); }
    virtual void setSampleRate(T rate) {
        attack.setSampleRate(rate);
        release.setSampleRate(rate);
    }
    virtual T getSampleRate() const { return attack.getSampleRate(); }

    EnvelopeDetector<T, B> attack;
    EnvelopeDetector<T, B> release;

private:
    static T limitMs(T ms) { return (ms > T(0.1)) ? ms : T(0.1); }  // a NaN also becomes 0.1
};

template <typename T, int B>
class SimpleComp : public AttRelEnvelope<T, B> {
public:
    T thresholdDb = T(0);
    T ratioFactor = T(1);  // output slope above the threshold: 1/n for n:1
    T envelopeDb = T(1e-25);
};

template <typename T, int B>
class SimpleCompRms : public SimpleComp<T, B> {
public:
    SimpleCompRms() : window(T(44100), T(5)) {}
    EnvelopeDetector<T, B> window;
    T meanSquare = T(1e-25);
};

template <typename T, int B>
class korCompressorRMS : public SimpleCompRms<T, B> {
public:
    korCompressorRMS() = default;
    ~korCompressorRMS() override = default;

    void setSampleRate(T rate) override {
        this->attack.setSampleRate(rate);
        this->release.setSampleRate(rate);
        this->window.setSampleRate(rate);
    }
    virtual void setThresholdDb(T dB) { this->thresholdDb = dB; }
    virtual void setRatio(T factor) { this->ratioFactor = factor; }
    virtual T getThresholdDb() const { return this->thresholdDb; }
    virtual T getRatio() const { return this->ratioFactor; }
    virtual void resetState() {
        this->envelopeDb = T(1e-25);
        this->meanSquare = T(1e-25);
    }
    // The averaging window, passed on unchanged.
    virtual void setWindowMs(T ms) { this->window.setTimeConstantMs(ms); }
    virtual T getWindowMs() const { return this->window.getTimeConstantMs(); }

    // One step for the detector power of the current sample (2 x^2 for one
    // channel, l^2 + r^2 for a stereo frame); returns the gain to apply.
    inline T computeGain(T power) {
        const T p = power + T(1e-25);
        this->meanSquare = p + (this->meanSquare - p) * this->window.coefficient;
        const T level = static_cast<T>(std::log(std::fabs(std::sqrt(static_cast<double>(this->meanSquare))) + 1e-25) *
                                       8.685889638065037);
        T over = level - this->thresholdDb;
        if (over < T(0)) over = T(0);
        over += T(1e-25);
        T& e = this->envelopeDb;
        if (e >= over) {
            e = over + (e - over) * this->release.coefficient;
        } else {
            e = over + (e - over) * this->attack.coefficient;
        }
        return static_cast<T>(std::exp(static_cast<double>((e - T(1e-25)) * (this->ratioFactor - T(1))) *
                                       0.11512925464970228));
    }
};

// What the two tuners share on the module frame: the payload head (the
// float64 reference pitch, then the silence code), its defaults, the
// payload-size rule, the silence, noise and reference controls, and the
// panel test that measuring depends on, the input filters and the
// measuring loop. A tuner D gives buildNotes(), which
// rebuilds its note table from the stored reference.
#pragma once
#include <cstddef>
#include <cstdint>

#include "modules/frame/korModuleFrame.h"
#include "primitives/korConvolver/FFTReal.h"
#include "primitives/korConvolver/korcWindow.h"
#include "primitives/korModeling/korcGenfilter.h"
#include "modules/tools/korTunerNotes.h"

namespace kortuner {
constexpr int32_t kIdSilence = 19, kIdNoise = 20, kIdReference = 177;
}

struct korTunerTraits : korTraitsDefaults {
    static constexpr int32_t kCategory = KOR_CATEGORY_TOOLS;
    // The payload head; the reserved bytes keep what they hold.
    template <typename Record>
    static void writeHead(Record& r) {
        r.referencePitch = korTunerDefaultReference;
        r.silence = 0;
    }
};

// A tuner's analysis memory, all of it allocated with the module: the
// latest `length` samples (ring), a work block, the transform (spectrum),
// the real FFT of that length and its Hann window (w[i] = 0.5 - 0.5
// cos(2 pi i / (length - 1))).
template <typename T>
struct korTunerSpectrum {
    korTunerSpectrum(int32_t length, int32_t workLength) : fft(length), window(length, 1, 1.0f), iLength(length) {
        ring.grow<T>(length);
        work.grow<T>(workLength);
        spectrum.grow<T>(length);
    }
    // False when an allocation failed: the tuner then measures nothing.
    bool ready() const {
        return ring.data<T>() && work.data<T>() && spectrum.data<T>() && window.values() &&
               fft.getLength() == iLength;
    }
    // Windows `source` into `windowed` (the same block or another) and
    // transforms it into the spectrum (packed: real parts of bins 0 .. N/2,
    // then the imaginary parts of bins 1 .. N/2 - 1); returns the spectrum.
    T* transform(const T* source, T* windowed) {
        const T* w = window.values();
        for (int32_t i = 0; i < iLength; ++i) windowed[i] = source[i] * w[i];
        T* X = spectrum.data<T>();
        fft.forwardTransform(X, windowed);
        return X;
    }
    korAlignedBuffer ring;
    korAlignedBuffer work;
    korAlignedBuffer spectrum;
    FFTReal<T> fft;
    korcWindow<T> window;
    int32_t iLength;
};

template <typename D, typename Traits, typename T, int B>
class korTunerFrame : public korModuleFrame<D, Traits, T, B> {
    using Frame = korModuleFrame<D, Traits, T, B>;
    using Record = typename Traits::Record;

public:
    using Frame::Frame;

    bool acceptsPresetSize(int32_t size) override { return korTunerAcceptsPayload(Frame::kRecordSize, size); }

protected:
    using C = korFrame::Control<D>;
    static constexpr C silenceRow() {
        return {.id = kortuner::kIdSilence, .kind = korControlKind::Switch,
                .field = static_cast<int32_t>(offsetof(Record, silence)), .apply = &korTunerFrame::onSilence};
    }
    // The noise button: `answered` tells whether a set reports success.
    static constexpr C noiseRow(bool answered) {
        if (answered)
            return {.id = kortuner::kIdNoise, .kind = korControlKind::Command, .command = &korTunerFrame::accept,
                    .getter = &korTunerFrame::getNoise};
        return {.id = kortuner::kIdNoise, .kind = korControlKind::Command, .command = &korTunerFrame::refuse,
                .getter = &korTunerFrame::getNoise};
    }
    // The reference pitch: a set is stored as float64 and rebuilds the table
    // at once (answered); a get reads it back as float (not answered).
    static constexpr C referenceRow() {
        return {.id = kortuner::kIdReference, .kind = korControlKind::Command,
                .command = &korTunerFrame::setReference, .getter = &korTunerFrame::getReference};
    }

    // Measuring runs only while a panel exists.
    bool measuring() const { return this->getPanel() != nullptr; }
    // In onPrepare: the input filters, a low pass at 600 Hz and a high pass
    // at `highPassHz`, both Q 0.7.
    void prepareInputFilters(T highPassHz) {
        const T fs = static_cast<T>(this->getSampleRate());
        m_lowPass.setLowPass(fs, T(600), T(0.7));
        m_highPass.setHighPass(fs, highPassHz, T(0.7));
    }
    // The measuring loop (nothing while no panel exists): every sample of
    // each channel passes the input filters, step(c, filtered) takes the
    // result, and the sample is silenced or left as it was.
    template <typename F>
    void measure(korcChannelBuffers* buffers, int32_t frames, int32_t channels, F&& step) {
        if (!measuring()) return;
        this->forEachChannel(buffers, frames, channels, [&](int32_t c, T* s) {
            for (int32_t i = 0; i < frames; ++i) {
                step(c, m_highPass.tickBiquad(m_lowPass.tickBiquad(s[i], c), c));
                if (m_bSilenced) s[i] = T(0);
            }
        });
    }
    bool silenced() const { return m_bSilenced; }
    // In onPrepare: the silence switch follows the payload.
    void applySilence() { this->setParameterBool(kortuner::kIdSilence, this->m_record.silence == KOR_TRUE); }

    bool refuse(int32_t, float, int32_t, bool) { return false; }
    bool getNothing(int32_t, float*, int32_t*, bool*) { return false; }

private:
    void onSilence(int32_t) { m_bSilenced = this->m_record.silence == KOR_TRUE; }
    bool accept(int32_t, float, int32_t, bool) { return true; }
    bool getNoise(int32_t, float*, int32_t*, bool* b) {
        if (b) *b = false;
        return true;
    }
    bool setReference(int32_t, float f, int32_t, bool) {
        this->m_record.referencePitch = static_cast<double>(f);
        this->self().buildNotes();
        return true;
    }
    bool getReference(int32_t, float* f, int32_t*, bool*) {
        if (f) *f = static_cast<float>(this->m_record.referencePitch);
        return false;
    }

    bool m_bSilenced = false;
    korcGenfilter<T, B> m_lowPass{1, T(44100)};
    korcGenfilter<T, B> m_highPass{1, T(44100)};
};

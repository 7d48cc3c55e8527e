// Writes the read-only data assets into an installation folder:
//   keys/ewav.key                   the key table of scrambled impulse files
//   reverbs/Default.ewav            the convolution reverb's default impulse
//   reverbs/*.ewav                  further rooms of the convolution reverb's list
//   reverbs/Amps/*.ewav             the amplifiers' built-in spring reverbs
//   impulses/**.ewav                the cabinets the amplifiers select by default
//   speakers/model_%d.eq8           the speaker models (0 = none, 1 to 8)
// Everything is synthesised from fixed seeds, so each build writes the same
// bytes. Usage: kor_assetgen <installation folder>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "primitives/kormmFileHandling/korDitherSamples.h"
#include "primitives/kormmFileHandling/kormmFileHandling.h"
#include "primitives/kormmFileHandling/kormmKeyTable.h"
#include "primitives/sessionlog/korBytes.h"

namespace {

// Seeded noise is shaped into impulse responses, and tables of bands into speaker files, then both
// are written below one root folder. Noise feeds the generators makeRoom, makeSpring and
// makeCabinet, which work in double precision and pass their samples through Biquad sections.
// Their result, one vector per channel, goes to writeImpulse, which interleaves it, converts it
// and hands it to kormmFileHandling. The speaker models take a separate path through speakerFile
// and writeBytes as plain bytes. The key table has to be written and selected before the first
// impulse. Both writers count failures in g_iFailures, which decides the exit status.
constexpr double kPi = 3.14159265358979323846;
constexpr int kRate = 44100;

// ---------------------------------------------------------------------------
// Deterministic noise

class Noise {
public:
    // The whole sequence follows from the seed and the number of draws so far. Adding, removing or
    // reordering a draw in a generator therefore changes every later value taken from the same
    // object.
    explicit Noise(uint64_t seed) : m_state(seed) {}
    uint64_t next() {  // splitmix64
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Keeps the top 53 bits, as many as a double's significand holds, and scales them by 2^-53, so
    // 1.0 itself is never returned.
    double uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }  // [0, 1)
    // Box-Muller transform: two uniform draws give one normal value with mean 0 and variance 1.
    // Taking 1 - uniform() moves the range to (0, 1], so the logarithm never sees zero.
    double gauss() {
        const double u1 = 1.0 - uniform();
        const double u2 = uniform();
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * kPi * u2);
    }

private:
    uint64_t m_state;
};

// The hash seeds the named rooms, springs and cabinets and also picks their markers, so renaming
// an asset changes its sound as well as its path. Reading the characters as unsigned keeps the
// result the same where plain char is signed.
uint64_t hashName(const std::string& s) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return h;
}

// ---------------------------------------------------------------------------
// Filters (audio-EQ-cookbook second-order sections)

struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    // Divides by a0 so that tick() can take the leading feedback coefficient as 1. The delay
    // fields keep their zero defaults, so a new filter starts from silence.
    static Biquad make(double b0, double b1, double b2, double a0, double a1, double a2) {
        Biquad q;
        q.b0 = b0 / a0;
        q.b1 = b1 / a0;
        q.b2 = b2 / a0;
        q.a1 = a1 / a0;
        q.a2 = a2 / a0;
        return q;
    }
    static Biquad lowPass(double f, double Q) {
        const double w = 2 * kPi * f / kRate, c = std::cos(w), al = std::sin(w) / (2 * Q);
        return make((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + al, -2 * c, 1 - al);
    }
    static Biquad highPass(double f, double Q) {
        const double w = 2 * kPi * f / kRate, c = std::cos(w), al = std::sin(w) / (2 * Q);
        return make((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + al, -2 * c, 1 - al);
    }
    // This form has unity gain at f whatever the Q, so Q changes the width of the band and not its
    // peak level.
    static Biquad bandPass(double f, double Q) {
        const double w = 2 * kPi * f / kRate, c = std::cos(w), al = std::sin(w) / (2 * Q);
        return make(al, 0, -al, 1 + al, -2 * c, 1 - al);
    }
    // A is the square root of the linear gain, because it acts once in the numerator and once in
    // the denominator. With gainDb = 4, A is about 1.26 and the gain at f is A * A, about 1.58,
    // which is 4 dB.
    static Biquad peaking(double f, double gainDb, double Q) {
        const double A = std::pow(10.0, gainDb / 40), w = 2 * kPi * f / kRate, c = std::cos(w);
        const double al = std::sin(w) / (2 * Q);
        return make(1 + al * A, -2 * c, 1 - al * A, 1 + al / A, -2 * c, 1 - al / A);
    }
    // Direct form I: the output depends on the last two inputs and outputs. The older value of
    // each pair must be shifted before the newer one is overwritten.
    double tick(double x) {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// Takes the filter by value, so each pass starts with the state it was given and leaves the
// caller's copy untouched. The samples are filtered in place.
void run(std::vector<double>& s, Biquad q) {
    for (double& v : s) v = q.tick(v);
}

// Scales by the largest absolute value. An all-zero signal is left alone, which avoids dividing by
// zero.
void normalisePeak(std::vector<double>& s, double peak) {
    double m = 0;
    for (double v : s) m = std::max(m, std::fabs(v));
    if (m > 0)
        for (double& v : s) v *= peak / m;
}

// Fades the last samples to zero so that no impulse ends with a step.
void fadeOut(std::vector<double>& s, size_t n) {
    // Clamping n keeps the index below from running past the front of a short signal. With n = 256
    // the last sample is multiplied by 0, the one before it by 1/256, and the first faded one by
    // 255/256.
    n = std::min(n, s.size());
    for (size_t i = 0; i < n; ++i) s[s.size() - 1 - i] *= static_cast<double>(i) / static_cast<double>(n);
}

// ---------------------------------------------------------------------------
// Writing

int g_iFailures = 0;

// Needs at least one channel, and each channel must hold as many samples as the first, which sets
// the frame count. A bits value of 24 selects integer PCM and any other value selects float
// samples, so callers pass 24 or 32. main ignores the return value and relies on the failure
// counter.
bool writeImpulse(const std::filesystem::path& path, const std::vector<std::vector<double>>& channels, int bits,
                  int marker) {
    std::error_code ec;
    // The error code form reports a file system error without throwing. Success is judged by the
    // write that follows.
    std::filesystem::create_directories(path.parent_path(), ec);
    const int frames = static_cast<int>(channels[0].size());
    const int nCh = static_cast<int>(channels.size());
    // Widening frames before the multiplication keeps the product from being computed in int.
    std::vector<float> interleaved(static_cast<size_t>(frames) * nCh);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < nCh; ++c) interleaved[static_cast<size_t>(i) * nCh + c] = static_cast<float>(channels[c][i]);
    const korSampleFormat target = bits == 24 ? KOR_SAMPLE_INT24 : KOR_SAMPLE_FLOAT32;
    std::vector<uint8_t> bytes(interleaved.size() * korDitherSamples::bytesPerSample(target));
    korDitherSamples conv(KOR_SAMPLE_FLOAT32, target);
    bool ok = conv.convert(interleaved.data(), bytes.data(), frames, nCh) == 1;
    {
        // The inner scope destroys the file object before the result is reported and before the
        // function returns. A failed conversion skips writeSampleWave through the short-circuit.
        kormmFileHandling file(path.string(), KORMM_KIND_RIFF, true);
        ok = ok && file.isOpen() &&
             file.writeSampleWave(bytes.data(), frames, nCh, kRate, bits == 24 ? KORMM_FORMAT_PCM : KORMM_FORMAT_IEEE_FLOAT,
                                  bits, marker);
    }
    if (!ok) {
        std::fprintf(stderr, "kor_assetgen: could not write %s\n", path.string().c_str());
        ++g_iFailures;
    }
    return ok;
}

// Maps a name to the range 1 to tableSize, so 0 is never produced; with the 256-byte table the
// markers run from 1 to 256. tableSize must not be zero.
int markerFor(const std::string& name, size_t tableSize) {
    return 1 + static_cast<int>(hashName(name) % tableSize);
}

// ---------------------------------------------------------------------------
// Impulses

// A room: early reflections, then noise decaying faster in the highs than in
// the lows, band-limited like a real hall.
std::vector<std::vector<double>> makeRoom(uint64_t seed, double seconds, double rt60Low, double rt60High) {
    // The length must exceed about 86 ms, since the latest early reflection can fall 12 + 74 ms
    // after the start and is stored without a bounds check.
    const size_t n = static_cast<size_t>(seconds * kRate);
    std::vector<std::vector<double>> out;
    for (int c = 0; c < 2; ++c) {
        // A separate seed per channel gives left and right different noise and reflections, which
        // makes the room stereo.
        Noise rnd(seed + 977 * c);
        std::vector<double> low(n), high(n);
        const size_t predelay = static_cast<size_t>(0.012 * kRate);
        for (size_t i = predelay; i < n; ++i) {
            const double t = static_cast<double>(i - predelay) / kRate;
            // Ramps the tail in over 30 ms, so it builds up behind the early reflections.
            const double onset = std::min(1.0, t / 0.03);
            const double g = rnd.gauss() * onset;
            // The exponent reaches -3 at t = rt60, a factor of 0.001 or -60 dB. With rt60Low = 2.0
            // the low part is at 10^-1.5, about 0.032 or -30 dB, after one second. Both bands
            // start from the same noise value g and differ only in decay until they are filtered.
            low[i] = g * std::pow(10.0, -3.0 * t / rt60Low);
            high[i] = g * std::pow(10.0, -3.0 * t / rt60High);
        }
        run(low, Biquad::lowPass(1200, 0.707));
        run(high, Biquad::highPass(1200, 0.707));
        std::vector<double> s(n);
        for (size_t i = 0; i < n; ++i) s[i] = low[i] + high[i];
        // Early reflections: a handful of sparse taps in the first 80 ms.
        s[0] = 0;
        // Fourteen taps with random sign land 4 to 74 ms after the predelay. The first has a
        // magnitude of 1.25 to 3.75, and the exponential shrinks later ones to about 0.11 of that
        // range. They are added after the 1200 Hz split, so only the two band limits below shape
        // them.
        for (int k = 0; k < 14; ++k) {
            const size_t at = predelay + static_cast<size_t>((0.004 + 0.07 * rnd.uniform()) * kRate);
            s[at] += (rnd.uniform() < 0.5 ? -1 : 1) * (0.5 + rnd.uniform()) * 2.5 * std::exp(-static_cast<double>(k) / 6);
        }
        run(s, Biquad::highPass(70, 0.707));
        run(s, Biquad::lowPass(9500, 0.707));
        fadeOut(s, 2048);
        out.push_back(std::move(s));
    }
    // One peak is taken over both channels and one factor applied to both, which keeps the level
    // balance between left and right. Normalising each channel alone would shift it.
    double m = 0;
    for (auto& s : out)
        for (double v : s) m = std::max(m, std::fabs(v));
    for (auto& s : out)
        for (double& v : s) v *= 0.5 / m;
    return out;
}

// A spring tank: a train of dispersed, descending chirps, one per round trip
// of each spring, each echo weaker, longer and duller than the one before.
struct SpringParams {
    double roundTrip[2];  // seconds, one per spring
    double rt60;
    double top;           // highest chirp frequency
};

std::vector<std::vector<double>> makeSpring(uint64_t seed, const SpringParams& p) {
    // At 1.1 times rt60 the echoes are about 66 dB down, so little is lost by stopping there. The
    // 3 second cap bounds the file size for long decays.
    const double seconds = std::min(3.0, p.rt60 * 1.1);
    const size_t n = static_cast<size_t>(seconds * kRate);
    std::vector<double> s(n, 0.0);
    Noise rnd(seed);
    for (int spring = 0; spring < 2; ++spring) {
        const double T = p.roundTrip[spring];
        // Loss per round trip, chosen so that the train falls by 60 dB in rt60 seconds. For T =
        // 0.033 and rt60 = 2.2 it is 10^-0.045, about 0.90.
        const double g = std::pow(10.0, -3.0 * T / p.rt60);
        double amp = spring == 0 ? 1.0 : 0.8;
        for (int k = 0; static_cast<double>(k) * T < seconds; ++k, amp *= g) {
            const double start = (k + 0.5) * T + 0.002 * rnd.uniform();
            // Each echo is stretched by a further 12 percent of the first one's length. From k = 6
            // the length is 0.6 * 1.72 = 1.03 round trips, so the chirps begin to overlap and blur
            // into a tail.
            const double len = 0.6 * T * (1.0 + 0.12 * k);
            const double f0 = p.top / (1.0 + 0.08 * k), f1 = 180.0;
            const size_t i0 = static_cast<size_t>(start * kRate);
            const size_t nl = static_cast<size_t>(len * kRate);
            double phase = 0;
            // The second condition cuts off chirps that run past the end of the buffer, or skips
            // those that start beyond it.
            for (size_t j = 0; j < nl && i0 + j < n; ++j) {
                const double x = static_cast<double>(j) / static_cast<double>(nl);
                const double f = f0 * std::pow(f1 / f0, x);  // exponential sweep down
                // The phase is summed from the momentary frequency, because f changes with every
                // sample and sin(2 * pi * f * t) would not follow the sweep correctly.
                phase += 2 * kPi * f / kRate;
                // Squared below, this gives a window that starts and ends at zero, so a chirp adds
                // no click.
                const double w = std::sin(kPi * x);
                s[i0 + j] += amp * w * w * std::sin(phase);
            }
        }
    }
    // The diffuse "drip" that fills the gaps between the chirps.
    std::vector<double> diffuse(n);
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        diffuse[i] = 0.15 * rnd.gauss() * std::pow(10.0, -3.0 * t / p.rt60) * std::min(1.0, t / 0.02);
    }
    run(diffuse, Biquad::bandPass(1500, 0.6));
    for (size_t i = 0; i < n; ++i) s[i] += diffuse[i];
    run(s, Biquad::highPass(110, 0.707));
    run(s, Biquad::lowPass(4800, 0.707));
    run(s, Biquad::peaking(2400, 4.0, 1.0));
    fadeOut(s, 4096);
    normalisePeak(s, 0.6);
    return {s};
}

// A miked guitar cabinet: a short, band-limited response with a low
// resonance, a mid scoop, a presence peak and a steep top end, plus the cone's
// early ripple.
std::vector<std::vector<double>> makeCabinet(const std::string& name) {
    // The relative path from main is both the seed and the source of the cabinet type. The
    // substrings may stand in a folder name, and a path with neither 1x12 nor 2x12 gets the 70 Hz
    // high-pass of the large cabinet.
    Noise rnd(hashName(name));
    const bool small = name.find("1x12") != std::string::npos;
    const bool two = name.find("2x12") != std::string::npos;
    const bool offAxis = name.find("off axis") != std::string::npos;
    const double jitter = rnd.uniform();
    const double hp = small ? 95 : two ? 85 : 70;
    // Places the resonance 1.35 to 1.55 times above the high-pass corner, so 94.5 to 108.5 Hz for
    // hp = 70. The same jitter later raises the presence gain.
    const double res = hp * (1.35 + 0.2 * jitter);
    const double presence = 2000 + 1200 * rnd.uniform();
    const double top = (offAxis ? 3600 : 4300) + 1200 * rnd.uniform();
    const size_t n = 2048;
    std::vector<double> s(n, 0.0);
    // A unit impulse sent through the filters below comes out as their combined impulse response.
    // The ripple and ring are added first so that they are shaped by the same filters.
    s[0] = 1.0;
    for (int k = 0; k < 6; ++k) {  // cone and baffle ripple, first 1.5 ms
        const size_t at = 4 + static_cast<size_t>(rnd.uniform() * 60);
        s[at] += (rnd.uniform() - 0.5) * 0.5;
    }
    for (size_t i = 1; i < 900; ++i) {  // a little of the cabinet's own ring
        s[i] += 0.02 * rnd.gauss() * std::exp(-static_cast<double>(i) / 180.0);
    }
    run(s, Biquad::highPass(hp, 0.9));
    run(s, Biquad::peaking(res, 4.0, 1.6));
    run(s, Biquad::peaking(450 + 200 * rnd.uniform(), -3.5, 0.9));
    run(s, Biquad::peaking(presence, 5.0 + 2.0 * jitter, 1.3));
    run(s, Biquad::peaking(top * 0.95, -3.0, 2.0));
    // Three staggered second-order low-passes add up to a slope of about 36 dB per octave far
    // above top.
    run(s, Biquad::lowPass(top, 0.707));
    run(s, Biquad::lowPass(top * 1.15, 1.1));
    run(s, Biquad::lowPass(top * 1.4, 0.6));
    fadeOut(s, 256);
    normalisePeak(s, 0.7);
    return {s};
}

// ---------------------------------------------------------------------------
// Speaker models: the 384-byte form. Offsets: two header words, the band-on
// flags, the second-order flags, eight 36-byte band records (frequency, gain,
// Q, level, kind, 16 spare bytes), 24 spare bytes.

constexpr int32_t kTrue = 2006;
// The parts add up to 8 + 64 + 288 + 24 = 384 bytes. The literal offsets 8, 40 and 72 in
// speakerFile follow from the same layout and must change along with these constants.
constexpr size_t kSpeakerHeader = 8;
constexpr size_t kSpeakerBandRecord = 36;
constexpr size_t kSpeakerFileSize = kSpeakerHeader + 2 * 8 * 4 + 8 * kSpeakerBandRecord + 24;
static_assert(kSpeakerFileSize == 384, "speaker model file form");

struct Band {
    bool on;
    float freq, gain, q, levelDb;
    int32_t kind;  // 0 flat, 1 peaking, 2 low shelf, 3 high shelf, 4 low pass, 5 high pass
};

// The array reference accepts exactly eight bands, so a wrong count fails to compile. The buffer
// starts zeroed, which fills the 16 spare bytes of each record and the 24 at the end.
std::vector<uint8_t> speakerFile(const Band (&bands)[8]) {
    std::vector<uint8_t> f(kSpeakerFileSize, 0);
    korPutLE<int32_t>(&f[0], kTrue);
    korPutLE<int32_t>(&f[4], kTrue);
    for (int i = 0; i < 8; ++i) {
        korPutLE<int32_t>(&f[8 + 4 * i], bands[i].on ? kTrue : 0);
        korPutLE<int32_t>(&f[40 + 4 * i], kTrue);  // every band in its second-order form
        uint8_t* r = &f[72 + kSpeakerBandRecord * i];
        korPutLE<float>(r + 0, bands[i].freq);
        korPutLE<float>(r + 4, bands[i].gain);
        korPutLE<float>(r + 8, bands[i].q);
        korPutLE<float>(r + 12, bands[i].levelDb);
        korPutLE<int32_t>(r + 16, bands[i].kind);
    }
    return f;
}

bool writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::FILE* f = std::fopen(path.string().c_str(), "wb");
    bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the expression so that the file is closed even after a short write.
    // Its result counts too, because buffered data may only fail to reach the disk at this point.
    if (f) ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "kor_assetgen: could not write %s\n", path.string().c_str());
        ++g_iFailures;
    }
    return ok;
}

void writeSpeakers(const std::filesystem::path& dir) {
    // Model 0 is "no speaker": every band off.
    Band none[8];
    for (Band& b : none) b = {false, 1000.0f, 0.0f, 1.0f, 0.0f, 0};
    writeBytes(dir / "model_0.eq8", speakerFile(none));
    // Models 1 to 8: from small open-backed to large closed-back speakers.
    for (int m = 1; m <= 8; ++m) {
        // Each model has its own seed, so changing the draws of one leaves the others as they
        // were.
        Noise rnd(0x5350454Bull + static_cast<uint64_t>(m));
        const float size = static_cast<float>(m - 1) / 7.0f;  // 0 small .. 1 large
        // Returns an offset of up to half the span either way: jit(6) moves the roll-off by at
        // most 3 Hz around 95 Hz for model 1 and 65 Hz for model 8.
        auto jit = [&](float span) { return static_cast<float>((rnd.uniform() - 0.5) * span); };
        // Braced initialisers are evaluated from left to right, so the jit() draws have a fixed
        // order. Inserting one shifts the values of all that follow in the same model.
        const Band bands[8] = {
            {true, 95.0f - 30.0f * size + jit(6), 0.0f, 0.8f, 0.0f, 5},          // cone roll-off
            {true, 115.0f - 30.0f * size + jit(8), 3.0f + 2.0f * size, 1.6f, 0.0f, 1},  // resonance
            {true, 500.0f + jit(120), -2.0f - jit(1), 0.9f, 0.0f, 1},            // mid scoop
            {true, 2200.0f + 900.0f * (1 - size) + jit(300), 4.0f + jit(2), 1.2f, 0.0f, 1},  // presence
            {true, 4300.0f + jit(600), 2.0f + jit(1), 3.0f, 0.0f, 1},            // cone break-up
            {true, 5200.0f + 1200.0f * (1 - size) + jit(400), 0.0f, 0.8f, 0.0f, 4},  // top end
            {true, 8000.0f, -6.0f, 0.7f, 0.0f, 3},                               // air
            {false, 1000.0f, 0.0f, 1.0f, 0.0f, 0},
        };
        char name[32];
        std::snprintf(name, sizeof name, "model_%d.eq8", m);
        writeBytes(dir / name, speakerFile(bands));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kor_assetgen <installation folder>\n");
        return 2;
    }
    const std::filesystem::path root(argv[1]);

    // The key table first: the impulses below are scrambled with it.
    std::vector<uint8_t> keys(256);
    Noise keyNoise(0x4B4F524B45595331ull);
    for (uint8_t& k : keys) {
        // Takes the top byte of each draw and draws again on zero, so the entries lie in 1 to 255.
        do k = static_cast<uint8_t>(keyNoise.next() >> 56);
        while (k == 0);  // a zero key would leave the data as it is
    }
    const std::filesystem::path keyFile = root / KORMM_KEY_TABLE_NAME;
    std::error_code ec;
    std::filesystem::create_directories(keyFile.parent_path(), ec);
    // Failure ends the run at once, since the impulses depend on this table. Later write failures
    // are only counted, and the remaining files are still attempted.
    if (!kormmWriteKeyTable(keyFile.string(), keys)) {
        std::fprintf(stderr, "kor_assetgen: could not write %s\n", keyFile.string().c_str());
        return 1;
    }
    // Must come before the first writeImpulse call, so that the impulses use the table just
    // written.
    kormmSetKeyTableFile(keyFile.string());

    const std::filesystem::path reverbs = root / "reverbs";
    writeImpulse(reverbs / "Default.ewav", makeRoom(0x524F4F4Dull, 2.2, 2.0, 1.1), 32, markerFor("Default.ewav", keys.size()));
    const struct {
        const char* name;
        double seconds, rt60Low, rt60High;
    } rooms[] = {
        {"Small Room.ewav", 0.9, 0.7, 0.4},
        {"Wood Hall.ewav", 3.2, 2.9, 1.8},
        {"Cathedral.ewav", 5.0, 4.6, 2.6},
    };
    // Each length exceeds the low band's decay time, so the tail has dropped by more than 60 dB
    // before the final fade.
    for (const auto& r : rooms)
        writeImpulse(reverbs / r.name, makeRoom(hashName(r.name), r.seconds, r.rt60Low, r.rt60High), 24,
                     markerFor(r.name, keys.size()));
    const struct {
        const char* name;
        SpringParams p;
    } springs[] = {
        {"Amps/M13 spring.ewav", {{0.033, 0.042}, 2.2, 3600}},
        {"Amps/M15 spring.ewav", {{0.041, 0.052}, 2.6, 3300}},
        {"Amps/M16 spring.ewav", {{0.037, 0.047}, 1.9, 3800}},
        {"Amps/M18.ewav", {{0.029, 0.036}, 2.0, 4000}},
    };
    for (const auto& s : springs)
        writeImpulse(reverbs / s.name, makeSpring(hashName(s.name), s.p), 24, markerFor(s.name, keys.size()));

    const char* cabinets[] = {
        "Default 4x12.ewav",
        "Ambrel Collection/Halden 4x12/ormel (off axis).ewav",
        "Dunmor Collection/M11 4x12/Dynel (a).ewav",
        "Dunmor Collection/M11 4x12/Mic D (a).ewav",
        "Dunmor Collection/M11 4x12/talby (b).ewav",
        "Dunmor Collection/M13 2x12/Mic A.ewav",
        "Dunmor Collection/M13 2x12/dorrel.ewav",
        "Dunmor Collection/M14 4x12/quenna (b).ewav",
        "Dunmor Collection/M16 1x12 combo/Mic B 2ft/Cone (b).ewav",
        "Dunmor Collection/M17 4x12/Dynel (a).ewav",
        "Dunmor Collection/M18 4x12/Mic C (b).ewav",
        "Dunmor Collection/M24 4x12/Cardia 7in/Cone (d).ewav",
        "Second Collection/Ember 1x12/Mic A 7in/Cone (a).ewav",
    };
    for (const char* c : cabinets)
        writeImpulse(root / "impulses" / c, makeCabinet(c), 24, markerFor(c, keys.size()));

    writeSpeakers(root / "speakers");
    return g_iFailures == 0 ? 0 : 1;
}

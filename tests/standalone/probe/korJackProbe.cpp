// A JACK client for the standalone's session test.
//
//   kor_jack_probe roundtrip CLIENT SECONDS
//     connects its output to CLIENT's two inputs and CLIENT's first output to
//     its input, sends an impulse every 4800 frames and measures, in frames,
//     how long each takes to come back; an impulse not back within 2400
//     frames counts as lost (a block the program silenced under load).
//     Prints the figures (also the level of all that came back, in dBFS)
//     and ends 0 when at least three came back.
//   kor_jack_probe idle NAME SECONDS
//     a client with one port that only exists for a while (another program
//     coming and going).
//   kor_jack_probe listen CLIENT SECONDS FILE
//     plays a 220 Hz sine at 0.25 into CLIENT's two inputs and records its
//     two outputs for SECONDS into FILE (32-bit floats, left and right
//     interleaved, little-endian); prints the frames recorded and the
//     server's xruns meanwhile, and writes where they came (a frame of the
//     take a line) to FILE.xruns.
//   kor_jack_probe changes FILE COUNT
//     reads such a recording of a program playing under the sine while its
//     programs change, and judges every change as a player hears it: each
//     is a run of exact silence between two programs; around it no
//     sample-to-sample step exceeds twice the largest step of the steady
//     signal before and after, and no sounding sample drops to exactly 0.
//     A change within 0.2 s of an xrun (FILE.xruns: a late client's block
//     is played again) is not judged. Ends 0 when at least COUNT changes
//     were judged and every one passed.
//
// The server is the one JACK_DEFAULT_SERVER names; it is never started.
#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/primitives/korAudioPlugin/VST/korVstSignalChecks.h"

namespace {

constexpr int64_t kImpulseEvery = 4800;
constexpr float kImpulse = 0.5f;
constexpr float kThreshold = 0.2f;
constexpr int64_t kGiveUpAfter = 2400;

struct Probe {
    jack_port_t* out = nullptr;
    jack_port_t* in = nullptr;
    int64_t frame = 0;            // frames since activation (process thread only)
    int64_t lastSent = -1;        // frame of the last impulse
    bool waiting = false;         // an impulse is on its way
    std::atomic<int32_t> count{0};
    std::atomic<int32_t> lost{0};
    std::atomic<int64_t> minLatency{INT64_MAX};
    std::atomic<int64_t> maxLatency{0};
    std::atomic<float> peak{0.0f};
    std::atomic<int32_t> period{0};
    // What came back once the connections settled (read after deactivation).
    double sumSquares = 0.0;
    int64_t heard = 0;
};

int process(jack_nframes_t n, void* arg) {
    auto* p = static_cast<Probe*>(arg);
    auto* out = static_cast<float*>(jack_port_get_buffer(p->out, n));
    const auto* in = static_cast<const float*>(jack_port_get_buffer(p->in, n));
    p->period.store(static_cast<int32_t>(n), std::memory_order_relaxed);
    std::memset(out, 0, sizeof(float) * n);
    for (jack_nframes_t i = 0; i < n; ++i) {
        const int64_t now = p->frame + i;
        if (now >= 48000) {
            p->sumSquares += static_cast<double>(in[i]) * in[i];
            ++p->heard;
        }
        if (p->waiting && std::fabs(in[i]) > kThreshold) {
            const int64_t latency = now - p->lastSent;
            if (latency < p->minLatency.load()) p->minLatency.store(latency);
            if (latency > p->maxLatency.load()) p->maxLatency.store(latency);
            // The returned impulse's own height.
            float top = 0.0f;
            for (jack_nframes_t k = i; k < n && k < i + 8; ++k) top = std::max(top, std::fabs(in[k]));
            if (top > p->peak.load()) p->peak.store(top);
            p->count.fetch_add(1);
            p->waiting = false;
        }
        if (p->waiting && now - p->lastSent > kGiveUpAfter) {
            p->lost.fetch_add(1);
            p->waiting = false;
        }
        // The first impulse after the connections settle (one second).
        if (now >= 48000 && (now % kImpulseEvery) == 0 && !p->waiting) {
            out[i] = kImpulse;
            p->lastSent = now;
            p->waiting = true;
        }
    }
    p->frame += n;
    return 0;
}

jack_client_t* openClient(const char* name) {
    jack_status_t status{};
    jack_client_t* c = jack_client_open(name, JackNoStartServer, &status);
    if (!c) std::fprintf(stderr, "kor_jack_probe: no JACK server (status 0x%x)\n", static_cast<unsigned>(status));
    return c;
}

bool connect(jack_client_t* c, const std::string& from, const std::string& to) {
    const int r = jack_connect(c, from.c_str(), to.c_str());
    if (r != 0 && r != EEXIST) {
        std::fprintf(stderr, "kor_jack_probe: cannot connect %s to %s\n", from.c_str(), to.c_str());
        return false;
    }
    return true;
}

int roundtrip(const std::string& target, int seconds) {
    jack_client_t* c = openClient("kestrune_probe");
    if (!c) return 2;
    Probe p;
    p.out = jack_port_register(c, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    p.in = jack_port_register(c, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    if (!p.out || !p.in || jack_set_process_callback(c, process, &p) != 0 || jack_activate(c) != 0) {
        std::fprintf(stderr, "kor_jack_probe: ports or activation failed\n");
        jack_client_close(c);
        return 2;
    }
    const std::string self = jack_get_client_name(c);
    bool ok = connect(c, self + ":out", target + ":in_0") && connect(c, self + ":out", target + ":in_1") &&
              connect(c, target + ":out_0", self + ":in");
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    jack_deactivate(c);
    jack_client_close(c);
    const int32_t count = p.count.load();
    std::printf("lost=%d\n", p.lost.load());
    const double rms = p.heard > 0 ? std::sqrt(p.sumSquares / static_cast<double>(p.heard)) : 0.0;
    std::printf("level_db=%.2f\n", rms > 0.0 ? 20.0 * std::log10(rms) : -999.0);
    std::printf("period=%d\nimpulses=%d\nlatency_min=%lld\nlatency_max=%lld\npeak=%.4f\n", p.period.load(), count,
                count ? static_cast<long long>(p.minLatency.load()) : -1LL,
                static_cast<long long>(p.maxLatency.load()), static_cast<double>(p.peak.load()));
    return ok && count >= 3 ? 0 : 1;
}

int idle(const std::string& name, int seconds) {
    jack_client_t* c = openClient(name.c_str());
    if (!c) return 2;
    jack_port_register(c, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    jack_activate(c);
    std::printf("ready\n");
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    jack_deactivate(c);
    jack_client_close(c);
    return 0;
}

// ------------------------------------------------------------ listening

struct Listener {
    jack_port_t* out = nullptr;
    jack_port_t* in[2] = {nullptr, nullptr};
    double phase = 0.0;
    double rate = 48000.0;
    std::vector<float> take;        // interleaved, grown before activation
    std::atomic<size_t> frames{0};  // recorded so far
    std::atomic<int32_t> xruns{0};
    static constexpr int32_t kMostXruns = 256;
    std::atomic<size_t> xrunAt[kMostXruns] = {};
};

int listenProcess(jack_nframes_t n, void* arg) {
    auto* p = static_cast<Listener*>(arg);
    auto* out = static_cast<float*>(jack_port_get_buffer(p->out, n));
    const auto* l = static_cast<const float*>(jack_port_get_buffer(p->in[0], n));
    const auto* r = static_cast<const float*>(jack_port_get_buffer(p->in[1], n));
    const double step = 2.0 * M_PI * 220.0 / p->rate;
    for (jack_nframes_t i = 0; i < n; ++i) {
        out[i] = static_cast<float>(0.25 * std::sin(p->phase));
        p->phase += step;
        if (p->phase > 2.0 * M_PI) p->phase -= 2.0 * M_PI;
    }
    size_t at = p->frames.load(std::memory_order_relaxed);
    for (jack_nframes_t i = 0; i < n && 2 * at + 1 < p->take.size(); ++i, ++at) {
        p->take[2 * at] = l[i];
        p->take[2 * at + 1] = r[i];
    }
    p->frames.store(at, std::memory_order_relaxed);
    return 0;
}

int onXrun(void* arg) {
    auto* p = static_cast<Listener*>(arg);
    const int32_t k = p->xruns.fetch_add(1, std::memory_order_relaxed);
    if (k < Listener::kMostXruns) p->xrunAt[k].store(p->frames.load(std::memory_order_relaxed));
    return 0;
}

int listen(const std::string& target, int seconds, const std::string& file) {
    jack_client_t* c = openClient("kestrune_listener");
    if (!c) return 2;
    Listener p;
    p.rate = static_cast<double>(jack_get_sample_rate(c));
    p.take.assign(static_cast<size_t>(std::max(1, seconds)) * static_cast<size_t>(p.rate) * 2, 0.0f);
    p.out = jack_port_register(c, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    p.in[0] = jack_port_register(c, "in_l", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    p.in[1] = jack_port_register(c, "in_r", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    if (!p.out || !p.in[0] || !p.in[1] || jack_set_process_callback(c, listenProcess, &p) != 0 ||
        jack_set_xrun_callback(c, onXrun, &p) != 0 || jack_activate(c) != 0) {
        std::fprintf(stderr, "kor_jack_probe: ports or activation failed\n");
        jack_client_close(c);
        return 2;
    }
    const std::string self = jack_get_client_name(c);
    const bool ok = connect(c, self + ":out", target + ":in_0") && connect(c, self + ":out", target + ":in_1") &&
                    connect(c, target + ":out_0", self + ":in_l") && connect(c, target + ":out_1", self + ":in_r");
    // Until the take is full (the server's clock), or twice its time.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2 * seconds + 5);
    while (ok && 2 * p.frames.load() < p.take.size() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    jack_deactivate(c);
    jack_client_close(c);
    const size_t frames = p.frames.load();
    FILE* f = std::fopen(file.c_str(), "wb");
    const bool written = f && std::fwrite(p.take.data(), sizeof(float), 2 * frames, f) == 2 * frames;
    if (f) std::fclose(f);
    if (FILE* x = std::fopen((file + ".xruns").c_str(), "w")) {
        for (int32_t k = 0; k < std::min(p.xruns.load(), Listener::kMostXruns); ++k)
            std::fprintf(x, "%zu\n", p.xrunAt[k].load());
        std::fclose(x);
    }
    std::printf("frames=%zu\nxruns=%d\n", frames, p.xruns.load());
    return ok && written && frames > 0 ? 0 : 1;
}

// ------------------------------------------------------------ judging changes

int changes(const std::string& file, int wanted) {
    std::vector<float> take;
    if (FILE* f = std::fopen(file.c_str(), "rb")) {
        float v[512];
        size_t got = 0;
        while ((got = std::fread(v, sizeof(float), 512, f)) > 0) take.insert(take.end(), v, v + got);
        std::fclose(f);
    }
    std::vector<float> ch[2];
    for (size_t i = 0; i + 1 < take.size(); i += 2) {
        ch[0].push_back(take[i]);
        ch[1].push_back(take[i + 1]);
    }
    const size_t n = ch[0].size();
    const size_t ms = 48;
    std::vector<size_t> xruns;
    if (FILE* x = std::fopen((file + ".xruns").c_str(), "r")) {
        unsigned long long at = 0;
        while (std::fscanf(x, "%llu", &at) == 1) xruns.push_back(static_cast<size_t>(at));
        std::fclose(x);
    }
    // A change: both channels exactly silent for 0.25 ms or more (the
    // sine under the chain never is).
    struct Gap {
        size_t from, to;
    };
    std::vector<Gap> gaps;
    for (size_t i = 0; i < n;) {
        if (ch[0][i] != 0.0f || ch[1][i] != 0.0f) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < n && ch[0][j] == 0.0f && ch[1][j] == 0.0f) ++j;
        if (j - i >= 12 && i > 0 && j < n) gaps.push_back({i, j});
        i = j;
    }
    // Each program's steady stretch: from 250 ms after the change that
    // brought it in to 30 ms before the next one.
    const size_t settle = 250 * ms, lead = 30 * ms;
    auto steadyStep = [&](int c, size_t from, size_t to) {
        return from + 50 * ms <= to ? korLargestStep(ch[c], from, to) : -1.0;
    };
    int judged = 0, failed = 0, cuts = 0, lateClient = 0;
    double worst = 0.0, longest = 0.0;
    for (size_t k = 0; k < gaps.size(); ++k) {
        const Gap& g = gaps[k];
        const size_t previousEnd = k > 0 ? gaps[k - 1].to : 0;
        const size_t nextStart = k + 1 < gaps.size() ? gaps[k + 1].from : n;
        const size_t beforeFrom = k > 0 ? previousEnd + settle : (g.from > 500 * ms ? g.from - 500 * ms : 0);
        const size_t from = g.from > lead ? g.from - lead : 0;
        const size_t to = std::min(n, g.to + settle);
        if (to + lead >= nextStart && k + 1 < gaps.size()) {
            std::printf("change at %.3f s: the next one follows too soon to judge it\n", g.from / 48000.0);
            continue;
        }
        if (std::any_of(xruns.begin(), xruns.end(),
                        [&](size_t x) { return x + 200 * ms >= from && x <= to + 200 * ms; })) {
            ++lateClient;
            continue;
        }
        for (int c = 0; c < 2; ++c) {
            const double before = steadyStep(c, beforeFrom, from);
            const double after = steadyStep(c, to, nextStart > lead ? nextStart - lead : 0);
            const double steady = std::max(before, after);
            if (steady <= 0.0) continue;
            const double step = korLargestStep(ch[c], from, to);
            const int64_t cut = korCutToZero(ch[c], from, to, steady);
            const double ratio = step / steady;
            worst = std::max(worst, ratio);
            if (ratio > 2.0 || cut >= 0) {
                ++failed;
                if (cut >= 0) ++cuts;
                std::printf("change at %.3f s, channel %d: step %.4f against a steady %.4f (%.2f x)%s\n",
                            g.from / 48000.0, c, step, steady, ratio,
                            cut >= 0 ? (", cut to 0 from " + std::to_string(ch[c][static_cast<size_t>(cut) - 1]))
                                           .c_str()
                                     : "");
            }
        }
        longest = std::max(longest, static_cast<double>(g.to - g.from) / ms);
        ++judged;
    }
    std::printf("changes=%zu\njudged=%d\nxrun_changes=%d\nfailed=%d\ncuts=%d\nworst_step_ratio=%.2f\n"
                "longest_silence_ms=%.1f\n",
                gaps.size(), judged, lateClient, failed, cuts, worst, longest);
    return judged >= wanted && failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "roundtrip") == 0) return roundtrip(argv[2], std::atoi(argv[3]));
    if (argc == 4 && std::strcmp(argv[1], "idle") == 0) return idle(argv[2], std::atoi(argv[3]));
    if (argc == 5 && std::strcmp(argv[1], "listen") == 0) return listen(argv[2], std::atoi(argv[3]), argv[4]);
    if (argc == 4 && std::strcmp(argv[1], "changes") == 0) return changes(argv[2], std::atoi(argv[3]));
    std::fprintf(stderr,
                 "usage: kor_jack_probe roundtrip CLIENT SECONDS | idle NAME SECONDS | listen CLIENT SECONDS FILE | "
                 "changes FILE COUNT\n");
    return 2;
}

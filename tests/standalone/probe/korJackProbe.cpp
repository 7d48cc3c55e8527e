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
//
// The server is the one JACK_DEFAULT_SERVER names; it is never started.
#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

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

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "roundtrip") == 0) return roundtrip(argv[2], std::atoi(argv[3]));
    if (argc == 4 && std::strcmp(argv[1], "idle") == 0) return idle(argv[2], std::atoi(argv[3]));
    std::fprintf(stderr, "usage: kor_jack_probe roundtrip CLIENT SECONDS | idle NAME SECONDS\n");
    return 2;
}

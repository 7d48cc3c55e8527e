#include "standalone/korLiveJack.h"

#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string_view>

#include "primitives/sessionlog/korLog.h"

namespace {
// A client name as a pattern for jack_get_ports (an extended regular
// expression): every character that means something there is escaped.
std::string portPatternOf(const std::string& client) {
    std::string pattern = "^";
    for (char c : client) {
        if (std::string_view(".[]{}()\\*+?^$|").find(c) != std::string_view::npos) pattern += '\\';
        pattern += c;
    }
    return pattern + ":";
}
}  // namespace

bool korLiveJack::open(const char* name, std::string& error, bool& serverMissing) {
    close();
    serverMissing = false;
    m_gone.store(false, std::memory_order_release);
    jack_status_t status{};
    m_client = jack_client_open(name, JackNoStartServer, &status);
    if (!m_client) {
        serverMissing = (status & JackServerFailed) != 0;
        char text[96];
        std::snprintf(text, sizeof text, "%s (status 0x%x)",
                      serverMissing ? "no JACK server runs" : "the JACK server refused the client",
                      static_cast<unsigned>(status));
        error = text;
        return false;
    }
    jack_on_info_shutdown(m_client, onShutdown, this);
    return true;
}

int32_t korLiveJack::rate() const { return m_client ? static_cast<int32_t>(jack_get_sample_rate(m_client)) : 0; }
int32_t korLiveJack::period() const { return m_client ? static_cast<int32_t>(jack_get_buffer_size(m_client)) : 0; }

std::string korLiveJack::clientName() const {
    const char* n = m_client ? jack_get_client_name(m_client) : nullptr;
    return n ? n : "";
}

bool korLiveJack::start(korAudioStreamSettings* settings, int32_t channels, const std::string& inputClient,
                        const std::string& outputClient, std::string& error) {
    if (!m_client || serverGone()) {
        error = "the JACK client is not open";
        return false;
    }
    m_settings = settings;
    m_channels = std::clamp(channels, 1, 2);
    m_meter = korBlockLoad{};
    m_load.store(0.0f, std::memory_order_relaxed);
    for (int32_t c = 0; c < m_channels; ++c) {
        const std::string in = "in_" + std::to_string(c);
        const std::string out = "out_" + std::to_string(c);
        m_in[c] = jack_port_register(m_client, in.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        m_out[c] = jack_port_register(m_client, out.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        if (!m_in[c] || !m_out[c]) {
            error = "the JACK server refused the ports";
            return false;
        }
    }
    if (jack_set_process_callback(m_client, process, this) != 0 || jack_activate(m_client) != 0) {
        error = "the JACK client could not be activated";
        return false;
    }
    connectTo(inputClient, true);
    connectTo(outputClient, false);
    return true;
}

void korLiveJack::connectTo(const std::string& client, bool forInput) {
    if (client.empty()) return;
    // Our inputs take the device's outputs, our outputs feed its inputs.
    const char** ports = jack_get_ports(m_client, portPatternOf(client).c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                        forInput ? JackPortIsOutput : JackPortIsInput);
    const std::string self = clientName();
    int32_t c = 0;
    for (; ports && ports[c] && c < m_channels; ++c) {
        const std::string ours = self + (forInput ? ":in_" : ":out_") + std::to_string(c);
        const int r = forInput ? jack_connect(m_client, ports[c], ours.c_str())
                               : jack_connect(m_client, ours.c_str(), ports[c]);
        if (r != 0 && r != EEXIST)
            KOR_LOG(KOR_LOG_ERROR, "JACK: %s cannot be connected to %s", ours.c_str(), ports[c]);
    }
    if (c == 0) KOR_LOG(KOR_LOG_WARNING, "JACK: the device %s has no %s ports", client.c_str(),
                        forInput ? "output" : "input");
    if (ports) jack_free(ports);
}

void korLiveJack::close() {
    jack_client_t* client = m_client;
    if (!client) return;
    m_client = nullptr;
    for (int32_t c = 0; c < 2; ++c) m_in[c] = m_out[c] = nullptr;
    if (serverGone()) {
        // The server is gone: nothing is deactivated, and the program does
        // not wait on what the library does with the dead connection.
        if (!korRunBounded([client]() { jack_client_close(client); }, 1000))
            KOR_LOG(KOR_LOG_ERROR, "JACK: closing the client of the stopped server does not return; it is left");
        return;
    }
    jack_deactivate(client);
    jack_client_close(client);
}

int korLiveJack::process(jack_nframes_t frames, void* arg) {
    // The library ends this thread with an asynchronous cancel when the
    // client is deactivated, wherever the thread is. The engine's block is
    // not safe to leave halfway (its lock, its state), so cancelling waits
    // while the block runs and takes effect as the callback returns.
    // Nothing here may have a destructor: the cancel unwinds this frame.
    int cancelState = PTHREAD_CANCEL_ENABLE;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &cancelState);
    block(static_cast<korLiveJack*>(arg), frames);
    pthread_setcancelstate(cancelState, nullptr);
    return 0;
}

void korLiveJack::block(korLiveJack* self, jack_nframes_t frames) {
    const int64_t start = korSteadyNs();
    korAudioStreamSettings* s = self->m_settings;
    const int32_t n = static_cast<int32_t>(frames);
    const float* in[2] = {nullptr, nullptr};
    float* out[2] = {nullptr, nullptr};
    for (int32_t c = 0; c < self->m_channels; ++c) {
        in[c] = static_cast<const float*>(jack_port_get_buffer(self->m_in[c], frames));
        out[c] = static_cast<float*>(jack_port_get_buffer(self->m_out[c], frames));
    }
    if (!s) {
        for (int32_t c = 0; c < self->m_channels; ++c) std::fill(out[c], out[c] + n, 0.0f);
        return;
    }
    s->stats.stamp(start);
    korStreamBlock(s, in, out, n, self->m_meter.percent);
    const double load = self->m_meter.add(korSteadyNs() - start, n, s->sampleRate);
    self->m_load.store(static_cast<float>(load), std::memory_order_relaxed);
}

void korLiveJack::onShutdown(jack_status_t, const char* reason, void* arg) {
    // Called on one of the library's threads: only marks the client; the
    // program's timer notices it.
    static_cast<korLiveJack*>(arg)->m_gone.store(true, std::memory_order_release);
    (void)reason;
}

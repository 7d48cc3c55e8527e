// The standalone's own JACK client. A stream on a JACK server runs through
// it, not through PortAudio: when the server goes away the client is only
// marked dead (from the server's shutdown notice), closing it never holds
// the program up, and a new client opens as soon as a server runs again.
// PortAudio still lists the JACK devices (the server's clients).
#pragma once
#include <jack/jack.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "standalone/korLiveAudio.h"

class korLiveJack {
public:
    korLiveJack() = default;
    korLiveJack(const korLiveJack&) = delete;
    korLiveJack& operator=(const korLiveJack&) = delete;
    ~korLiveJack() { close(); }

    // Opens a client of this name on the server JACK_DEFAULT_SERVER names,
    // never starting one. False with the cause in error; serverMissing
    // tells a server that does not run from other refusals.
    bool open(const char* name, std::string& error, bool& serverMissing);
    // The server's rate and period (valid once open).
    int32_t rate() const;
    int32_t period() const;
    // Registers channels (1 or 2) ports each way, "in_N" and "out_N", lets
    // the process callback hand every period to korStreamBlock with
    // settings, and connects the ports to those of the JACK clients
    // inputClient and outputClient (the devices' names; empty: none).
    bool start(korAudioStreamSettings* settings, int32_t channels, const std::string& inputClient,
               const std::string& outputClient, std::string& error);
    // Ends the client. One whose server went away is closed on a thread of
    // its own that is waited on for at most a second.
    void close();

    bool isOpen() const { return m_client != nullptr; }
    // The server shut the client down (it went away or threw it out).
    bool serverGone() const { return m_gone.load(std::memory_order_acquire); }
    // The callback's own share of the period, in percent, smoothed.
    double loadPercent() const { return m_load.load(std::memory_order_relaxed); }
    std::string clientName() const;

private:
    static int process(jack_nframes_t frames, void* arg);
    static void block(korLiveJack* self, jack_nframes_t frames);
    static void onShutdown(jack_status_t code, const char* reason, void* arg);
    void connectTo(const std::string& client, bool forInput);

    jack_client_t* m_client = nullptr;
    korAudioStreamSettings* m_settings = nullptr;
    int32_t m_channels = 0;
    jack_port_t* m_in[2] = {nullptr, nullptr};
    jack_port_t* m_out[2] = {nullptr, nullptr};
    std::atomic<bool> m_gone{false};
    std::atomic<float> m_load{0.0f};
    korBlockLoad m_meter;  // process thread only
};

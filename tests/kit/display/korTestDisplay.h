// The X display of a test process with windows. A display that answers one
// probe can still refuse the next client: an X server that is not started
// with -noreset regenerates itself whenever its last client leaves, and a
// client that connects during that reset is dropped (a probe such as
// xdpyinfo is often that last client). So the display is checked with a
// real client connection, retried a few times, and that connection is held
// open while the toolkit makes its own, which keeps the server from
// resetting under it. When the named display keeps refusing, or none is
// named, a virtual display of the process's own is started (with -noreset).
#pragma once
#include <sys/types.h>

#include <string>

struct _XDisplay;

class korTestDisplay {
public:
    korTestDisplay() = default;
    korTestDisplay(const korTestDisplay&) = delete;
    korTestDisplay& operator=(const korTestDisplay&) = delete;
    ~korTestDisplay();

    // Makes DISPLAY name a display that accepts clients and holds one
    // connection to it. False with the reason in `why` when neither the
    // named display nor a virtual one of our own could be reached.
    bool open(std::string& why);
    // Leaves the named display for a virtual one of our own (the toolkit
    // would not start on it); holds a connection to the new one.
    bool switchToOwn(std::string& why);
    // Closes the held connection (once the toolkit holds its own).
    void releaseHold();
    bool ownsServer() const { return server_ > 0; }
    const std::string& name() const { return name_; }

    // One client connection to `display`, tried `attempts` times `pauseMs`
    // apart; nullptr when every attempt was refused.
    static _XDisplay* connect(const std::string& display, int attempts, int pauseMs);

private:
    bool startOwn(std::string& why);
    void stopOwn();

    _XDisplay* hold_ = nullptr;
    pid_t server_ = -1;
    std::string name_;
};

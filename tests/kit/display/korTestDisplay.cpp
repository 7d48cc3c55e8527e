#include "kit/display/korTestDisplay.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace {
bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }
void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
}  // namespace

korTestDisplay::~korTestDisplay() {
    releaseHold();
    stopOwn();
}

_XDisplay* korTestDisplay::connect(const std::string& display, int attempts, int pauseMs) {
    for (int i = 0; i < attempts; ++i) {
        if (i > 0) pause(pauseMs);
        Display* d = XOpenDisplay(display.c_str());
        if (!d) continue;
        // A round trip: the server has taken us on, not only the socket.
        XSync(d, False);
        return d;
    }
    return nullptr;
}

bool korTestDisplay::open(std::string& why) {
    const char* named = std::getenv("DISPLAY");
    if (named && *named) {
        name_ = named;
        hold_ = connect(name_, 10, 200);
        if (hold_) return true;
        why = "the display " + name_ + " refused 10 connections in 2 s";
    }
    return startOwn(why);
}

bool korTestDisplay::switchToOwn(std::string& why) {
    releaseHold();
    if (ownsServer()) {
        why = "the toolkit does not start on our own virtual display either";
        return false;
    }
    return startOwn(why);
}

void korTestDisplay::releaseHold() {
    if (hold_) XCloseDisplay(hold_);
    hold_ = nullptr;
}

// A display number of its own: free lock file and socket, and the server
// refuses a number that another one took first (a server of another mount
// namespace can hold a number through its abstract socket with no file
// here). Letting the server pick with -displayfd is not safe while several
// start at once.
bool korTestDisplay::startOwn(std::string& why) {
    for (int attempt = 0; attempt < 40; ++attempt) {
        const int n = 200 + static_cast<int>((getpid() * 7 + attempt * 131) % 700);
        const std::string number = std::to_string(n);
        if (exists("/tmp/.X" + number + "-lock") || exists("/tmp/.X11-unix/X" + number)) continue;
        const std::string display = ":" + number;
        const char* argv[] = {"Xvfb", display.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                              "-noreset", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawnp(&server_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            server_ = -1;
            why += (why.empty() ? "" : "; ") + std::string("Xvfb could not be started");
            return false;
        }
        // Up when it takes a client on; gone when it lost the number.
        for (int i = 0; i < 500 && !hold_; ++i) {
            if (waitpid(server_, nullptr, WNOHANG) == server_) {
                server_ = -1;
                break;
            }
            if (exists("/tmp/.X11-unix/X" + number)) hold_ = connect(display, 1, 0);
            if (!hold_) pause(10);
        }
        if (hold_) {
            name_ = display;
            setenv("DISPLAY", display.c_str(), 1);
            return true;
        }
        stopOwn();
    }
    why += (why.empty() ? "" : "; ") + std::string("no virtual display of our own answered");
    return false;
}

void korTestDisplay::stopOwn() {
    if (server_ <= 0) return;
    kill(server_, SIGTERM);
    waitpid(server_, nullptr, 0);
    server_ = -1;
}

// kestrune_vstprobe FD PATH: probes one plug-in file and answers on FD.
// It leaves with _exit, so that nothing a plug-in left behind (threads, exit
// handlers, its own leaks) runs or is checked after the answer.
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "primitives/korVSThost/korVSThost.h"

namespace {
int g_fd = -1;

void writeAll(const std::string& s) {
    size_t done = 0;
    while (done < s.size()) {
        const ssize_t n = write(g_fd, s.data() + done, s.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

void phase(const char* name) { writeAll(std::string("P ") + name + "\n"); }
}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FD PATH\n", argv[0]);
        return 2;
    }
    // A probe outlives no scan: it goes when the scanning process goes.
    const pid_t parent = getppid();
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(3);
    g_fd = std::atoi(argv[1]);
    if (g_fd < 3) return 2;
    int32_t id = 0;
    std::string name;
    const bool ok = korVSThost::queryFileTry(argv[2], id, name, &phase);
    // Names hold no control characters (displayName), so one line each.
    writeAll("R " + std::to_string(ok ? 1 : 0) + " " + std::to_string(id) + "\nN " + name + "\n");
    _exit(0);
}

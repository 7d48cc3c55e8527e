// The scan probe: each file is tried in a child program of ours, so that a
// plug-in that crashes or hangs while it is opened costs only that child.
// The child reports on a pipe; its exit without an answer (a signal, an
// exit of the plug-in's own, or the time-out) counts as a crash.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/vst/korVstHost.h"
#include "primitives/korVSThost/korVSThost.h"
#include "primitives/korVSThost/korVSTProbeProtocol.h"
#include "primitives/sessionlog/korLog.h"
#include "primitives/sessionlog/korPaths.h"

extern char** environ;

namespace {
constexpr size_t kMaxAnswer = 4096;

struct ProbeAnswer {
    std::vector<std::string> phases;
    bool answered = false;
    bool ok = false;
    int32_t id = 0;
    std::string name;
};

// Reads "P phase", "R ok id" and "N name" lines, at most kMaxAnswer bytes.
ProbeAnswer parseAnswer(const std::string& bytes) {
    ProbeAnswer a;
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t end = bytes.find('\n', pos);
        if (end == std::string::npos) break;  // an unfinished line is no answer
        const std::string line = bytes.substr(pos, end - pos);
        pos = end + 1;
        if (line.size() < 2 || line[1] != ' ') continue;
        const std::string rest = line.substr(2);
        if (line[0] == 'P') {
            if (a.phases.size() < 8) a.phases.push_back(rest.substr(0, 16));
        } else if (line[0] == 'R') {
            int ok = 0;
            long long id = 0;
            if (std::sscanf(rest.c_str(), "%d %lld", &ok, &id) == 2 && id >= INT32_MIN && id <= INT32_MAX) {
                a.answered = true;
                a.ok = ok != 0;
                a.id = static_cast<int32_t>(id);
            }
        } else if (line[0] == 'N') {
            a.name = rest;
        }
    }
    return a;
}
}  // namespace

std::vector<std::string> korVSThost::probeCandidates(const std::string& programFolder,
                                                     const std::string& installFolder) {
    // The helper is installed with the assets: <prefix>/lib beside
    // <prefix>/share/kestrune. First the installation the assets were found
    // in, then beside the program or library (a build tree, bin/../lib),
    // then the prefix of every other place the asset lookup searches (a
    // plug-in copied into ~/.vst finds ~/.local/lib this way).
    std::vector<std::string> out;
    auto add = [&out](const std::string& path) {
        if (path.empty() || path[0] != '/') return;
        const std::string p = std::filesystem::path(path).lexically_normal().string();
        if (std::find(out.begin(), out.end(), p) == out.end()) out.push_back(p);
    };
    if (!installFolder.empty()) add(installFolder + "/../../lib/" KOR_VST_PROBE_NAME);
    if (!programFolder.empty()) {
        add(programFolder + "/" KOR_VST_PROBE_NAME);
        add(programFolder + "/../lib/" KOR_VST_PROBE_NAME);
    }
    for (const std::string& assets : korInstallFolderCandidates(programFolder))
        add(assets + "/../../lib/" KOR_VST_PROBE_NAME);
    return out;
}

std::string korVSThost::probeProgram() { return probeProgramFor(korGetProgramPath(), korInstallFolder()); }

std::string korVSThost::probeProgramFor(const std::string& programFolder, const std::string& installFolder) {
    for (const std::string& p : probeCandidates(programFolder, installFolder)) {
        struct stat st {};
        if (stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(p.c_str(), X_OK) == 0) return p;
    }
    return std::string();
}

bool korVSThost::queryFileTry(const std::string& path, int32_t& uniqueIdOut, std::string& nameOut,
                              void (*phase)(const char*)) {
    uniqueIdOut = 0;
    nameOut.clear();
    void* library = openModule(path);
    if (!library) {
        uniqueIdOut = -2;
        return false;
    }
    korVstPluginMainProc entry = getMainEntry(library);
    if (!entry) {
        uniqueIdOut = -2;
        closeModule(library);
        return false;
    }
    AEffect* effect = entry(&HostCallback);
    if (!effect) {
        closeModule(library);
        return false;
    }
    if (!korVstIsUsableEffect(effect)) {
        // No record we could host: not a plug-in for us, never probed again.
        uniqueIdOut = -2;
        closeModule(library);
        return false;
    }
    effect->resvd1 = 0;  // the probe has no host object
    if (phase) phase("open");
    effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
    if (phase) phase("names");
    char effectName[256] = {};
    char vendor[256] = {};
    char product[256] = {};
    effect->dispatcher(effect, effGetEffectName, 0, 0, effectName, 0.0f);
    effect->dispatcher(effect, effGetVendorString, 0, 0, vendor, 0.0f);
    effect->dispatcher(effect, effGetProductString, 0, 0, product, 0.0f);
    effectName[255] = vendor[255] = product[255] = 0;
    nameOut = displayName(product, effectName, path);
    uniqueIdOut = effect->uniqueID;
    if (phase) phase("close");
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    closeModule(library);
    return true;
}

bool korVSThost::queryFile(const std::string& path, int32_t& uniqueIdOut, std::string& nameOut) {
    return queryFileWithTimeout(path, uniqueIdOut, nameOut, probeTimeoutMs);
}

bool korVSThost::queryFileWithTimeout(const std::string& path, int32_t& uniqueIdOut, std::string& nameOut,
                                      int32_t timeoutMs) {
    KOR_LOG_SCOPE("korVSThost::queryFile");
    uniqueIdOut = 0;
    nameOut.clear();
    KOR_LOG(KOR_LOG_TEXT_DUMP, "Testing file %s for being a VST plug-in...", path.c_str());
    auto crashed = [&](const char* why) {
        uniqueIdOut = -1;
        nameOut = displayName(nullptr, nullptr, path);
        KOR_LOG(KOR_LOG_BUG, "queryFile crashed with file %s", path.c_str());
        KOR_LOG(KOR_LOG_VERBOSE, "The probe of %s %s", path.c_str(), why);
        return false;
    };

    const std::string probe = probeProgram();
    if (probe.empty()) {
        // Without the probe nothing can be tried safely; the file is listed
        // as crashed so that it is never run unguarded.
        KOR_LOG(KOR_LOG_ERROR, "The plug-in probe %s was not found for %s", KOR_VST_PROBE_NAME,
                korGetProgramPath().c_str());
        return crashed("could not be started");
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return crashed("had no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], KOR_VST_PROBE_FD);
    posix_spawn_file_actions_addclosefrom_np(&actions, KOR_VST_PROBE_FD + 1);
    std::string fdText = std::to_string(KOR_VST_PROBE_FD);
    std::vector<char*> argv = {const_cast<char*>(probe.c_str()), fdText.data(), const_cast<char*>(path.c_str()),
                               nullptr};
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, probe.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return crashed("could not be started");
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    auto remainingMs = [&]() {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        return static_cast<int>(std::max<int64_t>(0, left.count()));
    };
    std::string bytes;
    bool timedOut = false;
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        const int left = remainingMs();
        if (left == 0) {
            timedOut = true;
            break;
        }
        const int n = poll(&p, 1, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            timedOut = n == 0;
            break;
        }
        char buf[512];
        const ssize_t got = read(fds[0], buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;  // the child closed its end (it exited)
        bytes.append(buf, static_cast<size_t>(std::min<size_t>(static_cast<size_t>(got), kMaxAnswer - std::min(kMaxAnswer, bytes.size()))));
    }
    close(fds[0]);
    // The child has closed its end: wait for it, still within the time-out.
    int status = 0;
    bool reaped = false;
    while (!timedOut) {
        const pid_t w = waitpid(pid, &status, WNOHANG);
        if (w == pid) {
            reaped = true;
            break;
        }
        if (w < 0 && errno != EINTR) break;
        if (remainingMs() == 0) {
            timedOut = true;
            break;
        }
        usleep(2000);
    }
    if (!reaped) {
        kill(pid, SIGKILL);
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }

    const ProbeAnswer a = parseAnswer(bytes);
    for (const std::string& ph : a.phases) {
        const std::string scope = "korVSThost::queryFileTry " + ph;
        korLogScope s(__FILE__, __LINE__, scope.c_str());
    }
    if (timedOut) return crashed("did not answer in time and was stopped");
    if (!a.answered || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return crashed("ended without an answer");
    uniqueIdOut = a.id;
    nameOut = a.ok ? displayName(a.name.c_str(), nullptr, path) : std::string();
    if (a.ok) KOR_LOG(KOR_LOG_VERBOSE, "Probe of %s: id %d, name %s", path.c_str(), a.id, nameOut.c_str());
    return a.ok;
}

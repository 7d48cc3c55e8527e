/*
 * Reads whole files, runs a writer under a file size limit in a forked child, and keeps golden
 * files that are rewritten on request before they are read back.
 */
#include "korTestFiles.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "primitives/sessionlog/korFile.h"

std::vector<uint8_t> korReadFileBytes(const std::string& path) {
    std::vector<uint8_t> out;
    korFile f(path, korFile::Mode::read);
    if (f.IsOpened()) f.readWhole(out);
    return out;
}

// The limit and all memory changes made by body stay in the child, so results can come back only
// through files or the exit code, cut to 8 bits: 256 arrives as 0.
int korRunWithFileSizeLimit(size_t limitBytes, const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);  // writes past the limit fail with EFBIG
        const rlimit lim{static_cast<rlim_t>(limitBytes), static_cast<rlim_t>(limitBytes)};
        setrlimit(RLIMIT_FSIZE, &lim);
        // _exit skips exit handlers and does not flush stdio, so the child does not write out
        // buffers inherited from the parent.
        _exit(body());
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

std::string korGoldenPath(const std::string& name) {
    const char* src = std::getenv("KESTRUNE_SOURCE_DIR");
    // An unset or empty variable means the current directory.
    return std::string(src && *src ? src : ".") + "/tests/golden/" + name;
}

std::vector<uint8_t> korGoldenBytes(const std::string& name, const std::vector<uint8_t>& current) {
    const std::string path = korGoldenPath(name);
    const char* write = std::getenv("KOR_WRITE_GOLDEN");
    // Only the exact value 1 writes.
    if (write && std::string(write) == "1") {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
        korFile::Replace(path, current.data(), current.size());
    }
    // Read back from disk even after a write, so the caller compares against what was really
    // stored.
    return korReadFileBytes(path);
}

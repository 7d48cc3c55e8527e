#include "primitives/sessionlog/korFile.h"

#include <atomic>
#include <cstdio>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "primitives/korMessage/korMessage.h"
#include "primitives/sessionlog/korLog.h"

korFile::korFile(const std::string& name, Mode mode) { Open(name, mode); }

korFile::korFile(const std::string& name, int32_t code) { OpenWithMode(name, code); }

korFile::~korFile() { Close(); }

bool korFile::Open(const std::string& name, Mode mode, int permissions) {
    Close();
    m_name = name;
    bError = false;
    int flags = O_CLOEXEC;
    switch (mode) {
        case Mode::read: flags |= O_RDONLY; break;
        case Mode::write: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
        case Mode::read_write: flags |= O_RDWR; break;
        case Mode::write_append: flags |= O_WRONLY | O_CREAT | O_APPEND; break;
        case Mode::write_excl: flags |= O_WRONLY | O_CREAT | O_EXCL; break;
    }
    // Only regular files: opened without blocking (a FIFO without a writer
    // would wait for one forever, a device may never end), checked, then
    // made blocking again for the reads and writes.
    flags |= O_NONBLOCK;
    do {
        iFd = ::open(name.c_str(), flags, permissions);
    } while (iFd < 0 && errno == EINTR);
    if (iFd >= 0) {
        struct stat st;
        if (::fstat(iFd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(iFd);
            iFd = -1;
            errno = EINVAL;
        } else {
            const int status = ::fcntl(iFd, F_GETFL);
            if (status >= 0) ::fcntl(iFd, F_SETFL, status & ~O_NONBLOCK);
        }
    }
    if (iFd < 0) bError = true;
    return iFd >= 0;
}

bool korFile::OpenWithMode(const std::string& name, int32_t code) {
    switch (code) {
        case 1: return Open(name, Mode::write);
        case 2: return Open(name, Mode::read_write);
        case 3: return Open(name, Mode::write_append);
        case 4: return Open(name, Mode::write_excl);
        case 5:
            if (!Open(name, Mode::write)) return false;
            Close();
            return Open(name, Mode::read_write);
        default: return Open(name, Mode::read);
    }
}

bool korFile::Create(const std::string& name, bool overwrite, int permissions) {
    return Open(name, overwrite ? Mode::write : Mode::write_excl, permissions);
}

bool korFile::Close() {
    if (iFd < 0) return true;
    const int r = ::close(iFd);
    iFd = -1;
    return r == 0;
}

int32_t korFile::Read(void* buffer, int32_t count) {
    if (iFd < 0 || !buffer || count <= 0) return 0;
    auto* p = static_cast<uint8_t*>(buffer);
    int32_t got = 0;
    while (got < count) {
        const ssize_t n = ::read(iFd, p + got, static_cast<size_t>(count - got));
        if (n < 0) {
            if (errno == EINTR) continue;
            bError = true;
            return 0;
        }
        if (n == 0) break;
        got += static_cast<int32_t>(n);
    }
    return got;
}

size_t korFile::Write(const void* buffer, size_t count) {
    if (iFd < 0 || (!buffer && count)) return 0;
    const auto* p = static_cast<const uint8_t*>(buffer);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(iFd, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            bError = true;
            break;
        }
        done += static_cast<size_t>(n);
    }
    return done;
}

int64_t korFile::Seek(int64_t offset, SeekFrom from) {
    if (iFd < 0) return -1;
    const int whence = from == SeekFrom::start ? SEEK_SET : from == SeekFrom::current ? SEEK_CUR : SEEK_END;
    return ::lseek(iFd, offset, whence);
}

int64_t korFile::Tell() const { return iFd < 0 ? -1 : ::lseek(iFd, 0, SEEK_CUR); }

int64_t korFile::Length() const {
    struct stat st;
    if (iFd < 0 || ::fstat(iFd, &st) != 0) return -1;
    return st.st_size;
}

bool korFile::Eof() const {
    const int64_t pos = Tell();
    const int64_t len = Length();
    return pos < 0 || len < 0 || pos >= len;
}

bool korFile::Flush() { return iFd >= 0 && ::fsync(iFd) == 0; }

bool korFile::readWhole(std::vector<uint8_t>& out) {
    out.clear();
    if (iFd < 0 || Seek(0) != 0) return false;
    const int64_t len = Length();
    if (len < 0 || len > INT32_MAX) return false;
    out.resize(static_cast<size_t>(len));
    if (len == 0) return true;
    if (Read(out.data(), static_cast<int32_t>(len)) != static_cast<int32_t>(len)) {
        out.clear();
        return false;
    }
    return true;
}

uint8_t* korFile::readWhole(int32_t* size) {
    std::vector<uint8_t> data;
    if (size) *size = 0;
    if (!readWhole(data)) return nullptr;
    auto* buffer = new uint8_t[data.size() ? data.size() : 1];
    if (!data.empty()) std::copy(data.begin(), data.end(), buffer);
    if (size) *size = static_cast<int32_t>(data.size());
    return buffer;
}

bool korFile::WriteReplacing(const std::string& name, const std::string& temp,
                            const std::vector<const void*>& parts, const std::vector<size_t>& sizes,
                            bool* tempMade) {
    if (tempMade) *tempMade = false;
    if (name.empty()) return false;
    // A temporary left by an earlier process is removed; a new one is made
    // exclusively, so nothing planted under its name is followed.
    ::unlink(temp.c_str());
    korFile f;
    if (!f.Create(temp, false)) return false;
    if (tempMade) *tempMade = true;
    struct stat st;
    if (::stat(name.c_str(), &st) == 0) ::fchmod(f.iFd, st.st_mode & 07777);
    bool ok = parts.size() == sizes.size();
    for (size_t i = 0; ok && i < parts.size(); ++i)
        if (sizes[i] && f.Write(parts[i], sizes[i]) != sizes[i]) ok = false;
    if (ok && !f.Flush()) ok = false;  // on disk before it replaces the old file
    if (!f.Close()) ok = false;
    if (ok && ::rename(temp.c_str(), name.c_str()) == 0) return true;
    ::unlink(temp.c_str());
    return false;
}

std::string korFile::TemporaryFor(const std::string& name) {
    static std::atomic<unsigned> serial{0};
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".kor-%ld-%u.tmp", static_cast<long>(::getpid()), serial++);
    return name + suffix;
}

namespace {
// Digits from at up to (not including) end, as a number; false when there
// are none, or anything else, or too many.
bool digitsAt(const std::string& s, size_t at, size_t end, long* out) {
    if (at >= end || end - at > 18) return false;
    long v = 0;
    for (size_t i = at; i < end; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    *out = v;
    return true;
}
}  // namespace

bool korFile::IsTemporaryName(const std::string& fileName, long* pid) {
    static const std::string tail = ".tmp";
    if (fileName.size() <= tail.size() || fileName.compare(fileName.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    const size_t end = fileName.size() - tail.size();
    long owner = 0, serial = 0;
    // <name>.kor-<pid>-<serial>.tmp
    const size_t mark = fileName.rfind(".kor-", end);
    if (mark != std::string::npos && mark > 0) {
        const size_t dash = fileName.find('-', mark + 5);
        if (dash != std::string::npos && dash < end && digitsAt(fileName, mark + 5, dash, &owner) &&
            digitsAt(fileName, dash + 1, end, &serial)) {
            if (pid) *pid = owner;
            return true;
        }
    }
    // The form earlier versions wrote, <name>.<pid>.<serial>.tmp, carries no
    // mark of ours: it is ours only beside a file we replace that way (a
    // player's "notes.2024.1.tmp" is not).
    const size_t second = fileName.rfind('.', end - 1);
    if (second == std::string::npos || second == 0) return false;
    const size_t first = fileName.rfind('.', second - 1);
    if (first == std::string::npos || first == 0) return false;
    if (!digitsAt(fileName, first + 1, second, &owner) || !digitsAt(fileName, second + 1, end, &serial)) return false;
    if (!IsReplacedFileName(fileName.substr(0, first))) return false;
    if (pid) *pid = owner;
    return true;
}

bool korFile::IsReplacedFileName(const std::string& name) {
    static const char* const kNames[] = {"options.ini",  "performance.ini",  "preferences.dat",
                                         "live_preset.dat", "vst_plugins.ini", "vst_paths.ini"};
    for (const char* n : kNames)
        if (name == n) return true;
    auto framed = [&](const std::string& head, const std::string& tail, bool hex) {
        if (name.size() <= head.size() + tail.size() || name.compare(0, head.size(), head) != 0 ||
            name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
            return false;
        for (size_t i = head.size(); i < name.size() - tail.size(); ++i) {
            const char c = name[i];
            if (!((c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))))) return false;
        }
        return true;
    };
    // Banks "<id>.bank", the bank a host hands over "temp.<hex>", speaker
    // models "model_<type>.eq8".
    return framed("", ".bank", false) || framed("temp.", "", true) || framed("model_", ".eq8", false);
}

namespace {
int removeStaleIn(const std::string& folder, int depth) {
    int removed = 0;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    std::vector<std::string> folders;
    while (const dirent* e = ::readdir(dir)) {
        const std::string leaf = e->d_name;
        if (leaf == "." || leaf == "..") continue;
        const std::string path = folder + "/" + leaf;
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) continue;  // links are never followed
        if (S_ISDIR(st.st_mode)) {
            if (depth > 0) folders.push_back(path);
            continue;
        }
        long owner = 0;
        if (!S_ISREG(st.st_mode) || !korFile::IsTemporaryName(leaf, &owner)) continue;
        // A writer of this process (another engine in the same host) or of
        // another running process may still be writing it.
        if (owner == static_cast<long>(::getpid())) continue;
        if (owner > 0 && owner <= INT_MAX && (::kill(static_cast<pid_t>(owner), 0) == 0 || errno != ESRCH)) continue;
        if (::unlink(path.c_str()) == 0) ++removed;
    }
    ::closedir(dir);
    for (const std::string& f : folders) removed += removeStaleIn(f, depth - 1);
    return removed;
}
}  // namespace

int korFile::RemoveStaleTemporaries(const std::string& folder) {
    if (folder.empty()) return 0;
    const int removed = removeStaleIn(folder, 3);
    if (removed > 0)
        KOR_LOG(KOR_LOG_STATUS, "Removed %d unfinished temporary file(s) of an earlier run under %s", removed,
                folder.c_str());
    return removed;
}

bool korFile::Replace(const std::string& name, const std::vector<const void*>& parts,
                      const std::vector<size_t>& sizes, bool* tempMade) {
    return WriteReplacing(name, TemporaryFor(name), parts, sizes, tempMade);
}

bool korFile::Exists(const std::string& name) {
    struct stat st;
    return ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string korFile::accessProblem(const std::string& name) {
    struct stat st;
    const char* n = name.c_str();
    if (::stat(n, &st) == 0 && S_ISDIR(st.st_mode))
        return "Tried to open file " + name + "\nbut it is really a directory.";
    if (::stat(n, &st) != 0) return "The file " + name + "\ndoes not seem to exist.";
    if (!S_ISREG(st.st_mode)) return "The file " + name + "\nis not a regular file.";
    if (::access(n, R_OK) != 0) return "You do not have read permission to the file\n" + name;
    return std::string();
}

std::string korFile::unreadableReason(const std::string& name) {
    std::string problem = accessProblem(name);
    if (!problem.empty()) return problem;
    korFile f(name, Mode::read);
    if (!f.IsOpened()) return "The file " + name + "\ncan't be opened. Please check the file permissions.";
    f.Close();
    return "Unknown error opening file " + name;
}

void korFile::checkReadable(const std::string& name) {
    KOR_LOG_SCOPE("korFile::checkReadable");
    korMessage(0x204, "%s", unreadableReason(name).c_str());
}

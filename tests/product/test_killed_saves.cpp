// Saves killed at any point: a writer process replacing stored files in the
// data folder is killed with SIGKILL a hundred times at random moments.
// Every stored file stays whole (one of the versions written, never a part
// of one), and the next start removes the temporaries the killed saves left.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "primitives/sessionlog/korFile.h"
#include "product/CreateDestroy.h"
#include "productTestSupport.h"

namespace fs = std::filesystem;

namespace {

// Version v of a stored file: its version and length in the first eight
// bytes, then bytes that follow from both, so a part of one version or a mix
// of two is never taken for a whole one.
std::vector<uint8_t> version(uint32_t v, size_t base) {
    const uint32_t n = static_cast<uint32_t>(base + (v % 7) * 40000);
    std::vector<uint8_t> b(n);
    std::memcpy(b.data(), &v, 4);
    std::memcpy(b.data() + 4, &n, 4);
    for (uint32_t i = 8; i < n; ++i) b[i] = static_cast<uint8_t>((i * 31u + v * 7u) >> 3);
    return b;
}

bool whole(const fs::path& p, size_t base) {
    std::ifstream in(p, std::ios::binary);
    const std::vector<uint8_t> got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (got.size() < 8) return false;
    uint32_t v = 0;
    std::memcpy(&v, got.data(), 4);
    return got == version(v, base);
}

std::vector<fs::path> temporaries(const fs::path& folder) {
    std::vector<fs::path> out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (korFile::IsTemporaryName(e.path().filename().string())) out.push_back(e.path());
    return out;
}

TEST(KilledSaves, OldFilesStayWholeAndTheNextStartRemovesTheTemporaries) {
    korTestFolders folders;
    const fs::path data = folders.data();
    fs::create_directories(data / "banks");
    const struct {
        fs::path path;
        size_t base;
    } files[] = {{data / "preferences.dat", 3000}, {data / "live_preset.dat", 120000}, {data / "banks" / "64.bank", 600000}};
    for (const auto& f : files) {
        const std::vector<uint8_t> first = version(0, f.base);
        ASSERT_TRUE(korFile::Replace(f.path.string(), first.data(), first.size()));
    }

    std::mt19937 rng(80);
    for (int round = 0; round < 100; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The writer: saves every file in turn until it is killed.
            for (uint32_t v = 1;; ++v)
                for (const auto& f : files) {
                    const std::vector<uint8_t> b = version(v + static_cast<uint32_t>(round) * 1000, f.base);
                    korFile::Replace(f.path.string(), b.data(), b.size());
                }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200 + rng() % 15000));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        for (const auto& f : files) ASSERT_TRUE(whole(f.path, f.base)) << f.path << " after kill " << round;
    }
    // The kills found writes in progress (else the test shows nothing).
    const size_t left = temporaries(data).size();
    EXPECT_GT(left, 5u);

    // A temporary of this process (another engine of the same host may be
    // writing it) stays.
    const std::string ours = korFile::TemporaryFor((data / "options.ini").string());
    std::ofstream(ours) << "in progress";
    // Files of the player's own that look like the form earlier versions
    // wrote stay too, whatever their "pid"; that form of a file we replace
    // goes when its writer has gone.
    const pid_t gone = ::fork();
    ASSERT_GE(gone, 0);
    if (gone == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    const std::string deadPid = std::to_string(gone);
    const fs::path players[] = {data / "notes.2024.1.tmp", data / ("notes." + deadPid + ".1.tmp"),
                                data / "banks" / ("take." + deadPid + ".7.tmp")};
    for (const fs::path& p : players) std::ofstream(p) << "the player's";
    const fs::path earlier = data / ("options.ini." + deadPid + ".0.tmp");
    std::ofstream(earlier) << "an earlier version's";

    korTestHost host;
    createOurNativePlug(host);
    destroyEngines(host);
    const std::vector<fs::path> after = temporaries(data);
    ASSERT_EQ(after.size(), 1u) << left << " temporaries before the start";
    EXPECT_EQ(after[0], fs::path(ours));
    for (const auto& f : files) EXPECT_TRUE(whole(f.path, f.base)) << f.path;
    for (const fs::path& p : players) EXPECT_TRUE(fs::exists(p)) << p << " removed at start-up";
    EXPECT_FALSE(fs::exists(earlier)) << earlier;
}

// The names the writers give their temporaries, and those earlier versions
// gave to the files we replace, are recognised with their owner; stored
// files and the player's own files of such a form are not.
TEST(KilledSaves, TemporaryNamesAreRecognised) {
    const struct {
        std::string name;
        bool temporary;
        long pid;
    } cases[] = {
        {fs::path(korFile::TemporaryFor("/x/0.bank")).filename().string(), true, static_cast<long>(::getpid())},
        {"options.ini.kor-123-4.tmp", true, 123},
        {"options.ini.77.0.tmp", true, 77},
        {"3.bank.81.2.tmp", true, 81},
        {"model_4.eq8.9.0.tmp", true, 9},
        {"temp.55aa08.12.1.tmp", true, 12},
        {"notes.2024.1.tmp", false, 0},
        {"options.2024.1.tmp", false, 0},
        {"x.bank.1.1.tmp", false, 0},
        {"options.ini", false, 0},
        {"vst_plugins.ini.tmp", false, 0},
        {"a.kor--1.tmp", false, 0},
        {"a.kor-12-.tmp", false, 0},
        {".1.2.tmp", false, 0},
        {"take.1.2.wav", false, 0},
    };
    for (const auto& c : cases) {
        long pid = 0;
        EXPECT_EQ(korFile::IsTemporaryName(c.name, &pid), c.temporary) << c.name;
        if (c.temporary) EXPECT_EQ(pid, c.pid) << c.name;
    }
}

}  // namespace

/*
 * Sends rows from the main thread and eight competing workers to a catching log target, then
 * parses slot, colour and scope depth back out of the HTML. The main thread must trace first to
 * hold slot 0, leaving seven slots for eight workers.
 */
#include <gtest/gtest.h>

#include <barrier>
#include <cstdlib>
#include <regex>
#include <thread>

#include "primitives/sessionlog/korLog.h"

namespace {
struct RowCatcher : korLogTarget {
    std::vector<std::string> rows;
    void DoLog(uint32_t, const char* text, time_t) override { rows.emplace_back(text); }
};
}  // namespace

// Eight slots for the first eight threads that trace; the ninth goes without.
TEST(korLogThreadSlots, NinthThreadGetsNoSlot) {
    RowCatcher catcher;
    korLogEnableLogging(true);
    korLogSetActiveTarget(&catcher);
    ASSERT_EQ(korLogGetThreadSlot(), 0);
    KOR_LOG(KOR_LOG_INFO, "main");

    std::barrier sync(8);
    std::vector<int32_t> slots(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            sync.arrive_and_wait();  // all eight alive at once: no reused ids
            KOR_LOG_SCOPE("worker");
            slots[i] = korLogGetThreadSlot();
            // Holds each scope open until all eight have asked for a slot, so no thread ends
            // early.
            sync.arrive_and_wait();
        });
    for (auto& t : threads) t.join();
    // Detached only after the joins, so the workers' leaving lines are still caught.
    korLogSetActiveTarget(nullptr);

    // Which worker misses out depends on scheduling, so only the sorted set is compared.
    std::sort(slots.begin(), slots.end());
    EXPECT_EQ(slots, (std::vector<int32_t>{-1, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(korLogAddScopeDepth(-1, 5), 0);

    // Captures width, colour, slot and, in braces, depth.
    std::regex cell("<td width=\"([0-9]+)\" bgcolor=\"#([0-9a-f]+)\">(-?[0-9]+)</td>.*\\{(-?[0-9]+)\\}");
    int withoutSlot = 0;
    for (const auto& row : catcher.rows) {
        std::smatch m;
        ASSERT_TRUE(std::regex_search(row, m, cell)) << row;
        const int slot = std::stoi(m[3]);
        const uint32_t colour = static_cast<uint32_t>(std::stoul(m[2], nullptr, 16));
        if (slot == -1) {
            ++withoutSlot;
            EXPECT_EQ(m[1], "1");
            EXPECT_EQ(m[2], "deffde");
            EXPECT_EQ(m[4], "0");
        } else if (slot == 0) {
            EXPECT_EQ(m[2], "ffffffff");
        } else {
            // The standard generator seeded with the slot number.
            srand(static_cast<unsigned>(slot));
            // Draw order matters: red, green, blue, each 150 to 249; 150, 200, 249 packs to
            // 0x96c8f9.
            const uint32_t r = rand() % 100 + 150, g = rand() % 100 + 150, b = rand() % 100 + 150;
            EXPECT_EQ(colour, r * 65536 + g * 256 + b) << slot;
            EXPECT_EQ(m[4], "1");
        }
    }
    EXPECT_EQ(withoutSlot, 2);  // its entering and leaving lines
}

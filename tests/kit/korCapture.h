// Capture of session-log lines and message boxes for tests.
//
//   korLogCapture log;            // logging on, every level, to this object
//   korMessageCapture boxes;      // headless GUI: boxes recorded, answered OK
//   module.prepare();
//   EXPECT_EQ(log.count(KOR_LOG_BUG), 1);
//   EXPECT_EQ(boxes.count(), 1);
//
// Both restore the previous state when they go. Create them on the test's
// own thread (it becomes the GUI thread of korMessageCapture).
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "primitives/korMessage/korGuiBridge.h"
#include "primitives/sessionlog/korLog.h"

class korLogCapture : public korLogTarget {
public:
    struct Line {
        uint32_t level;
        std::string text;  // the message as formatted, without the row markup
    };

    korLogCapture();
    ~korLogCapture() override;
    korLogCapture(const korLogCapture&) = delete;
    korLogCapture& operator=(const korLogCapture&) = delete;

    void DoLog(uint32_t level, const char* text, time_t time) override;

    std::vector<Line> lines();
    // Lines of one level; with `contains`, only those whose text has it.
    std::vector<Line> lines(uint32_t level, const std::string& contains = std::string());
    int32_t count(uint32_t level, const std::string& contains = std::string());
    // Any level.
    int32_t countText(const std::string& contains);
    void clear();

private:
    std::mutex m_mutex;
    std::vector<Line> m_lines;
    korLogTarget* m_pPrevious;
    bool bPreviousEnabled;
    uint32_t iPreviousLevel;
};

class korMessageCapture {
public:
    korMessageCapture();
    ~korMessageCapture();
    korMessageCapture(const korMessageCapture&) = delete;
    korMessageCapture& operator=(const korMessageCapture&) = delete;

    // The boxes shown so far; boxes posted to the GUI thread (from another
    // thread or under an engine lock) are shown first.
    std::vector<korHeadlessGui::Box> boxes();
    int32_t count();
    // The next box is answered with this (KOR_MB_YES ...); afterwards the
    // default answer again.
    void queueAnswer(int32_t answer);
    korHeadlessGui& gui() { return *m_pGui; }

private:
    std::unique_ptr<korHeadlessGui> m_pGui;
    Ux_guiBridge* m_pPrevious;
};

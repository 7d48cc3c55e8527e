// The HTML session log target ("Session.htm") and the session switch.
#pragma once
#include <string>

#include "primitives/sessionlog/korLog.h"

class korPBlog : public korLogTarget {
public:
    // Creates the file (emptying an existing one) and writes its head, when
    // logging is switched on; sets the created flag in any case.
    korPBlog(const std::string& title, const std::string& path);
    // Writes the foot.
    ~korPBlog() override;
    void Flush() override {}
    // Appends one row; toolkit levels (below 20) get a row built around text.
    void DoLog(uint32_t level, const char* text, time_t time) override;

    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// Switches the session log on: enables logging, creates the one korPBlog for
// path, makes it the active target (deleting the one it replaces) and
// switches verbose logging on. Returns the new log.
korPBlog* korLogStartSession(const std::string& title, const std::string& path);
// Switches logging off for the session: no line is written from now on.
void korLogStopSession();
// Removes and deletes the active target (a korPBlog writes its foot).
void korLogCloseSession();

// The path made absolute and normalised: a leading "~" becomes the home
// folder, "." and ".." go, symbolic links are resolved; case is kept.
std::string korLogNormalisePath(const std::string& path);

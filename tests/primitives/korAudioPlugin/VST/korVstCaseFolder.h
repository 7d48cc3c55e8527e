// The data folder of one test case (cases run side by side), with the
// engine's precision chosen in its options file, for the effect objects
// made while it stands; the given folder comes back after it.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class CaseFolder {
public:
    CaseFolder(const std::string& name, bool doublePrecision) {
        const char* env = std::getenv("KESTRUNE_DATA_DIR");
        m_given = env ? env : "";
        const std::filesystem::path base =
            m_given.empty() ? std::filesystem::temp_directory_path() : std::filesystem::path(m_given);
        m_path = base / ("case-" + name);
        std::filesystem::create_directories(m_path);
        std::ofstream(m_path / "options.ini", std::ios::binary)
            << "[options]\r\nqualitymode = " << (doublePrecision ? "yes" : "no") << "\r\n";
        setenv("KESTRUNE_DATA_DIR", m_path.c_str(), 1);
    }
    ~CaseFolder() {
        setenv("KESTRUNE_DATA_DIR", m_given.c_str(), 1);
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }

private:
    std::string m_given;
    std::filesystem::path m_path;
};

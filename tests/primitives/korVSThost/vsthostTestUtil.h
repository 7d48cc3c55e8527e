// Shared helpers of the host tests: the fake plug-ins' folder and temp trees.
#pragma once
#include <filesystem>
#include <string>

struct RecState;
// The state of a call-recording fake plug-in (plugins/recplug.cpp), the
// library loaded when it is not yet; null when it does not load.
RecState* recState(const std::string& name);

inline std::string fakePlugin(const std::string& name) { return std::string(KOR_FAKE_PLUGIN_DIR) + "/" + name + ".so"; }

// A fresh folder under the test's data folder, removed when it goes.
class korTempTree {
public:
    explicit korTempTree(const std::string& name);
    ~korTempTree();
    const std::string& path() const { return m_path; }
    // Copies a fake plug-in to rel (folders made as needed); returns the path.
    std::string addPlugin(const std::string& fake, const std::string& rel);
    std::string file(const std::string& rel) const { return m_path + "/" + rel; }

private:
    std::string m_path;
};

// A data folder of this process's own for as long as it lives: ctest runs
// the cases of a test file side by side, and they would otherwise share the
// executable's plug-in list file.
class korOwnDataFolder {
public:
    korOwnDataFolder();
    ~korOwnDataFolder();

private:
    std::string m_previous, m_own;
};

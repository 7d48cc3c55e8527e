/*
 * Gives tests scratch folders tied to an object's lifetime, and access to a fake plug-in's
 * recorded state. Both folder types clear leftovers first and delete their tree on destruction,
 * ignoring removal errors.
 */
#include "vsthostTestUtil.h"

#include <dlfcn.h>
#include <unistd.h>

#include "primitives/sessionlog/korPaths.h"

namespace fs = std::filesystem;

korTempTree::korTempTree(const std::string& name) {
    m_path = korDataRoot() + "/" + name;
    std::error_code ec;
    fs::remove_all(m_path, ec);
    // Throws on failure, unlike the removal above, so no test runs without its folder.
    fs::create_directories(m_path);
}

korTempTree::~korTempTree() {
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

std::string korTempTree::addPlugin(const std::string& fake, const std::string& rel) {
    const fs::path to = fs::path(m_path) / rel;
    fs::create_directories(to.parent_path());
    fs::copy_file(fakePlugin(fake), to, fs::copy_options::overwrite_existing);
    return to.string();
}

korOwnDataFolder::korOwnDataFolder() {
    m_previous = korDataFolder();
    // With "/d" set and process id 41 this gives "/d/case-41".
    m_own = (m_previous.empty() ? korDataRoot() : m_previous) + "/case-" + std::to_string(getpid());
    std::error_code ec;
    std::filesystem::remove_all(m_own, ec);
    std::filesystem::create_directories(m_own, ec);
    korSetDataFolder(m_own);
}

korOwnDataFolder::~korOwnDataFolder() {
    // Switched back first, so the setting never names a deleted folder.
    korSetDataFolder(m_previous);
    std::error_code ec;
    std::filesystem::remove_all(m_own, ec);
}

RecState* recState(const std::string& name) {
    // Opened as the host opens it (the same library, loaded now when the
    // host has not loaded it yet, and kept).
    void* h = dlopen(fakePlugin(name).c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!h) return nullptr;
    auto fn = reinterpret_cast<RecState* (*)()>(dlsym(h, "recState"));
    // RTLD_NODELETE keeps the library mapped after this, so fn and the state it returns stay
    // valid.
    dlclose(h);
    return fn ? fn() : nullptr;
}

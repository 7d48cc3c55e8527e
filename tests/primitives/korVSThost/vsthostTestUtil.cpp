#include "vsthostTestUtil.h"

#include "primitives/sessionlog/korPaths.h"

namespace fs = std::filesystem;

korTempTree::korTempTree(const std::string& name) {
    m_path = korDataRoot() + "/" + name;
    std::error_code ec;
    fs::remove_all(m_path, ec);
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

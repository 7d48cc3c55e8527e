#include "korTestFiles.h"

#include "primitives/sessionlog/korFile.h"

std::vector<uint8_t> korReadFileBytes(const std::string& path) {
    std::vector<uint8_t> out;
    korFile f(path, korFile::Mode::read);
    if (f.IsOpened()) f.readWhole(out);
    return out;
}

// Whole-file reads of the tests, and a full disk.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The bytes of the file at path; empty when it cannot be opened.
std::vector<uint8_t> korReadFileBytes(const std::string& path);

// Runs body in a child process whose files cannot grow beyond limitBytes
// (RLIMIT_FSIZE, the way a full disk looks to a writer): writes past the limit
// fail instead of ending the process. Returns body's result as the child's
// exit code (0..255), -1 when the child did not exit normally.
int korRunWithFileSizeLimit(size_t limitBytes, const std::function<int()>& body);

// The checked-in golden file tests/golden/<name> of the source tree: stored
// bytes written once by the writers and kept, so that a writer change that
// would break stored files fails. With KOR_WRITE_GOLDEN=1 in the environment
// the file is (re)written from current first. Empty when it cannot be read.
std::vector<uint8_t> korGoldenBytes(const std::string& name, const std::vector<uint8_t>& current);
// Its path.
std::string korGoldenPath(const std::string& name);

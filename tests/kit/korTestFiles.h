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

// Whole-file reads of the tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The bytes of the file at path; empty when it cannot be opened.
std::vector<uint8_t> korReadFileBytes(const std::string& path);

// Helpers of the GUI tests: run the event loop for a while or until a
// condition holds, and keep screenshots as artifacts of the build.
#pragma once
#include <functional>
#include <string>

void korGuiRunFor(int milliseconds);
bool korGuiRunUntil(const std::function<bool()>& done, int timeoutMs);
// A file in the build folder's test-artifacts folder.
std::string korGuiArtifactPath(const std::string& name);
// The whole display into a PNG file; false when it could not be taken.
bool korGuiScreenshot(const std::string& path);

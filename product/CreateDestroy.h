// The engine factory both hosts call, and its counterpart.
#pragma once
#include <string>

class korFormatWrapper;

// Reads "qualitymode" from the options file and creates the 64-bit engine
// (true, yes or on, any case) or the 32-bit one, stores it at index 0 of the
// wrapper's table for its precision, runs its second construction step and
// makes it the wrapper's current engine. The wrapper must be fresh.
void createOurNativePlug(korFormatWrapper& wrapper);
// Deletes the wrapper's engines and leaves it without a current engine; a
// second call does nothing more.
void destroyEngines(korFormatWrapper& wrapper);

// The "qualitymode" rule: "true", "yes" or "on" in any case.
bool korIsQualityModeOn(const std::string& value);

// The impulse files a face offers in its list (the cabinet convolver's
// "impulses", the convolution reverb's "reverbs"): a folder listing turned
// into ordered items, without any window. The face fills its drop-down
// from korListImpulses and matches stored names through the drop-down's
// selectByPath (letter case ignored, "\" and "/" one separator).
//
// Names are written relative to the folder with "/" separators; names read
// back from presets may carry "\" (the modules turn it into "/").
#pragma once
#include <string>
#include <vector>

struct korImpulseItem {
    std::string shown;  // "Studio | Close": separators as " | ", ".ewav" dropped
    std::string name;   // "Studio/Close.ewav": below the folder, "/" separators
};

// Every file below `folder` (any depth, hidden entries too) whose name ends
// in ".ewav", then every one ending in ".wav", the extensions in either
// letter case. Within each group a folder's own files come before its
// subfolders', each by name. Links to folders are not followed, and a file
// whose real place lies outside the folder is left out: a relative name
// never leads out of its folder. A missing or unreadable folder lists
// nothing.
std::vector<korImpulseItem> korListImpulses(const std::string& folder);

// The list text of a relative name: every "/" and "\" as " | ", every
// ".ewav" removed (that spelling only; ".wav" stays).
std::string korImpulseShownName(const std::string& name);

// The name of `path` relative to `folder` with "/" separators, or an empty
// text when the path does not lie inside the folder (links resolved).
std::string korImpulseNameBelow(const std::string& folder, const std::string& path);

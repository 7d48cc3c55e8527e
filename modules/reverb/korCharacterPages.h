// The Character buttons of the algorithmic reverbs' faces: button N opens
// the filter page on the module's character filter N - 1 (page flags 0) and
// nothing follows it.
#pragma once
#include "modules/face/korFaceTable.h"

inline constexpr korFace::Page kCharacterPages[3] = {
    {.kind = korFace::PageKind::Genfilter, .arg = 0, .caption = "Character 1"},
    {.kind = korFace::PageKind::Genfilter, .arg = 1, .caption = "Character 2"},
    {.kind = korFace::PageKind::Genfilter, .arg = 2, .caption = "Character 3"},
};

// The row of Character button "IDS_CHAR<n + 1>".
constexpr korFace::Row korCharacterRow(int n) {
    constexpr const char* kIds[3] = {"IDS_CHAR1", "IDS_CHAR2", "IDS_CHAR3"};
    return {.id = kIds[n], .kind = korFace::Kind::Action, .page = &kCharacterPages[n]};
}

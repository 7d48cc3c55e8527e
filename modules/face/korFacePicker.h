// The impulse picker of a face (korFace::ImpulsePicker, korFaceTable.h):
// its drop-down filled from the installed folder, the pick and Load
// handlers and the reflect. korFacePanel makes one for a face that names a
// picker; GUI thread only.
#pragma once
#include <string>

#include "modules/face/korFaceTable.h"

class korDropDown;
class korFacePanel;
class korPushButton;

class korFaceImpulsePicker {
public:
    // Finds the list and the button in the panel (either may be missing),
    // fills the list, sets the tip and binds both.
    korFaceImpulsePicker(korFacePanel& panel, const korFace::ImpulsePicker& picker);

    korDropDown* list() const { return m_pList; }
    korPushButton* loadButton() const { return m_pLoad; }
    // The installed folder the list offers (with a trailing "/").
    const std::string& folder() const { return m_folder; }
    // The list's selection event and the Load button's click.
    void pick();
    void load();
    void reflect();

    // Where a face's next Load opens (empty before its first).
    static std::string& lastLoadFolder(const char* module);

private:
    void sendFullPath(const std::string& path);

    korFacePanel& m_panel;
    const korFace::ImpulsePicker& m_picker;
    korDropDown* m_pList = nullptr;
    korPushButton* m_pLoad = nullptr;
    std::string m_folder;
};

// The about box as the engine asks for it: a splash picture with text lines
// that closes itself after its display time. The standalone's splash window
// shows it; the GUI layer installs a presenter at start. Without one (tests,
// a host without the splash) the engine's request is only logged.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class wxWindow;

struct korAboutBoxRequest {
    wxWindow* parent = nullptr;
    std::string picturePath;
    // Milliseconds after which the splash shows its parent; -1: never.
    int32_t showParentAfterMs = -1;
    int32_t displayMs = 0;
    // Lines in order; a line beginning "(BOLD)", "(+1)" or "(+2)" is drawn
    // bold or larger, a line of one blank shows as an empty line.
    std::vector<std::string> lines;
};

class korAboutBoxPresenter {
public:
    virtual ~korAboutBoxPresenter() = default;
    // Creates and shows the window; the caller keeps no pointer to it.
    virtual void showAboutBox(const korAboutBoxRequest& request) = 0;
};

// Installs the presenter (not owned; null removes it).
void korSetAboutBoxPresenter(korAboutBoxPresenter* presenter);
korAboutBoxPresenter* korGetAboutBoxPresenter();

// Name of the instruction set this binary was built for ("x86-64", "ia32",
// "arm64" ...), for the about box.
const char* korAboutBinaryArchitecture();

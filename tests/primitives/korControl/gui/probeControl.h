// A control of the tests: records the base's calls to the derived
// operations, loads one shared skin picture "<BITMAP_PATH>/probe_<Type>.png"
// and composes it over the background; its value event goes to the parent.
#pragma once
#include <string>
#include <vector>

#include "primitives/korControl/korControl.h"

class korProbeControl : public korControl {
public:
    korProbeControl() = default;
    korProbeControl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
        : korControl(parent, id, pos, size) {}
    ~korProbeControl() override { releaseBitmaps(); }

    void OnLDownControl(wxMouseEvent&) override { calls.push_back("down"); }
    void OnLUpControl(wxMouseEvent&) override { calls.push_back("up"); }
    void OnDragControl(wxMouseEvent&) override { calls.push_back("drag"); }
    void OnRDownControl(wxMouseEvent&) override { calls.push_back("right"); }
    void OnLostFocusControl(wxEvent&) override { calls.push_back("lost"); }
    bool loadBitmaps() override {
        if (picture) return false;
        picture = korBitmap::acquireShared(wxString::Format("%s/probe_%d.png", bitmapPath, type));
        if (picture) {
            pictureWidth = picture->width;
            pictureHeight = picture->height;
        }
        return picture != nullptr;
    }
    bool releaseBitmaps() override {
        korBitmap::releaseShared(picture);
        picture = nullptr;
        return true;
    }
    bool OnDoComposeBitmap() override {
        ++composes;
        if (picture) composedBitmap->draw(picture, 0, 0, opacity);
        return true;
    }
    void sendValueEvent() override { dispatchValueEvent(value, true); }

    korBitmap* picture = nullptr;
    std::vector<std::string> calls;
    int composes = 0;

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(korProbeControl);
};

// One test source per executable includes this header.
wxIMPLEMENT_DYNAMIC_CLASS(korProbeControl, korControl);

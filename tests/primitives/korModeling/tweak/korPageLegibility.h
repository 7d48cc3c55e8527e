// What every page must be for a player to read it: whole on a screen of
// 1366 x 768 with room for its title bar and the desktop's panels (a page
// 671 pixels high did not fit one), and no slider's label running into its
// value text.
#pragma once
#include <gtest/gtest.h>

#include <functional>

#include <wx/window.h>

#include "primitives/korBitmap/korBitmap.h"
#include "primitives/korControl/korControl.h"
#include "primitives/korSlider/korSlider.h"

inline void korForEachSlider(wxWindow* window, const std::function<void(korSlider&)>& visit) {
    for (wxWindow* child : window->GetChildren()) {
        if (auto* s = dynamic_cast<korSlider*>(child)) visit(*s);
        korForEachSlider(child, visit);
    }
}

inline void korExpectPageLegible(wxWindow& page) {
    const wxSize size = page.GetSize();
    EXPECT_LE(size.x, 1366 - 40) << "the page fits a screen 1366 pixels wide";
    EXPECT_LE(size.y, 600) << "the page fits a screen 768 pixels high, title bar and panels included";
    // The slider draws its label from x 3 and its value ending 4 pixels
    // before the track's end, both 12 pixels high.
    korBitmap measure(8, 8);
    measure.fontHeight = 12;
    measure.fontBold = false;
    korForEachSlider(&page, [&](korSlider& s) {
        if (s.label.empty() || s.vertical || !s.IsShown()) return;
        const wxString value = wxString::FromUTF8(
            korFormatValue(s.valuePrintf.utf8_string(), s.shownValue(), s.unit.utf8_string()).c_str());
        int32_t labelWidth = 0, valueWidth = 0;
        measure.getTextExtent(s.label, labelWidth, nullptr);
        measure.getTextExtent(value, valueWidth, nullptr);
        const korSliderTrack t = s.track();
        EXPECT_LE(3 + labelWidth + 6, t.x + t.width - valueWidth - 4)
            << "\"" << s.label.utf8_string() << "\" runs into \"" << value.utf8_string() << "\" ("
            << s.GetSize().x << " pixels wide)";
    });
}

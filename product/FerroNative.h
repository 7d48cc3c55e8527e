// The product level of the engine: the product editor and the module detail
// dialog (through the editor services the GUI layer installs), the about box,
// the credits and the user guide, the MIDI map feature and the module
// performance measurement. A concrete product derives from it and supplies
// OnPostCtor.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "primitives/korAudioPlugin/engine/korcGenericNative.h"

template <typename T, int B>
class FerroNative : public korcGenericNative<T, B> {
public:
    using Base = korcGenericNative<T, B>;

    explicit FerroNative(korFormatWrapper* host);
    ~FerroNative() override;

    // --- the engine interface ---
    korSize* getGUISize(korSize* size) override;
    bool hasProductGUI() override { return true; }
    bool openModuleTweak(Ux_korModulePanel* modulePanel) override;
    void measureModulePerformance() override;
    std::string* getLibraryCredits(std::string* out) override;
    std::string* getCredits(std::string* out) override;
    std::string* getUserGuideFile(std::string* out) override;
    void OnOpenAbout(wxWindow* parent) override;

    // --- after the interface ---
    void OnPostCtor() override = 0;
    Ux_korEditor* OnCreateGUI(wxWindow* parent) override;
    void OnDestroyGUI() override;
    void OnRefreshGUI() override;
    void OnBankChanged() override;
    void OnProgramLoaded() override;
    bool OnHasMidiMap() override { return true; }
    void LoadModuleCoreCategories() override {}
    void LoadModuleCoreList() override {}

    // The lines of the about box, in order.
    std::vector<std::string> getAboutLines();
    // The processor-load estimates read from "performance.ini".
    const std::vector<korModulePerformance>& getPerformanceEstimates() const { return this->m_performanceEstimates; }
    bool isTweakDialogOpen() const { return this->bTweakDialogOpen; }

protected:
    // Refills the chain header's program and bank lists when there is an
    // editor with a header (on the GUI thread; other threads post it).
    void refreshProgramLists();
    void OnRefreshProgramLists() override;
};

// The third line of the about box.
inline constexpr char KOR_ABOUT_PRODUCT_LINE[] = "Guitar amplifier, cabinet and effect modelling";
// The toolkit named in the about box when the GUI layer has not told its
// version.
inline constexpr char KOR_ABOUT_NO_TOOLKIT[] = "no GUI toolkit";

extern template class FerroNative<float, 0>;
extern template class FerroNative<double, 1>;

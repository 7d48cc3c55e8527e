/*
 * Adapts the skin's drop-down control to the korHeaderList interface. korMakeHeaderList looks the
 * control up by its resource name and wraps it; the header then fills, selects and reads the list
 * through the wrapper. The wrapper does not own the control, which belongs to its parent window,
 * so deleting the wrapper leaves the control on screen unless destroy() was called first.
 */
#include "product/gui/chainHeaderList.h"

#include <wx/xrc/xmlres.h>

#include "primitives/korDropDown/korDropDown.h"

namespace {

// The skinned drop-down the panel resource made: the header's view of its
// items (ids and names) and selection. The drop-down itself sends the
// selection and rename events to the panel.
class korDropDownHeaderList : public korHeaderList {
public:
    // The drop-down must not be null, as it is used at once; korMakeHeaderList checks it
    // beforehand.
    explicit korDropDownHeaderList(korDropDown* dropDown) : m_pDropDown(dropDown) {
        // Light text on the skin's dark list face.
        m_pDropDown->SetForegroundColour(wxColour(236, 200, 120));
        m_pDropDown->SetBackgroundColour(wxColour(16, 18, 20));
        m_pDropDown->redraw(false);
    }
    void clearItems() override { m_pDropDown->clearItems(); }
    void appendItem(const std::string& name, int32_t id) override {
        m_pDropDown->appendItem(wxString::FromUTF8(name), id, false);
    }
    void selectById(int32_t id) override { m_pDropDown->selectById(id); }
    bool hasSelection() const override { return m_pDropDown->selectedItem() != nullptr; }
    // The selection is tested first, so a missing one gives -1 whatever the control itself would
    // answer.
    int32_t getSelectedId() const override { return hasSelection() ? m_pDropDown->getSelectedId() : -1; }
    std::string getSelectedText() const override {
        return hasSelection() ? m_pDropDown->getSelectedText().utf8_string() : std::string();
    }
    void editSelectedItem() override { m_pDropDown->editSelectedItem(); }
    int32_t getItemCount() const override { return m_pDropDown->count(); }
    std::string getItemText(int32_t position) const override {
        // The index is checked before the cast, since a negative position would turn into a huge
        // size_t.
        return m_pDropDown->validIndex(position) ? m_pDropDown->items[static_cast<size_t>(position)].text.utf8_string()
                                                 : std::string();
    }
    int32_t getItemId(int32_t position) const override {
        return m_pDropDown->validIndex(position) ? m_pDropDown->items[static_cast<size_t>(position)].id : -1;
    }
    wxWindow* getWindow() override { return m_pDropDown; }
    // Afterwards only getWindow() and a repeated destroy() may be called; the other methods use
    // the pointer unchecked. The header therefore drops the wrapper right after this call.
    void destroy() override {
        if (m_pDropDown) m_pDropDown->Destroy();
        m_pDropDown = nullptr;
    }

private:
    korDropDown* m_pDropDown = nullptr;
};

}  // namespace

std::unique_ptr<korHeaderList> korMakeHeaderList(wxWindow* panel, const std::string& name) {
    if (!panel) return nullptr;
    // The cast gives null both when no window has this id and when the window found is of another
    // class.
    auto* dropDown = dynamic_cast<korDropDown*>(panel->FindWindow(wxXmlResource::GetXRCID(wxString::FromUTF8(name))));
    if (!dropDown) return nullptr;
    return std::make_unique<korDropDownHeaderList>(dropDown);
}

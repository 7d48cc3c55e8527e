// The chain header's program and bank lists behind one small interface: the
// header fills, selects and reads its lists only through it, so the control
// underneath can change without the header noticing.
//
// The list sends what the header's event table takes, with the list's XRC
// id: a selection event (wxEVT_COMBOBOX) when the player picks an item, and
// a text-edited event (wxEVT_TEXT) when an item's name was edited in place
// and confirmed (Enter); typing alone sends nothing.
//
// korMakeHeaderList wraps the skinned drop-down (korDropDown) that the
// panel's resource made under that name.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class wxWindow;

class korHeaderList {
public:
    virtual ~korHeaderList() = default;
    virtual void clearItems() = 0;
    virtual void appendItem(const std::string& name, int32_t id) = 0;
    // An id that is not listed leaves the list without a selection.
    virtual void selectById(int32_t id) = 0;
    virtual bool hasSelection() const = 0;
    // -1 without a selection.
    virtual int32_t getSelectedId() const = 0;
    // The selected item's text as it stands (edited in place: the new text).
    virtual std::string getSelectedText() const = 0;
    // Opens the selected item's name for editing in place.
    virtual void editSelectedItem() = 0;
    virtual int32_t getItemCount() const = 0;
    virtual std::string getItemText(int32_t position) const = 0;
    virtual int32_t getItemId(int32_t position) const = 0;
    virtual wxWindow* getWindow() = 0;
    // Takes the list's window out of the panel.
    virtual void destroy() = 0;
};

// The list over the drop-down `name` the resource made in `panel`; null
// when the skin has no such control.
std::unique_ptr<korHeaderList> korMakeHeaderList(wxWindow* panel, const std::string& name);

#include "product/gui/chainHeaderList.h"

#include <wx/combobox.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>

namespace {

// "x,y" of a resource element; false when it is missing or malformed.
bool readPair(const wxXmlNode* object, const char* tag, int& a, int& b) {
    for (const wxXmlNode* n = object->GetChildren(); n; n = n->GetNext()) {
        if (n->GetType() != wxXML_ELEMENT_NODE || n->GetName() != tag) continue;
        const wxString text = n->GetNodeContent().Trim().Trim(false);
        long x = 0, y = 0;
        const wxString first = text.BeforeFirst(','), second = text.AfterFirst(',');
        if (!first.ToLong(&x) || !second.ToLong(&y)) return false;
        a = static_cast<int>(x);
        b = static_cast<int>(y);
        return true;
    }
    return false;
}

const wxXmlNode* findObject(const wxXmlNode* node, const wxString& name) {
    for (const wxXmlNode* n = node ? node->GetChildren() : nullptr; n; n = n->GetNext()) {
        if (n->GetType() != wxXML_ELEMENT_NODE || n->GetName() != "object") continue;
        if (n->GetAttribute("name") == name) return n;
        if (const wxXmlNode* inner = findObject(n, name)) return inner;
    }
    return nullptr;
}

// The combo box list: item ids kept beside the items; the selection as the
// player or the header last made it.
class korComboHeaderList : public korHeaderList {
public:
    korComboHeaderList(wxWindow* panel, int id, const wxPoint& at, const wxSize& size) {
        m_pCombo = new wxComboBox(panel, id, wxEmptyString, at, size, 0, nullptr, wxCB_DROPDOWN | wxTE_PROCESS_ENTER,
                                  wxDefaultValidator, "dropDown");
        // Every keystroke and every programmatic change sends a text event:
        // only a confirmed edit reaches the header.
        m_pCombo->Bind(wxEVT_TEXT, [](wxCommandEvent&) {});
        m_pCombo->Bind(wxEVT_TEXT_ENTER, [this, id](wxCommandEvent&) {
            if (m_selected < 0) return;
            wxCommandEvent edited(wxEVT_TEXT, id);
            edited.SetEventObject(m_pCombo);
            edited.SetString(m_pCombo->GetValue());
            m_pCombo->GetParent()->GetEventHandler()->AddPendingEvent(edited);
        });
        m_pCombo->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent& event) {
            m_selected = m_pCombo->GetSelection();
            event.Skip();
        });
    }
    void clearItems() override {
        m_pCombo->Clear();
        m_ids.clear();
        m_selected = -1;
    }
    void appendItem(const std::string& name, int32_t id) override {
        m_pCombo->Append(wxString::FromUTF8(name));
        m_ids.push_back(id);
    }
    void selectById(int32_t id) override {
        m_selected = -1;
        for (size_t i = 0; i < m_ids.size(); ++i)
            if (m_ids[i] == id) {
                m_selected = static_cast<int>(i);
                break;
            }
        if (m_selected >= 0)
            m_pCombo->SetSelection(m_selected);
        else
            m_pCombo->ChangeValue(wxEmptyString);
    }
    bool hasSelection() const override { return m_selected >= 0; }
    int32_t getSelectedId() const override { return m_selected >= 0 ? m_ids[static_cast<size_t>(m_selected)] : -1; }
    std::string getSelectedText() const override {
        return m_selected >= 0 ? m_pCombo->GetValue().utf8_string() : std::string();
    }
    void editSelectedItem() override {
        if (m_selected < 0) return;
        m_pCombo->SetFocus();
        m_pCombo->SelectAll();
    }
    int32_t getItemCount() const override { return static_cast<int32_t>(m_ids.size()); }
    std::string getItemText(int32_t position) const override {
        return position >= 0 && position < getItemCount() ? m_pCombo->GetString(static_cast<unsigned>(position)).utf8_string()
                                                           : std::string();
    }
    int32_t getItemId(int32_t position) const override {
        return position >= 0 && position < getItemCount() ? m_ids[static_cast<size_t>(position)] : -1;
    }
    wxWindow* getWindow() override { return m_pCombo; }
    void destroy() override {
        if (m_pCombo) m_pCombo->Destroy();
        m_pCombo = nullptr;
    }

private:
    wxComboBox* m_pCombo = nullptr;
    std::vector<int32_t> m_ids;
    int m_selected = -1;
};

}  // namespace

std::unique_ptr<korHeaderList> korMakeHeaderList(wxWindow* panel, const std::string& panelResource,
                                                 const std::string& name) {
    if (!panel) return nullptr;
    const wxXmlNode* resource = wxXmlResource::Get()->GetResourceNode(wxString::FromUTF8(panelResource));
    const wxXmlNode* object = findObject(resource, wxString::FromUTF8(name));
    if (!object) return nullptr;
    int x = 0, y = 0, w = 120, h = 22;
    readPair(object, "pos", x, y);
    readPair(object, "size", w, h);
    // The toolkit's combo box needs more height than a skinned list.
    const int height = std::max(h, panel->FromDIP(26));
    return std::make_unique<korComboHeaderList>(panel, wxXmlResource::GetXRCID(wxString::FromUTF8(name)),
                                                wxPoint(x, y - (height - h) / 2), wxSize(w, height));
}

// The names the MIDI map dialog shows for a module's parameters: the name
// its face gives the control bound to the parameter (a row's control, or
// the impulse picker's list for the picked file's parameters), as the skin
// engraves it. The skin's tool tip of that control starts with it
// ("Reverb: %.1f"); a control without a tip keeps it as its label
// (korLabel); one with neither is named after its id ("IDS_HALF_RATE" ->
// "Half rate").
#include <cctype>
#include <string>

#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>

#include "modules/face/korFacePanel.h"
#include "primitives/korAudioPlugin/gui/autoParamMidiMap.h"

namespace {

const wxXmlNode* findObject(const wxXmlNode* node, const wxString& name) {
    for (const wxXmlNode* c = node ? node->GetChildren() : nullptr; c; c = c->GetNext()) {
        if (c->GetName() != "object") continue;
        if (c->GetAttribute("name") == name) return c;
        if (const wxXmlNode* inner = findObject(c, name)) return inner;
    }
    return nullptr;
}

std::string trimmed(std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    size_t start = 0;
    while (start < s.size() && std::isspace(static_cast<unsigned char>(s[start]))) ++start;
    return s.substr(start);
}

// "IDS_HALF_RATE" -> "Half rate".
std::string fromId(const std::string& id) {
    std::string s = id.rfind("IDS_", 0) == 0 ? id.substr(4) : id;
    for (char& c : s) c = c == '_' ? ' ' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!s.empty()) s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    return s;
}

// The name the skin gives the face's control of that id.
std::string skinControlName(const korFace::Face& face, const char* id) {
    const wxXmlNode* panel = wxXmlResource::Get()->GetResourceNode(wxString::FromUTF8(face.panel));
    const wxXmlNode* control = findObject(panel, wxString::FromUTF8(id));
    std::string label;
    for (const wxXmlNode* c = control ? control->GetChildren() : nullptr; c; c = c->GetNext()) {
        if (c->GetName() == "korToolTip") {
            std::string tip = c->GetNodeContent().utf8_string();
            const size_t end = tip.find_first_of(":%\n");
            tip = trimmed(tip.substr(0, end));
            if (!tip.empty()) return tip;
        } else if (c->GetName() == "korLabel") {
            label = trimmed(c->GetNodeContent().utf8_string());
        }
    }
    return label.empty() ? fromId(id) : label;
}

std::string faceControlName(const char* module, int32_t controlId) {
    const korFace::Face* face = korFindFace(module);
    if (!face) return {};
    for (const korFace::Row& row : face->rows)
        if (row.parameter == controlId && row.id) return skinControlName(*face, row.id);
    // The picked impulse's parameters are the picker's list.
    if (const korFace::ImpulsePicker* picker = face->picker)
        if (picker->list && (controlId == picker->name || controlId == picker->relative))
            return skinControlName(*face, picker->list);
    return {};
}

[[maybe_unused]] const bool g_namerInstalled = (korSetControlNamer(&faceControlName), true);

}  // namespace

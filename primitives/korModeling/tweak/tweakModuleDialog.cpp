#include "primitives/korModeling/tweak/tweakModuleDialog.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/intl.h>

#include "primitives/korAudioPlugin/gui/korModulePanel.h"
#include "primitives/korBitmap/korBitmap.h"
#include "primitives/korModeling/tweakmap/korTweakPages.h"
#include "primitives/sessionlog/korLog.h"

wxIMPLEMENT_DYNAMIC_CLASS(tweakModuleDialog, wxDialog);

wxBEGIN_EVENT_TABLE(tweakModuleDialog, wxDialog)
    EVT_CLOSE(tweakModuleDialog::OnClose)
    EVT_PAINT(tweakModuleDialog::OnPaint)
    EVT_ERASE_BACKGROUND(tweakModuleDialog::OnEraseBackground)
    EVT_LEFT_DOWN(tweakModuleDialog::OnLeftClick)
    EVT_MOTION(tweakModuleDialog::OnMouseMove)
    EVT_LEAVE_WINDOW(tweakModuleDialog::OnMouseLeave)
    EVT_BUTTON(tweakModuleDialog::kDoneId, tweakModuleDialog::OnDone)
wxEND_EVENT_TABLE()

tweakModuleDialog::tweakModuleDialog() = default;

tweakModuleDialog::tweakModuleDialog(wxWindow* parent, wxWindowID id, const wxString& caption,
                                     const wxPoint& position, const wxSize& size, long style) {
    Create(parent, id, caption, position, size, style);
}

tweakModuleDialog::~tweakModuleDialog() {
    delete m_pCanvas;
    m_pCanvas = nullptr;
}

bool tweakModuleDialog::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                               const wxSize& size, long style) {
    m_pCanvasSizer = nullptr;
    delete m_pCanvas;
    m_pCanvas = nullptr;
    iHovered = -1;
    m_pPanel = dynamic_cast<korModulePanel*>(parent);
    // The module is taken now: a program load may take it from the face
    // (the editor keeps it while this dialog is on its stack).
    m_pModule = m_pPanel ? m_pPanel->getModule() : nullptr;
    m_modal.set(this, m_pPanel ? m_pPanel->getEditor() : nullptr);
    SetExtraStyle(GetExtraStyle() | wxWS_EX_BLOCK_EVENTS);
    wxDialog::Create(parent, id, caption, position, size, style, "dialog");
    CreateControls();
    if (GetSizer()) GetSizer()->SetSizeHints(this);
    Centre(wxBOTH);
    return true;
}

void tweakModuleDialog::CreateControls() {
    auto* column = new wxBoxSizer(wxVERTICAL);
    SetSizer(column);
    m_pCanvasSizer = new wxBoxSizer(wxHORIZONTAL);
    column->Add(m_pCanvasSizer, 0, wxALIGN_CENTER_HORIZONTAL, 5);
    // The board is painted, not a control: the spacer keeps its room.
    m_pCanvasSizer->Add(kBoardWidth, kBoardHeight, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    column->Add(buttons, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    auto* done = new wxButton(this, kDoneId, wxGetTranslation("Done"), wxDefaultPosition, wxDefaultSize, 0);
    done->SetDefault();
    buttons->Add(done, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    fillFor(m_pModule);
}

wxPoint tweakModuleDialog::boardOrigin() const {
    const wxPoint row = m_pCanvasSizer ? m_pCanvasSizer->GetPosition() : wxPoint(0, 0);
    return wxPoint(row.x + kTweakBoardInset, row.y + kTweakBoardInset);
}

int32_t tweakModuleDialog::hitTestWindow(int32_t x, int32_t y) const {
    const wxPoint row = boardOrigin() - wxPoint(kTweakBoardInset, kTweakBoardInset);
    return hitTest(x - row.x, y - row.y);
}

void tweakModuleDialog::composeCanvas() {
    m_pCanvas = loadSkinPicture("circuitboard.jpg", kBoardWidth, kBoardHeight);
    layoutComponents(m_pCanvas->width, m_pCanvas->height);
    for (const tweakComponent& c : m_components)
        m_pCanvas->drawBitmap(c.pIcon, c.x - c.iconWidth / 2, c.y - c.iconHeight / 2, 1.0f);
    m_canvasBitmap = m_pCanvas->toWxBitmap();
}

void tweakModuleDialog::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    if (!m_pCanvas) composeCanvas();
    const wxPoint board = boardOrigin();
    const wxPoint row = board - wxPoint(kTweakBoardInset, kTweakBoardInset);
    if (m_canvasBitmap.IsOk()) dc.DrawBitmap(m_canvasBitmap, board.x, board.y, false);
    if (iHovered < 0 || iHovered >= static_cast<int32_t>(m_components.size())) return;
    const tweakComponent& c = m_components[static_cast<size_t>(iHovered)];
    if (c.kind != TWEAK_PICTURE) {
        const korTweakRect r = korTweakIconRect(c);
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.SetPen(wxPen(wxColour(127, 100, 90), 1, wxPENSTYLE_DOT));
        dc.DrawRectangle(row.x + r.left, row.y + r.top, r.width, r.height);
    }
    const std::string text = korTweakStatusText(c);
    if (text.empty()) return;
    const wxString shown = wxString::FromUTF8(text.c_str());
    if (wxFont* font = m_fonts.getFont(12, false)) dc.SetFont(*font);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(*wxBLACK);
    wxCoord tw = 0, th = 0;
    dc.GetTextExtent(shown, &tw, &th);
    // Centred under the icon, 6 pixels below its lower edge; the box of an
    // icon near the board's edge is moved inside the window, not cut off.
    const int32_t widest = GetClientSize().x - (tw + 10);
    const int32_t left = std::max(0, std::min(row.x + c.x - tw / 2, widest));
    const int32_t top = row.y + c.y + c.iconHeight / 2 + 11;
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.SetPen(wxPen(*wxBLACK, 1));
    dc.DrawRectangle(left, top, tw + 10, th + 10);
    dc.DrawText(shown, left + 5, top + 5);
}

void tweakModuleDialog::OnMouseMove(wxMouseEvent& event) {
    const int32_t hit = hitTestWindow(event.GetX(), event.GetY());
    if (hit == iHovered) return;
    iHovered = hit;
    Refresh(false);
}

void tweakModuleDialog::OnMouseLeave(wxMouseEvent&) {
    iHovered = -1;
    Refresh(false);
}

void tweakModuleDialog::OnLeftClick(wxMouseEvent& event) {
    OnMouseMove(event);
    if (iHovered < 0) return;
    // A copy: the record stays what it was whatever the page does.
    const tweakComponent clicked = m_components[static_cast<size_t>(iHovered)];
    korOpenTweakPage(clicked, m_pModule, this);
}

void tweakModuleDialog::endWithDone() {
    if (IsModal())
        EndModal(0);
    else
        Hide();
}

void tweakModuleDialog::OnDone(wxCommandEvent&) { endWithDone(); }
void tweakModuleDialog::OnClose(wxCloseEvent&) { endWithDone(); }

void korRunModuleTweak(Ux_korModulePanel* face, const std::string& caption) {
    auto* panel = dynamic_cast<korModulePanel*>(face);
    if (!panel || !panel->getModule() || !panel->getEditor() || !panel->GetHandle()) {
        KOR_LOG(KOR_LOG_WARNING, "No detail dialog: the face has no module or no editor (%s)", caption.c_str());
        return;
    }
    tweakModuleDialog dialog(panel, tweakModuleDialog::kDialogId, wxString::FromUTF8(caption.c_str()),
                             wxDefaultPosition, wxSize(400, 300), wxDEFAULT_DIALOG_STYLE);
    dialog.ShowModal();
}

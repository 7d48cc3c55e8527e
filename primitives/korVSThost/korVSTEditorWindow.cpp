#include "primitives/korVSThost/korVSTEditorWindow.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/sizer.h>
#include <wx/toplevel.h>

#include "primitives/korBitmap/korBitmap.h"
#include "primitives/korGuiBridgeWx/korDialogKeys.h"
#include "primitives/korMessage/korGuiBridge.h"
#include "primitives/korSlider/korSlider.h"
#include "primitives/sessionlog/korLog.h"

// After the toolkit's own headers: the native ones define short macros.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace {
wxString fromPluginText(const std::string& text) {
    wxString s = wxString::FromUTF8(text.c_str());
    if (s.empty() && !text.empty()) s = wxString(text.c_str(), wxConvISO8859_1);
    return s;
}

int32_t clampExtent(int32_t v) { return std::clamp(v, 1, 8192); }
}  // namespace

wxBEGIN_EVENT_TABLE(korVSTEditorWindow, wxDialog)
    EVT_CLOSE(korVSTEditorWindow::OnClose)
    EVT_BUTTON(wxID_CANCEL, korVSTEditorWindow::OnCloseButton)
    EVT_TIMER(korVSTEditorWindow::kIdleTimerId, korVSTEditorWindow::OnIdleTimer)
    EVT_SCROLL(korVSTEditorWindow::OnParameterSlider)
wxEND_EVENT_TABLE()

std::string korVSTEditorWindow::escapePercent(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        out += c;
        if (c == '%') out += '%';
    }
    return out;
}

void korVSTEditorWindow::install() {
    korVSThostSetEditorFactory([](void* parent, korVSThost* host) -> korVSTEditorProxy* {
        // Over the main window, not over the face: a rebuild of the chain
        // replaces the faces but keeps the plug-in's window open.
        wxWindow* p = parent ? wxGetTopLevelParent(static_cast<wxWindow*>(parent)) : nullptr;
        return new korVSTEditorWindow(p, host);
    });
}

korVSTEditorWindow::korVSTEditorWindow(wxWindow* parent, korVSThost* host)
    : wxDialog(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, "dialog"),
      m_link(host->editorLink()),
      m_pEffect(host->getEffect()),
      m_pHost(host) {
    std::lock_guard<std::recursive_mutex> lock(m_link->lock);
    m_link->editor = this;
    bPluginEditor = m_pEffect && (m_pEffect->flags & effFlagsHasEditor) != 0;
    SetTitle(fromPluginText(host->getName()));
    // Escape closes it as the close box does (keys the plug-in's own editor
    // takes never come here).
    korCloseOnEscape(this);
    if (bPluginEditor)
        openPluginEditor();
    else
        buildSimplifiedEditor();
    m_pIdleTimer = new wxTimer(this, kIdleTimerId);
    m_pIdleTimer->Start(host->getEditorIdlePeriodMs(), wxTIMER_CONTINUOUS);
}

korVSTEditorWindow::~korVSTEditorWindow() {
    delete m_pIdleTimer;  // stops it
    m_pIdleTimer = nullptr;
    unprepareGUI();
}

void korVSTEditorWindow::openPluginEditor() {
    KOR_LOG(KOR_LOG_STATUS, "Plugin has editor GUI");
    // The plug-in draws the whole client area; the window draws nothing.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &korVSTEditorWindow::OnPaint, this);
    Bind(wxEVT_ERASE_BACKGROUND, &korVSTEditorWindow::OnEraseBackground, this);
    ERect* rect = nullptr;
    m_pEffect->dispatcher(m_pEffect, effEditGetRect, 0, 0, &rect, 0.0f);
    if (rect) {
        const int32_t width = static_cast<int32_t>(rect->right) - rect->left;
        const int32_t height = static_cast<int32_t>(rect->bottom) - rect->top;
        KOR_LOG(KOR_LOG_VERBOSE, "Size of VST editor is %d x %d", width, height);
        if (width > 0 && height > 0) SetClientSize(clampExtent(width), clampExtent(height));
    } else {
        KOR_LOG(KOR_LOG_VERBOSE, "Unknown size of VST editor");
    }
    Show();
    GtkWidget* widget = GetHandle();
    GdkWindow* window = widget ? gtk_widget_get_window(widget) : nullptr;
    if (!window || !GDK_IS_X11_WINDOW(window)) {
        KOR_LOG(KOR_LOG_ERROR, "The GUI toolkit runs without an X11 display: the plug-in's editor stays closed");
        bPluginEditor = false;
        return;
    }
    gdk_window_ensure_native(window);
    m_nativeId = gdk_x11_window_get_xid(window);
    // The plug-in talks to the X server on a connection of its own: our
    // window must exist there before it is handed over.
    gdk_display_sync(gdk_window_get_display(window));
    m_pEffect->dispatcher(m_pEffect, effEditOpen, 0, 0, reinterpret_cast<void*>(m_nativeId), 0.0f);
}

std::string korVSTEditorWindow::parameterText(int32_t opcode, int32_t index) {
    // Plug-ins write up to their own idea of the length: the buffer is far
    // longer than the text kept, zeroed before and terminated after the call.
    char buffer[256];
    std::memset(buffer, 0, sizeof buffer);
    m_pEffect->dispatcher(m_pEffect, opcode, index, 0, buffer, 0.0f);
    buffer[kTextBytes - 1] = 0;
    return buffer;
}

std::string korVSTEditorWindow::valueText(const std::string& display, const std::string& label) {
    if (label.empty() || (display.size() >= label.size() && display.ends_with(label))) return display;
    return display.empty() ? label : display + " " + label;
}

void korVSTEditorWindow::setSliderText(korVSTParameterEntry& entry) {
    const std::string text = valueText(entry.display, entry.label);
    const wxString value = fromPluginText(text);
    entry.slider->setValuePrintf(fromPluginText(escapePercent(text)));
    // The name on the left, the value on the right: a name too long for
    // the room the value leaves is cut (the tool tip has it whole).
    korBitmap measure(1, 1);
    measure.fontHeight = kTextPixels;
    measure.fontBold = true;
    int32_t valueWidth = 0, nameWidth = 0;
    measure.getTextExtent(value, valueWidth, nullptr);
    const int32_t room = entry.slider->GetSize().x - valueWidth - kTextGap;
    wxString name = fromPluginText(entry.name.empty() ? "Parameter " + std::to_string(entry.index + 1) : entry.name);
    measure.getTextExtent(name, nameWidth, nullptr);
    if (nameWidth > room) {
        wxString cut = name;
        while (!cut.empty()) {
            cut.RemoveLast();
            measure.getTextExtent(cut + "...", nameWidth, nullptr);
            if (nameWidth <= room) break;
        }
        name = cut + "...";
    }
    entry.shownName = name.utf8_string();
    entry.slider->setLabel(name);
}

void korVSTEditorWindow::buildSimplifiedEditor() {
    KOR_LOG(KOR_LOG_STATUS, "Plugin lacks editor GUI. Creating simplified GUI");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(sizer);
    const int32_t count = m_pEffect ? std::max(0, m_pEffect->numParams) : 0;
    KOR_LOG(KOR_LOG_TEXT_DUMP, "Enumerating %d VST parameters", count);
    m_entries.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        korVSTParameterEntry e;
        e.index = i;
        e.label = parameterText(effGetParamLabel, i);
        e.display = parameterText(effGetParamDisplay, i);
        e.name = parameterText(effGetParamName, i);
        KOR_LOG(KOR_LOG_TEXT_DUMP, "Enumerating VST parameter: %s, %s, %s", e.label.c_str(), e.display.c_str(),
                e.name.c_str());
        e.value = m_pEffect->getParameter ? m_pEffect->getParameter(m_pEffect, i) : 0.0f;
        auto* slider = new korSlider(this, wxID_ANY, wxDefaultPosition, wxSize(kSliderWidth, kSliderHeight),
                                     wxBORDER_NONE, wxDefaultValidator, "control");
        slider->logFactor = -1.0f;
        slider->setType(2);
        slider->setBitmapPath("skins");
        slider->loadSkin();
        slider->setVertical(false);
        // Its texts are the parameter's name (left) and the plug-in's value
        // text with its unit (right), dark on the window's light ground.
        slider->setLabel(fromPluginText(e.name.empty() ? std::string("?") : e.name));
        slider->SetForegroundColour(kTextColour);
        slider->boldText = true;
        // 16 pixels high the name and value text (12 pixels above the
        // track) leave 4 for the handle, too little to see or grab it: the
        // slider is as high as texts and handle need (26 with the skin's
        // 14-pixel handle).
        const wxSize size(kSliderWidth, std::max(kSliderHeight, slider->GetBestSize().y));
        slider->SetSize(size);
        slider->SetMinSize(size);
        slider->setMax(1.0f);
        slider->setMin(0.0f);
        e.slider = slider;
        e.windowId = slider->GetId();
        setSliderText(e);
        slider->setValue(e.value);
        slider->SetToolTip(fromPluginText(e.name));
        sizer->Add(slider, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
        m_entries.push_back(std::move(e));
    }
    // Closed by a button of its own too (Escape presses it).
    sizer->Add(new wxButton(this, wxID_CANCEL, "Close"), 0, wxALL | wxALIGN_RIGHT, 5);
    Layout();
    sizer->Fit(this);
    Show();
}

void korVSTEditorWindow::unprepareGUI() {
    std::lock_guard<std::recursive_mutex> lock(m_link->lock);
    // No idle call reaches an editor that is closing or closed.
    if (m_pIdleTimer) m_pIdleTimer->Stop();
    if (!m_pEffect) return;
    AEffect* effect = m_pEffect;
    m_pEffect = nullptr;
    if (bPluginEditor) effect->dispatcher(effect, effEditClose, 0, 0, nullptr, 0.0f);
    if (bOwnsPlugin) {
        if (bResumed) effect->dispatcher(effect, effMainsChanged, 0, 0, nullptr, 0.0f);
        effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
        bOwnsPlugin = false;
    }
    if (m_link->editor == this) m_link->editor = nullptr;
    m_pHost = nullptr;
}

bool korVSTEditorWindow::Destroy() {
    unprepareGUI();
    return wxDialog::Destroy();
}

bool korVSTEditorWindow::requestSize(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return false;
    if (korGuiIsGuiThread()) {
        applySize(width, height);
        return true;
    }
    std::weak_ptr<char> alive = m_alive;
    korVSTEditorWindow* self = this;
    korGuiPost([alive, self, width, height] {
        if (alive.lock()) self->applySize(width, height);
    });
    return true;
}

void korVSTEditorWindow::applySize(int32_t width, int32_t height) {
    KOR_LOG(KOR_LOG_VERBOSE, "The VST editor asks for %d x %d", width, height);
    SetClientSize(clampExtent(width), clampExtent(height));
}

bool korVSTEditorWindow::adoptPlugin(AEffect* effect, bool resumed) {
    if (!effect || effect != m_pEffect) return false;
    bOwnsPlugin = true;
    bResumed = resumed;
    m_pHost = nullptr;
    if (m_link->editor == this) m_link->editor = nullptr;
    std::weak_ptr<char> alive = m_alive;
    korVSTEditorWindow* self = this;
    korGuiPost([alive, self] {
        if (alive.lock()) self->Destroy();
    });
    return true;
}

void korVSTEditorWindow::OnClose(wxCloseEvent&) { Destroy(); }

void korVSTEditorWindow::OnCloseButton(wxCommandEvent&) { Destroy(); }

void korVSTEditorWindow::OnIdleTimer(wxTimerEvent&) {
    std::lock_guard<std::recursive_mutex> lock(m_link->lock);
    if (m_pEffect && bPluginEditor) m_pEffect->dispatcher(m_pEffect, effEditIdle, 0, 0, nullptr, 0.0f);
}

void korVSTEditorWindow::OnParameterSlider(wxScrollEvent& event) {
    auto it = std::find_if(m_entries.begin(), m_entries.end(),
                           [&](const korVSTParameterEntry& e) { return e.windowId == event.GetId(); });
    if (it == m_entries.end()) return;
    korSlider* slider = it->slider;
    float value = std::clamp(slider->value, 0.0f, 1.0f);
    if (slider->isIntegerMode())
        value = std::clamp(std::floor(value), std::ceil(slider->rangeMin), std::floor(slider->rangeMax));
    if (!std::isfinite(value)) value = 0.0f;
    it->value = value;
    std::lock_guard<std::recursive_mutex> lock(m_link->lock);
    if (!m_pEffect) return;
    if (m_pEffect->setParameter) m_pEffect->setParameter(m_pEffect, it->index, value);
    it->display = parameterText(effGetParamDisplay, it->index);
    setSliderText(*it);
    slider->setValue(value);
}

void korVSTEditorWindow::OnPaint(wxPaintEvent&) { wxPaintDC dc(this); }

/*
 * Draws a picture it owns in a borderless popup. The constructor and setContent take over a bitmap
 * and size the window to it, OnPaint draws the current one, and the destructor deletes the last.
 */
#include "primitives/korControl/korTipWindow.h"

#include <wx/dcclient.h>

#include "primitives/sessionlog/korLog.h"

wxBEGIN_EVENT_TABLE(korTipWindow, wxPopupWindow)
    EVT_PAINT(korTipWindow::OnPaint)
    EVT_ERASE_BACKGROUND(korTipWindow::OnEraseBackground)
wxEND_EVENT_TABLE()

korTipWindow::korTipWindow(wxWindow* parent, korBitmap* bitmap, const wxPoint& position, korControl* control) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Create(parent, wxBORDER_NONE);
    KOR_LOG_SCOPE("korTipWindow::korTipWindow");
    m_position = position;
    m_pBitmap = bitmap;
    m_pControl = control;
    // A null bitmap still gives a valid window of 1 x 1 pixel.
    SetSize(position.x, position.y, bitmap ? bitmap->width : 1, bitmap ? bitmap->height : 1);
    Show();
}

korTipWindow::~korTipWindow() {
    KOR_LOG_SCOPE("korTipWindow::~korTipWindow");
    delete m_pBitmap;
    m_pBitmap = nullptr;
}

void korTipWindow::setContent(korBitmap* bitmap, const wxPoint& position, bool refresh, korControl* control) {
    // Passing the bitmap already shown must not delete it, since it stays in use; a different one
    // replaces and frees the old.
    if (bitmap != m_pBitmap) delete m_pBitmap;
    m_pBitmap = bitmap;
    m_pControl = control;
    m_position = position;
    SetSize(position.x, position.y, bitmap ? bitmap->width : 1, bitmap ? bitmap->height : 1);
    if (refresh) Refresh(false);
}

void korTipWindow::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    if (m_pBitmap && m_pBitmap->isUsable()) dc.DrawBitmap(m_pBitmap->toWxBitmap(), 0, 0, false);
}

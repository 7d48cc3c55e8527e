// Writes the standalone host's own picture into an installation folder:
// "skins/live.ico" (the window icon), drawn here. The start-up picture is
// the skin's ("skins/splash.jpg", drawn by the skin generator).
#include <cmath>
#include <cstdio>

#include <wx/filename.h>
#include <wx/image.h>
#include <wx/init.h>

namespace {
void paintIcon(wxImage& image) {
    const int n = image.GetWidth();
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const double dx = x - n / 2.0 + 0.5, dy = y - n / 2.0 + 0.5;
            const double d = std::sqrt(dx * dx + dy * dy);
            const bool ring = d < n * 0.46;
            const bool core = d < n * 0.18;
            image.SetRGB(x, y, core ? 240 : (ring ? 200 : 20), core ? 200 : (ring ? 90 : 20), core ? 80 : 30);
        }
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s INSTALL_FOLDER\n", argv[0]);
        return 2;
    }
    wxInitializer init;
    if (!init.IsOk()) return 1;
    wxImage::AddHandler(new wxICOHandler);
    const wxString folder = wxString::FromUTF8(argv[1]) + "/skins";
    wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);

    wxImage icon(32, 32);
    paintIcon(icon);
    if (!icon.SaveFile(folder + "/live.ico", wxBITMAP_TYPE_ICO)) return 1;
    return 0;
}

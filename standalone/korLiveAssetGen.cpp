// Writes the standalone host's own pictures into an installation folder:
// "skins/splash.jpg" (the start-up picture) and "skins/live.ico" (the window
// icon), both drawn here.
#include <cmath>
#include <cstdio>

#include <wx/filename.h>
#include <wx/image.h>
#include <wx/init.h>

namespace {
void paintSplash(wxImage& image) {
    const int w = image.GetWidth(), h = image.GetHeight();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double fx = double(x) / w, fy = double(y) / h;
            double r = 18 + 30 * fy, g = 28 + 40 * fx * fy, b = 46 + 60 * (1.0 - fy);
            // Six strings across the picture, with a soft glow.
            for (int s = 0; s < 6; ++s) {
                const double line = h * (0.18 + 0.07 * s) + 10.0 * std::sin(fx * 6.283 * (1 + 0.25 * s) + s);
                const double d = std::fabs(y - line);
                const double glow = std::exp(-d * d / 6.0);
                r += 180 * glow;
                g += 150 * glow;
                b += 90 * glow;
            }
            image.SetRGB(x, y, static_cast<unsigned char>(std::fmin(255.0, r)),
                         static_cast<unsigned char>(std::fmin(255.0, g)),
                         static_cast<unsigned char>(std::fmin(255.0, b)));
        }
    }
}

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
    wxImage::AddHandler(new wxJPEGHandler);
    wxImage::AddHandler(new wxICOHandler);
    const wxString folder = wxString::FromUTF8(argv[1]) + "/skins";
    wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);

    wxImage splash(480, 300);
    paintSplash(splash);
    splash.SetOption(wxIMAGE_OPTION_QUALITY, 90);
    if (!splash.SaveFile(folder + "/splash.jpg", wxBITMAP_TYPE_JPEG)) return 1;

    wxImage icon(32, 32);
    paintIcon(icon);
    if (!icon.SaveFile(folder + "/live.ico", wxBITMAP_TYPE_ICO)) return 1;
    return 0;
}

// korBitmap: pixel store, construction, file loading, the ".aeg" stream and
// writers, the shared-bitmap cache, korMemoryDC.
#include "primitives/korBitmap/korBitmap.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <mutex>
#include <string>

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/imagjpeg.h>
#include <wx/imagpng.h>
#include <wx/mstream.h>
#include <wx/wfstream.h>

#include "primitives/sessionlog/korLog.h"

namespace {
const char* const kSource = "primitives/korBitmap/korBitmap";

struct SharedEntry {
    korBitmap* bitmap;
    int32_t count;
    wxString fileName;
};

std::mutex& sharedLock() {
    static std::mutex lock;
    return lock;
}
std::vector<SharedEntry>& sharedList() {
    static std::vector<SharedEntry> list;
    return list;
}

bool fileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Skins name their files in any letter case; on a case-sensitive file system
// each missing component is looked up in its folder ignoring case, so the
// file opens under its real name.
std::string resolveCase(const std::string& path) {
    if (path.empty() || fileExists(path)) return path;
    std::string done = path[0] == '/' ? "/" : "";
    size_t pos = path[0] == '/' ? 1 : 0;
    while (pos <= path.size()) {
        size_t next = path.find('/', pos);
        if (next == std::string::npos) next = path.size();
        const std::string part = path.substr(pos, next - pos);
        pos = next + 1;
        if (part.empty()) continue;
        std::string candidate = done.empty() || done.back() == '/' ? done + part : done + "/" + part;
        if (!fileExists(candidate)) {
            const std::string folder = done.empty() ? "." : done;
            DIR* dir = opendir(folder.c_str());
            if (!dir) return path;
            bool found = false;
            while (dirent* e = readdir(dir)) {
                if (strcasecmp(e->d_name, part.c_str()) == 0) {
                    candidate = done.empty() || done.back() == '/' ? done + e->d_name : done + "/" + e->d_name;
                    found = true;
                    break;
                }
            }
            closedir(dir);
            if (!found) return path;
        }
        done = candidate;
    }
    return done;
}
}  // namespace

wxIMPLEMENT_DYNAMIC_CLASS(korMemoryDC, wxMemoryDC);

void korBitmapInitImageHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
        if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG)) wxImage::AddHandler(new wxJPEGHandler);
    });
}

// ---------------------------------------------------------------------------
// Construction

korBitmap::korBitmap() { KOR_LOG_SCOPE("korBitmap::korBitmap"); }

korBitmap::korBitmap(int32_t w, int32_t h) {
    if (!create(w, h)) korLogPrintf(kSource, __LINE__, KOR_LOG_ERROR, "Could not create bitmap with size %d x %d", w, h);
}

korBitmap::korBitmap(const wxImage& image) {
    KOR_LOG_SCOPE("korBitmap::korBitmap");
    fromImage(image);
}

korBitmap::korBitmap(const korBitmap& source) {
    if (source.isUsable() && create(source.width, source.height)) copyPixels(&source);
}

korBitmap::korBitmap(const korBitmapPtr& source) {
    if (source && source->isUsable() && create(source->width, source->height)) copyPixels(source.get());
}

korBitmap::korBitmap(const wxString& fileName, wxBitmapType type) { loadFile(fileName, type); }

korBitmap::~korBitmap() = default;

bool korBitmap::create(int32_t w, int32_t h) {
    m_pixels.clear();
    width = height = 0;
    if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide || int64_t(w) * h > kMaxPixels) return false;
    m_pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0);
    width = w;
    height = h;
    openRawData();
    return true;
}

void korBitmap::openRawData() {
    textColour = wxColour(0, 0, 0);
    fontHeight = 11;
    fontBold = false;
}

korPixelRows korBitmap::rows() const {
    korPixelRows r;
    r.top = const_cast<uint8_t*>(m_pixels.data());
    r.stride = 4 * static_cast<ptrdiff_t>(width);
    return r;
}

void korBitmap::fromImage(const wxImage& image) {
    if (!image.IsOk() || !create(image.GetWidth(), image.GetHeight())) {
        m_pixels.clear();
        width = height = 0;
        return;
    }
    const unsigned char* rgb = image.GetData();
    const unsigned char* alpha = image.HasAlpha() ? image.GetAlpha() : nullptr;
    const bool mask = image.HasMask();
    const unsigned char mr = image.GetMaskRed(), mg = image.GetMaskGreen(), mb = image.GetMaskBlue();
    const korPixelRows r = rows();
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* p = r.row(y);
        for (int32_t x = 0; x < width; ++x, p += 4, rgb += 3) {
            p[KOR_R] = rgb[0];
            p[KOR_G] = rgb[1];
            p[KOR_B] = rgb[2];
            if (alpha)
                p[KOR_A] = *alpha++;
            else
                p[KOR_A] = (mask && rgb[0] == mr && rgb[1] == mg && rgb[2] == mb) ? 0 : 255;
        }
    }
}

void korBitmap::loadFile(const wxString& fileName, wxBitmapType type) {
    korBitmapInitImageHandlers();
    const wxString real = wxString::FromUTF8(resolveCase(fileName.utf8_string()).c_str());
    const int slash = fileName.Find('/', true);
    const wxString name = slash == wxNOT_FOUND ? fileName : fileName.Mid(slash + 1);
    const int dot = name.Find('.', true);
    const wxString extension = dot == wxNOT_FOUND ? name : name.Mid(dot + 1);
    bool loaded = false;
    {
        wxLogNull quiet;  // a missing picture is reported below, not in a toolkit box
        if (extension.CmpNoCase("aeg") == 0) {
            korPngToAegStreamer stream(real);
            wxImage image;
            if (stream.IsOk()) image.LoadFile(stream, wxBITMAP_TYPE_PNG);
            fromImage(image);
            loaded = image.IsOk() && isUsable();
            if (loaded) {
                const korPixelRows r = rows();
                for (int32_t y = 0; y < height; ++y) {
                    uint8_t* p = r.row(y);
                    for (int32_t x = 0; x < width; ++x, p += 4) korAegUnscramblePixel(p);
                }
            }
        } else {
            wxImage image;
            if (wxFileName::FileExists(real)) image.LoadFile(real, type);
            fromImage(image);
            loaded = image.IsOk() && isUsable();
        }
    }
    if (loaded)
        korLogPrintf(kSource, __LINE__, KOR_LOG_VERBOSE, "Image %s: %d x %d pixels. Loaded ok.",
                     fileName.utf8_str().data(), width, height);
    else
        korLogPrintf(kSource, __LINE__, KOR_LOG_VERBOSE, "Image %s:  Failed loading.", fileName.utf8_str().data());
}

bool korBitmap::copyPixels(const korBitmap* source) {
    if (!source || !isUsable() || !source->isUsable()) return false;
    if (source->width != width || source->height != height) return false;
    const korPixelRows d = rows(), s = source->rows();
    for (int32_t y = 0; y < height; ++y) std::memcpy(d.row(y), s.row(y), 4 * static_cast<size_t>(width));
    return true;
}

wxImage korBitmap::toImage() const {
    if (!isUsable()) return wxImage();
    wxImage image(width, height, false);
    image.SetAlpha();
    unsigned char* rgb = image.GetData();
    unsigned char* alpha = image.GetAlpha();
    const korPixelRows r = rows();
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* p = r.row(y);
        for (int32_t x = 0; x < width; ++x, p += 4) {
            *rgb++ = p[KOR_R];
            *rgb++ = p[KOR_G];
            *rgb++ = p[KOR_B];
            *alpha++ = p[KOR_A];
        }
    }
    return image;
}

wxBitmap korBitmap::toWxBitmap() const {
    if (!isUsable()) return wxBitmap();
    return wxBitmap(toImage(), 32);
}

// ---------------------------------------------------------------------------
// ".aeg" pictures

// Colour bytes are exchanged (blue with red) and each colour byte is mixed
// with a fixed key; alpha stays as it is.
void korAegScramblePixel(uint8_t* p) {
    const uint8_t b = p[KOR_B], g = p[KOR_G], r = p[KOR_R];
    p[KOR_B] = static_cast<uint8_t>(r ^ 0x5A);
    p[KOR_G] = static_cast<uint8_t>(g ^ 0xC3);
    p[KOR_R] = static_cast<uint8_t>(b ^ 0x96);
}

void korAegUnscramblePixel(uint8_t* p) {
    const uint8_t b = p[KOR_B], g = p[KOR_G], r = p[KOR_R];
    p[KOR_R] = static_cast<uint8_t>(b ^ 0x5A);
    p[KOR_G] = static_cast<uint8_t>(g ^ 0xC3);
    p[KOR_B] = static_cast<uint8_t>(r ^ 0x96);
}

korPngToAegStreamer::korPngToAegStreamer(const wxString& fileName) : m_pFile(new wxFile) {
    wxLogNull quiet;
    if (!m_pFile->Open(fileName, wxFile::read)) m_lasterror = wxSTREAM_READ_ERROR;
}

korPngToAegStreamer::~korPngToAegStreamer() {
    if (bOwnsFile) delete m_pFile;
}

bool korPngToAegStreamer::IsOk() const { return m_lasterror == wxSTREAM_NO_ERROR && m_pFile->IsOpened(); }

wxFileOffset korPngToAegStreamer::GetLength() const { return m_pFile->Length(); }

size_t korPngToAegStreamer::OnSysRead(void* buffer, size_t size) {
    const wxFileOffset start = m_pFile->Tell();
    const ssize_t got = m_pFile->Read(buffer, size);
    if (got == 0) {
        m_lasterror = wxSTREAM_EOF;
        return 0;
    }
    if (got < 0) {
        m_lasterror = wxSTREAM_READ_ERROR;
        return 0;
    }
    m_lasterror = wxSTREAM_NO_ERROR;
    if (start == 0) {
        auto* bytes = static_cast<unsigned char*>(buffer);
        const char png[3] = {'P', 'N', 'G'};
        for (size_t i = 1; i <= 3 && i < size; ++i) bytes[i] = static_cast<unsigned char>(png[i - 1]);
    }
    return static_cast<size_t>(got);
}

wxFileOffset korPngToAegStreamer::OnSysSeek(wxFileOffset pos, wxSeekMode mode) { return m_pFile->Seek(pos, mode); }

wxFileOffset korPngToAegStreamer::OnSysTell() const { return m_pFile->Tell(); }

bool korSavePng(const korBitmap& bitmap, const wxString& fileName) {
    if (!bitmap.isUsable()) return false;
    korBitmapInitImageHandlers();
    wxLogNull quiet;
    return bitmap.toImage().SaveFile(fileName, wxBITMAP_TYPE_PNG);
}

bool korSaveAeg(const korBitmap& bitmap, const wxString& fileName) {
    if (!bitmap.isUsable()) return false;
    korBitmapInitImageHandlers();
    korBitmap scrambled(bitmap);
    const korPixelRows r = scrambled.rows();
    for (int32_t y = 0; y < scrambled.height; ++y) {
        uint8_t* p = r.row(y);
        for (int32_t x = 0; x < scrambled.width; ++x, p += 4) korAegScramblePixel(p);
    }
    wxLogNull quiet;
    wxMemoryOutputStream out;
    if (!scrambled.toImage().SaveFile(out, wxBITMAP_TYPE_PNG)) return false;
    std::vector<unsigned char> bytes(out.GetLength());
    out.CopyTo(bytes.data(), bytes.size());
    if (bytes.size() < 8) return false;
    bytes[1] = 'A';
    bytes[2] = 'E';
    bytes[3] = 'G';
    wxFile file;
    if (!file.Open(fileName, wxFile::write)) return false;
    return file.Write(bytes.data(), bytes.size()) == bytes.size();
}

// ---------------------------------------------------------------------------
// Shared bitmaps

korBitmap* korBitmap::acquireShared(const wxString& fileName) {
    std::lock_guard<std::mutex> hold(sharedLock());
    std::vector<SharedEntry>& list = sharedList();
    for (SharedEntry& e : list) {
        if (e.fileName.CmpNoCase(fileName) == 0) {
            ++e.count;
            korLogPrintf(kSource, __LINE__, KOR_LOG_STATUS, "Incremented shared bitmap");
            return e.bitmap;
        }
    }
    korLogPrintf(kSource, __LINE__, KOR_LOG_STATUS, "Loading new shared bitmap");
    auto* bitmap = new korBitmap(fileName, wxBITMAP_TYPE_ANY);
    if (bitmap->isUsable()) {
        korLogPrintf(kSource, __LINE__, KOR_LOG_STATUS, "Loaded shared bitmap");
        list.push_back({bitmap, 1, fileName});
        return bitmap;
    }
    korLogPrintf(kSource, __LINE__, KOR_LOG_ERROR, "Loading of shared bitmap failed");
    delete bitmap;
    return nullptr;
}

void korBitmap::releaseShared(korBitmap* bitmap) {
    if (!bitmap) return;
    std::lock_guard<std::mutex> hold(sharedLock());
    std::vector<SharedEntry>& list = sharedList();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->bitmap != bitmap) continue;
        --it->count;
        korLogPrintf(kSource, __LINE__, KOR_LOG_STATUS, "Decremented shared bitmap");
        if (it->count <= 0) {
            delete it->bitmap;
            list.erase(it);
            korLogPrintf(kSource, __LINE__, KOR_LOG_STATUS, "Deleted shared bitmap");
        }
        return;
    }
    korLogPrintf(kSource, __LINE__, KOR_LOG_ERROR, "Unknown shared bitmap");
}

bool korBitmap::fileExists(const wxString& fileName) {
    return !fileName.empty() && ::fileExists(resolveCase(fileName.utf8_string()));
}

int32_t korBitmap::sharedCount() {
    std::lock_guard<std::mutex> hold(sharedLock());
    return static_cast<int32_t>(sharedList().size());
}

int32_t korBitmap::sharedUseCount(const korBitmap* bitmap) {
    std::lock_guard<std::mutex> hold(sharedLock());
    for (const SharedEntry& e : sharedList())
        if (e.bitmap == bitmap) return e.count;
    return 0;
}

// Binary files with the system's open-mode codes, a whole-file read and the
// explanation of why a file cannot be read.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class korFile {
public:
    enum class Mode { read, write, read_write, write_append, write_excl };
    enum class SeekFrom { start, current, end };

    korFile() = default;
    // Opens with one of the modes directly (permissions 0666 when created).
    korFile(const std::string& name, Mode mode);
    // Opens with a system open-mode code: 1 write (create or empty), 2 read
    // and write an existing file, 3 append, 4 write exclusively, 5 create or
    // empty then reopen for reading and writing, anything else read.
    korFile(const std::string& name, int32_t code);
    virtual ~korFile();
    korFile(const korFile&) = delete;
    korFile& operator=(const korFile&) = delete;

    // Opens regular files only: a FIFO, a device, a socket or a folder is
    // refused at once (never waited on).
    bool Open(const std::string& name, Mode mode, int permissions = 0666);
    bool OpenWithMode(const std::string& name, int32_t code);
    bool Create(const std::string& name, bool overwrite = false, int permissions = 0666);
    bool IsOpened() const { return iFd >= 0; }
    bool Close();

    // Reads up to count bytes; returns the number read, 0 on a read error.
    int32_t Read(void* buffer, int32_t count);
    // Writes count bytes; returns the number written.
    size_t Write(const void* buffer, size_t count);
    bool Write(const std::string& text) { return Write(text.data(), text.size()) == text.size(); }
    // New position, or -1 on failure.
    int64_t Seek(int64_t offset, SeekFrom from = SeekFrom::start);
    int64_t Tell() const;
    int64_t Length() const;
    bool Eof() const;
    bool Flush();
    bool Error() const { return bError; }
    const std::string& GetName() const { return m_name; }

    // The whole file in a new buffer that the caller frees with delete[];
    // null and size 0 when fewer bytes arrive than the length.
    uint8_t* readWhole(int32_t* size);
    bool readWhole(std::vector<uint8_t>& out);

    // Writes the parts (sizes[i] bytes at parts[i]) to a new file temp, gives
    // it the permissions of an existing file name, puts it on disk and renames
    // it over name: name is only ever replaced by a complete file. A failed
    // step removes temp; tempMade says whether temp could be created at all.
    static bool WriteReplacing(const std::string& name, const std::string& temp,
                               const std::vector<const void*>& parts, const std::vector<size_t>& sizes,
                               bool* tempMade = nullptr);

    // A temporary file name beside name that no other writer of this or any
    // other process uses at the same time: name.kor-<pid>-<serial>.tmp.
    static std::string TemporaryFor(const std::string& name);
    // Whether a file name (without folder) is one of those temporaries (or
    // of the name.<pid>.<serial>.tmp form earlier versions made of the files
    // IsReplacedFileName knows), and whose.
    static bool IsTemporaryName(const std::string& fileName, long* pid = nullptr);
    // Whether a file name (without folder) is one of the stored files this
    // program replaces through a temporary (options, preferences, banks,
    // speaker models ...).
    static bool IsReplacedFileName(const std::string& name);
    // Removes the temporaries a killed writer left in folder and its
    // subfolders (three levels, links not followed): those of processes
    // that no longer run. Returns how many were removed. Run at start-up.
    static int RemoveStaleTemporaries(const std::string& folder);
    // WriteReplacing through a temporary of TemporaryFor(name): the way every
    // stored file is written. A failed write leaves the old file as it was.
    static bool Replace(const std::string& name, const std::vector<const void*>& parts,
                        const std::vector<size_t>& sizes, bool* tempMade = nullptr);
    static bool Replace(const std::string& name, const void* data, size_t size) {
        return Replace(name, std::vector<const void*>{data}, std::vector<size_t>{size});
    }

    // Shows (OK, error icon) why name cannot be read; after a failed open.
    static void checkReadable(const std::string& name);
    // The text checkReadable shows, for callers that report it their own way.
    static std::string unreadableReason(const std::string& name);
    // Why name is certainly unreadable (missing, a folder, not a regular
    // file, no read permission), found without opening it; empty when it
    // may be read.
    static std::string accessProblem(const std::string& name);
    static bool Exists(const std::string& name);

private:
    int iFd = -1;
    bool bError = false;
    std::string m_name;
};

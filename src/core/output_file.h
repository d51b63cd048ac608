// Output files that lose nothing. A target is checked before any work and refused when it is a
// directory, sits in a missing folder, is read-only or has no name. A regular file is replaced
// whole through a temporary file beside it and keeps its mode; a symbolic link is written
// through (the link stays, its target gets the text); a FIFO, a character device or one of the
// process's own streams (/dev/stdout, /dev/fd/N) is written to directly, never replaced.
#pragma once

#include <string>

namespace cladogen {

// True when path can take output; otherwise error says why. Nothing is created or changed.
bool CheckOutputFile(const std::string& path, std::string& error);

// Writes the whole text to path by the rules above; false with the reason in error when it fails.
// A failed write leaves an existing regular file as it was.
bool WriteOutputFile(const std::string& path, const std::string& text, std::string& error);

// A file written row by row, each row at once, so that an interrupted or failed run leaves only
// whole rows: a row that does not fit is taken back from a regular file.
class TRowFile {
public:
    TRowFile() = default;
    ~TRowFile();
    TRowFile(const TRowFile&) = delete;
    TRowFile& operator=(const TRowFile&) = delete;

    // Opens path, emptied or for appending; false with the reason in error.
    bool Open(const std::string& path, bool append, std::string& error);
    bool IsOpen() const { return fd_ >= 0; }
    const std::string& Path() const { return path_; }
    // Writes the row (its line break included); false with the reason in error.
    bool WriteRow(const std::string& row, std::string& error);
    void Close();

private:
    int fd_ = -1;
    bool regular_ = false;
    bool ownStream_ = false;
    std::string path_;
};

} // namespace cladogen

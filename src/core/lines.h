// A list of text lines: a memo, a report, a listing. The qt layer binds it to a text widget;
// headless code keeps it in memory or echoes it to a stream.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace cladogen {

class TLines {
public:
    virtual ~TLines() = default;

    virtual int Count() const = 0;
    virtual void Add(const std::string& line) = 0;
    virtual void Clear() = 0;
    virtual std::string Get(int index) const = 0;
    virtual void Set(int index, const std::string& line) = 0;
    virtual void Delete(int index) = 0;
    // Many lines at once: a display shows them in one go instead of one by one.
    virtual void AddLines(const std::vector<std::string>& lines);
    // Deletes the lines from index to the end.
    virtual void DeleteFrom(int index);

    // All lines, each followed by "\n".
    virtual std::string Text() const;
    // Replaces all lines by the lines of text (split at CR LF, LF or CR).
    virtual void SetText(const std::string& text);
    // false when the file cannot be written; nothing else changes.
    bool SaveToFile(const std::string& path) const;
    std::vector<std::string> ToVector() const;
};

class TVectorLines : public TLines {
public:
    int Count() const override { return static_cast<int>(lines_.size()); }
    void Add(const std::string& line) override { lines_.push_back(line); }
    void Clear() override { lines_.clear(); }
    std::string Get(int index) const override;
    void Set(int index, const std::string& line) override;
    void Delete(int index) override;
    void AddLines(const std::vector<std::string>& lines) override;
    void DeleteFrom(int index) override;

    const std::vector<std::string>& Lines() const { return lines_; }

private:
    std::vector<std::string> lines_;
};

// Keeps the lines and also writes every added line to a stream (stdout for headless runs).
class TStreamLines : public TVectorLines {
public:
    explicit TStreamLines(std::ostream& out) : out_(out) {}
    void Add(const std::string& line) override;
    void AddLines(const std::vector<std::string>& lines) override { TLines::AddLines(lines); }

private:
    std::ostream& out_;
};

} // namespace cladogen

/*
 * Builds the bulk operations of a line list on the few virtual primitives, such as Add, Get and
 * Delete. TVectorLines replaces some of them with direct vector operations, and TStreamLines adds
 * an echo to its stream. Index errors throw through CheckIndex before anything changes.
 */
#include "core/lines.h"

#include "core/errors.h"
#include "core/format.h"
#include "core/host.h"

namespace cladogen {

namespace {

void CheckIndex(int index, int count)
{
    if (index < 0 || index >= count)
        Fail(Format("List index out of bounds (%d)", {index}));
}

} // namespace

std::string TLines::Text() const
{
    std::string text;
    for (int i = 0; i < Count(); ++i)
        text += Get(i) + "\n";
    return text;
}

void TLines::SetText(const std::string& text)
{
    Clear();
    for (const auto& line : SplitLines(text))
        Add(line);
}

void TLines::AddLines(const std::vector<std::string>& lines)
{
    for (const auto& line : lines)
        Add(line);
}

void TLines::DeleteFrom(int index)
{
    // The bound is Count() + 1 because index may equal Count(), which deletes nothing.
    CheckIndex(index, Count() + 1);
    // Deleting from the end keeps the remaining indexes valid.
    while (Count() > index)
        Delete(Count() - 1);
}

bool TLines::SaveToFile(const std::string& path) const
{
    // Goes through the calling thread's current host.
    return Host().WriteLines(path, ToVector());
}

std::vector<std::string> TLines::ToVector() const
{
    std::vector<std::string> lines;
    lines.reserve(static_cast<size_t>(Count()));
    for (int i = 0; i < Count(); ++i)
        lines.push_back(Get(i));
    return lines;
}

std::string TVectorLines::Get(int index) const
{
    CheckIndex(index, Count());
    return lines_[static_cast<size_t>(index)];
}

void TVectorLines::Set(int index, const std::string& line)
{
    CheckIndex(index, Count());
    lines_[static_cast<size_t>(index)] = line;
}

void TVectorLines::Delete(int index)
{
    CheckIndex(index, Count());
    lines_.erase(lines_.begin() + index);
}

void TVectorLines::AddLines(const std::vector<std::string>& lines)
{
    lines_.insert(lines_.end(), lines.begin(), lines.end());
}

void TVectorLines::DeleteFrom(int index)
{
    CheckIndex(index, Count() + 1);
    // Never grows the list, since the check limits index to Count().
    lines_.resize(static_cast<size_t>(index));
}

void TStreamLines::Add(const std::string& line)
{
    TVectorLines::Add(line);
    // Only the echo gets a line break; the stored line stays without one.
    out_ << line << '\n';
}

} // namespace cladogen

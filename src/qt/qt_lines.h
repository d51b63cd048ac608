// Text lines shown in a QPlainTextEdit. The lines themselves are kept here, exact at every call;
// the widget shows them at the screen's pace, and only while it can be seen.
#pragma once

#include "core/lines.h"
#include "qt/paint_pace.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <set>

namespace cladogen {

class TQtLines : public TVectorLines, public TPaced {
public:
    explicit TQtLines(QPlainTextEdit* edit);

    void Add(const std::string& line) override;
    void Clear() override;
    void Set(int index, const std::string& line) override;
    void Delete(int index) override;
    void AddLines(const std::vector<std::string>& lines) override;
    void DeleteFrom(int index) override;
    // The new text is shown from its first line (a listing is read from the top).
    void SetText(const std::string& text) override;

    // Brings the widget up to date now, seen or not.
    void ShowNow();

protected:
    void Paint() override;

private:
    // Fewer of the widget's lines than before still match the lines from the first on.
    void Invalidate(int count);

    QPointer<QPlainTextEdit> edit_;
    int shown_ = 0;        // lines the widget holds
    int valid_ = 0;        // of those, how many from the first still match, except for changed
    std::set<int> changed_;  // matching lines replaced since
    bool fromTop_ = false;   // the next full text shows from its first line
};

} // namespace cladogen

// Text lines shown in a QPlainTextEdit. The lines themselves are kept here; the widget shows them.
#pragma once

#include "core/lines.h"

#include <QPlainTextEdit>
#include <QPointer>

namespace cladogen {

class TQtLines : public TVectorLines {
public:
    explicit TQtLines(QPlainTextEdit* edit);

    void Add(const std::string& line) override;
    void Clear() override;
    void Set(int index, const std::string& line) override;
    void Delete(int index) override;
    void AddLines(const std::vector<std::string>& lines) override;
    void DeleteFrom(int index) override;
    // Shows the new text at once, from its first line (a listing is read from the top).
    void SetText(const std::string& text) override;

private:
    QPointer<QPlainTextEdit> edit_;
};

} // namespace cladogen

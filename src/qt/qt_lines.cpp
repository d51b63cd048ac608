#include "qt/qt_lines.h"

#include "core/host.h"

namespace cladogen {

TQtLines::TQtLines(QPlainTextEdit* edit) : edit_(edit)
{
    if (edit_)
        SetText(edit_->toPlainText().toStdString());
}

void TQtLines::Add(const std::string& line)
{
    TVectorLines::Add(line);
    if (edit_)
        edit_->appendPlainText(QString::fromStdString(line));
}

void TQtLines::Clear()
{
    TVectorLines::Clear();
    if (edit_)
        edit_->clear();
}

void TQtLines::Set(int index, const std::string& line)
{
    TVectorLines::Set(index, line);
    ShowAll();
}

void TQtLines::Delete(int index)
{
    TVectorLines::Delete(index);
    ShowAll();
}

void TQtLines::SetText(const std::string& text)
{
    TVectorLines::Clear();
    for (const auto& line : SplitLines(text))
        TVectorLines::Add(line);
    ShowAll();
}

void TQtLines::ShowAll()
{
    if (!edit_)
        return;
    QStringList lines;
    for (const auto& line : Lines())
        lines << QString::fromStdString(line);
    edit_->setPlainText(lines.join(QLatin1Char('\n')));
}

} // namespace cladogen

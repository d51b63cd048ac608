#include "qt/qt_lines.h"

#include "core/host.h"

#include <QScrollBar>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace cladogen {

TQtLines::TQtLines(QPlainTextEdit* edit) : edit_(edit)
{
    if (edit_)
        TVectorLines::AddLines(SplitLines(edit_->toPlainText().toStdString()));
    shown_ = valid_ = Count();
}

void TQtLines::Invalidate(int count)
{
    valid_ = std::min(valid_, count);
    changed_.erase(changed_.lower_bound(valid_), changed_.end());
    PaintSoon();
}

void TQtLines::Add(const std::string& line)
{
    TVectorLines::Add(line);
    PaintSoon();
}

void TQtLines::AddLines(const std::vector<std::string>& lines)
{
    TVectorLines::AddLines(lines);
    PaintSoon();
}

void TQtLines::SetText(const std::string& text)
{
    TVectorLines::Clear();
    TVectorLines::AddLines(SplitLines(text));
    fromTop_ = true;
    Invalidate(0);
}

void TQtLines::Clear()
{
    TVectorLines::Clear();
    fromTop_ = false;
    Invalidate(0);
}

void TQtLines::Set(int index, const std::string& line)
{
    TVectorLines::Set(index, line);
    if (index < valid_)
        changed_.insert(index);
    PaintSoon();
}

void TQtLines::DeleteFrom(int index)
{
    TVectorLines::DeleteFrom(index);
    Invalidate(index);
}

void TQtLines::Delete(int index)
{
    TVectorLines::Delete(index);
    Invalidate(index);
}

void TQtLines::Paint()
{
    if (OnScreen(edit_))
        ShowNow();
}

void TQtLines::ShowNow()
{
    if (!edit_)
        return;
    auto text = [this](int from) {
        QStringList shown;
        for (int i = from; i < Count(); ++i)
            shown << QString::fromStdString(Lines()[static_cast<size_t>(i)]);
        return shown.join(QLatin1Char('\n'));
    };
    QScrollBar* scroll = edit_->verticalScrollBar();
    const bool atBottom = scroll->value() == scroll->maximum();
    if (valid_ == 0 && shown_ == 0 && Count() == 0) {
        // Cleared and empty again: the widget already shows that.
    } else if (valid_ == 0) {
        // Not appendPlainText, which on an empty document drops an empty first line.
        edit_->setPlainText(text(0));
        if (!fromTop_)
            scroll->setValue(scroll->maximum());
    } else {
        QTextDocument* document = edit_->document();
        if (shown_ > valid_) {
            // From the end of the last matching line to the end of the text, its line break included.
            QTextCursor cursor(document->findBlockByNumber(valid_ - 1));
            cursor.movePosition(QTextCursor::EndOfBlock);
            cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        }
        // Lines are edited in place: replacing the whole text for one line made long reports slow.
        for (const int index : changed_) {
            QTextCursor cursor(document->findBlockByNumber(index));
            cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            cursor.insertText(QString::fromStdString(Lines()[static_cast<size_t>(index)]));
        }
        if (Count() > valid_) {
            // One insertion however many lines: the widget lays its text out once.
            QTextCursor cursor(document);
            cursor.movePosition(QTextCursor::End);
            cursor.insertText(QLatin1Char('\n') + text(valid_));
            if (atBottom)
                scroll->setValue(scroll->maximum());
        }
    }
    shown_ = valid_ = Count();
    changed_.clear();
    fromTop_ = false;
}

} // namespace cladogen

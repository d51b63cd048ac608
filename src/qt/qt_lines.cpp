#include "qt/qt_lines.h"

#include "core/host.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace cladogen {

namespace {

// The text of one block, selected; with its line break when it has a neighbour to join.
QTextCursor SelectBlock(QPlainTextEdit& edit, int index, bool withBreak)
{
    QTextBlock block = edit.document()->findBlockByNumber(index);
    QTextCursor cursor(block);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    if (withBreak) {
        if (block.next().isValid()) {
            cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        } else if (block.previous().isValid()) {
            cursor.setPosition(block.position() + block.length() - 1);
            cursor.setPosition(block.position() - 1, QTextCursor::KeepAnchor);
        }
    }
    return cursor;
}

} // namespace

TQtLines::TQtLines(QPlainTextEdit* edit) : edit_(edit)
{
    if (edit_)
        SetText(edit_->toPlainText().toStdString());
}

void TQtLines::Add(const std::string& line)
{
    AddLines({line});
}

void TQtLines::AddLines(const std::vector<std::string>& lines)
{
    if (lines.empty())
        return;
    const bool first = Count() == 0;
    TVectorLines::AddLines(lines);
    if (!edit_)
        return;
    // One insertion however many lines: the widget lays its text out once. Not appendPlainText,
    // which on an empty document drops an empty first line.
    QStringList shown;
    for (const auto& line : lines)
        shown << QString::fromStdString(line);
    QScrollBar* scroll = edit_->verticalScrollBar();
    const bool atBottom = scroll->value() == scroll->maximum();
    QTextCursor cursor(edit_->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText((first ? QString() : QStringLiteral("\n")) + shown.join(QLatin1Char('\n')));
    if (atBottom)
        scroll->setValue(scroll->maximum());
}

void TQtLines::SetText(const std::string& text)
{
    TVectorLines::Clear();
    QStringList shown;
    for (const auto& line : SplitLines(text)) {
        TVectorLines::Add(line);
        shown << QString::fromStdString(line);
    }
    if (edit_)
        edit_->setPlainText(shown.join(QLatin1Char('\n')));
}

void TQtLines::Clear()
{
    TVectorLines::Clear();
    if (edit_)
        edit_->clear();
}

// Lines are edited in place: replacing the whole text for one line made long reports slow.
void TQtLines::Set(int index, const std::string& line)
{
    TVectorLines::Set(index, line);
    if (edit_)
        SelectBlock(*edit_, index, false).insertText(QString::fromStdString(line));
}

void TQtLines::DeleteFrom(int index)
{
    TVectorLines::DeleteFrom(index);
    if (!edit_)
        return;
    if (index == 0) {
        edit_->clear();
        return;
    }
    // From the end of the line before to the end of the text, the line break included.
    QTextCursor cursor(edit_->document()->findBlockByNumber(index - 1));
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

void TQtLines::Delete(int index)
{
    TVectorLines::Delete(index);
    if (!edit_)
        return;
    if (Count() == 0)
        edit_->clear();
    else
        SelectBlock(*edit_, index, true).removeSelectedText();
}

} // namespace cladogen

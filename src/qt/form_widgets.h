// The widgets every form makes the same way, named for the objects the logic and the tests look
// for: memos the logic writes to, check boxes, actions and buttons that mirror an action.
#pragma once

#include <QAction>
#include <QCheckBox>
#include <QFont>
#include <QLabel>
#include <QMargins>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRect>
#include <optional>

namespace cladogen {

// How a memo shows its lines; the default wraps them and shows scroll bars as needed.
struct TMemoLook {
    bool NoWrap = false;
    bool VerticalScrollBar = false;    // always shown
    bool HorizontalScrollBar = false;  // always shown
    std::optional<QFont> Font;
};

// A read-only text memo; bind it to the logic's lines with TQtLines.
QPlainTextEdit* NewMemo(const char* Name, QWidget* Parent, const TMemoLook& Look = {});
QCheckBox* NewCheckBox(const char* Name, const QString& Caption, bool Checked, QWidget* Parent);
QAction* NewAction(const char* Name, const QString& Caption, bool Enabled, QObject* Parent);
QLabel* NewLabel(const char* Name, const QString& Text, QWidget* Parent);
// A push button that shows an action's caption and state and triggers it; unlike a tool button
// it keeps the caption's "&" mnemonic.
QPushButton* NewActionButton(const char* Name, QAction* Action, QWidget* Parent);

// The frame a window manager puts around a top-level window: the real one once the window is
// decorated, before that one with room for a title bar, so that what is placed ahead of time
// keeps its title on screen.
QMargins WindowFrame(const QWidget* Window);
// The available part of the screen the window is on (or will open on).
QRect AvailableScreen(const QWidget* Window);
// Moves the window, frame and all, onto the available screen, smaller where it does not fit:
// its title bar can be reached.
void KeepOnScreen(QWidget* Window);

} // namespace cladogen

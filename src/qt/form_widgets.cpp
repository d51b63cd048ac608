/*
 * Builds named widgets and actions for forms and fits top-level windows to the screen, keeping no
 * state between calls. Each new object belongs to the parent passed in, which deletes it; with a
 * null parent the caller must. KeepOnScreen combines the other two window functions:
 * AvailableScreen gives the area, WindowFrame the margins around the contents, and the window is
 * shrunk before it is shifted.
 */
#include "qt/form_widgets.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

namespace cladogen {

QPlainTextEdit* NewMemo(const char* Name, QWidget* Parent, const TMemoLook& Look)
{
    auto* memo = new QPlainTextEdit(Parent);
    memo->setObjectName(Name);
    memo->setReadOnly(true);
    if (Look.NoWrap)
        memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    if (Look.VerticalScrollBar)
        memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    if (Look.HorizontalScrollBar)
        memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    if (Look.Font)
        memo->setFont(*Look.Font);
    return memo;
}

QCheckBox* NewCheckBox(const char* Name, const QString& Caption, bool Checked, QWidget* Parent)
{
    auto* box = new QCheckBox(Caption, Parent);
    box->setObjectName(Name);
    box->setChecked(Checked);
    return box;
}

QAction* NewAction(const char* Name, const QString& Caption, bool Enabled, QObject* Parent)
{
    auto* action = new QAction(Caption, Parent);
    action->setObjectName(Name);
    action->setEnabled(Enabled);
    return action;
}

QLabel* NewLabel(const char* Name, const QString& Text, QWidget* Parent)
{
    auto* label = new QLabel(Text, Parent);
    label->setObjectName(Name);
    return label;
}

QPushButton* NewActionButton(const char* Name, QAction* Action, QWidget* Parent)
{
    auto* button = new QPushButton(Action->text(), Parent);
    button->setObjectName(Name);
    button->setEnabled(Action->isEnabled());
    // The button is the connection's context, so the lambda is dropped when the button dies and
    // never touches a deleted one.
    QObject::connect(Action, &QAction::changed, button, [button, Action] {
        button->setText(Action->text());
        button->setEnabled(Action->isEnabled());
    });
    QObject::connect(button, &QPushButton::clicked, Action, &QAction::trigger);
    return button;
}

QMargins WindowFrame(const QWidget* Window)
{
    const QRect frame = Window->frameGeometry();
    const QRect inner = Window->geometry();
    // Equal rectangles mean no decoration is known yet, so the assumed margins below apply.
    if (frame != inner)
        return QMargins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                        frame.bottom() - inner.bottom());
    return QMargins(4, 32, 4, 4);
}

QRect AvailableScreen(const QWidget* Window)
{
    const QScreen* screen = Window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 700);
}

void KeepOnScreen(QWidget* Window)
{
    const QRect screen = AvailableScreen(Window);
    const QMargins margins = WindowFrame(Window);
    // A window from a larger screen first gives up what this one cannot show.
    const QSize fitting = Window->size().boundedTo(screen.size().shrunkBy(margins)).expandedTo(Window->minimumSize());
    if (fitting != Window->size())
        Window->resize(fitting);
    // Read again after the resize, so the shift is worked out from the new size.
    const QRect frame = Window->geometry().marginsAdded(margins);
    // QRect's right() is left + width - 1, hence the + 1. On a screen from 0 to 1023, a frame 300
    // wide at 900 moves to 724. The outer max wins when the frame is still too large, as the
    // minimum size can make it, keeping the left and top edges visible.
    const int x = std::max(screen.left(), std::min(frame.left(), screen.right() + 1 - frame.width()));
    const int y = std::max(screen.top(), std::min(frame.top(), screen.bottom() + 1 - frame.height()));
    // Shifting pos() by the difference works with real and assumed margins alike.
    if (x != frame.left() || y != frame.top())
        Window->move(Window->pos() + QPoint(x - frame.left(), y - frame.top()));
}

} // namespace cladogen

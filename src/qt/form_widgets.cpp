/*
 * Builds the forms' standard widgets, each with an object name to be found by and a parent that
 * owns it.
 */
#include "qt/form_widgets.h"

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
    // Without a font of its own the memo keeps the one it takes from its parent or the
    // application.
    if (Look.Font)
        memo->setFont(*Look.Font);
    return memo;
}

QCheckBox* NewCheckBox(const char* Name, const QString& Caption, bool Checked, QWidget* Parent)
{
    auto* box = new QCheckBox(Caption, Parent);
    box->setObjectName(Name);
    // The state is set before the caller can connect anything, so no slot runs for the initial
    // value.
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
    // QAction::changed tells only of later changes, so the present state is copied here first.
    button->setEnabled(Action->isEnabled());
    // The button is the connection's context object: Qt drops the connection when the button goes,
    // so the lambda cannot touch a deleted one.
    QObject::connect(Action, &QAction::changed, button, [button, Action] {
        button->setText(Action->text());
        button->setEnabled(Action->isEnabled());
    });
    QObject::connect(button, &QPushButton::clicked, Action, &QAction::trigger);
    return button;
}

} // namespace cladogen

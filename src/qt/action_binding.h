// Commands whose state the logic keeps: a TAction mirrored one way, from the logic onto its
// QAction and button, whoever changed it (a click, a run ending, a start from the monitor).
#pragma once

#include "app/action.h"

#include <QAbstractButton>
#include <QAction>
#include <functional>

namespace cladogen {

// Mirrors Logic's enabled (and, for a checkable Action, checked) state on Action and Button
// (which may be nullptr) now and on every change, and runs Execute through Guarded when the
// action is triggered or the button clicked. A checkable QAction has toggled itself already when
// it is triggered: the logic decides and the widgets follow. Logic must outlive Context.
void BindAction(QObject* Context, TAction& Logic, QAction* Action, QAbstractButton* Button,
                std::function<void()> Execute);

} // namespace cladogen

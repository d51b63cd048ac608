/*
 * Routes a button's click into its QAction, lets the action run Execute, and then sets both
 * widgets from the logic again, so that neither keeps a state of its own.
 */
#include "qt/action_binding.h"

#include "qt/guard.h"

namespace cladogen {

void BindAction(QObject* Context, TAction& Logic, QAction* Action, QAbstractButton* Button,
                std::function<void()> Execute)
{
    auto mirror = [Action, Button](const TAction& logic) {
        Action->setEnabled(logic.Enabled());
        if (Button)
            Button->setEnabled(logic.Enabled());
        if (Action->isCheckable()) {
            Action->setChecked(logic.Checked());
            if (Button)
                Button->setChecked(logic.Checked());
        }
    };
    Logic.OnChange = mirror;
    mirror(Logic);
    QObject::connect(Action, &QAction::triggered, Context, [&Logic, mirror, Execute = std::move(Execute)] {
        Guarded(Execute);
        mirror(Logic);
    });
    if (Button)
        QObject::connect(Button, &QAbstractButton::clicked, Action, [Action, &Logic, mirror] {
            // A checkable button has toggled itself by now, so it goes back to the logic's state
            // before the action runs.
            mirror(Logic);
            Action->trigger();
        });
}

} // namespace cladogen

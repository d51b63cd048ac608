// Trailwise's main form: widgets bound to the ant's logic.
#pragma once

#include "ant/trailwise.h"
#include "app/demo_scaffold.h"
#include "qt/qt_canvas.h"
#include "qt/qt_lines.h"

#include <QAction>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <memory>

namespace cladogen {

class TfrmTrailwise : public QMainWindow {
public:
    TfrmTrailwise();

    QLabel* imgAntPath;
    QPlainTextEdit* Memo1;
    QPushButton* Button1;
    QPushButton* Button2;
    QTableWidget* ValueListEditor;
    QAction* FileExit1;
    QAction* Action_ViewFitnessProgress;
    QAction* Action_Start;
    QAction* Action_Stop;

    TTrailwise& Logic() { return Population.Logic(); }

private:
    void ValueListEditorChanged(QTableWidgetItem* Item);

    QImage antPathImage_;
    std::unique_ptr<TQtCanvas> antPathCanvas_;
    std::unique_ptr<TQtLines> memo1Lines_;

public:
    // Last, so that it goes first: a run stops while the logic and the widgets still exist.
    TDemoScaffold<TTrailwise> Population{this};
};

} // namespace cladogen

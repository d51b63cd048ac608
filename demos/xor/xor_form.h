// Paritex's main form: widgets bound to the XOR demo's logic.
#pragma once

#include "app/demo_scaffold.h"
#include "qt/qt_lines.h"
#include "xor/xor_demo.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <memory>

namespace cladogen {

class TfrmXOR : public QMainWindow {
public:
    TfrmXOR();

    QPlainTextEdit* Memo1;
    QPlainTextEdit* Memo2;
    QCheckBox* CheckBox_SpeciesDetails;
    QPushButton* Button_LoadIndividual;
    QPushButton* Button_ShowCode;
    QLineEdit* Edit_Tests;
    QLineEdit* Edit_InitialWeightRange;
    QAction* GO1;
    QAction* BigGO1;
    QAction* Action_ViewFitnessProgress;

    TXorDemo& Demo() { return NEATPopulation.Logic(); }

private:
    // The buttons' commands; they have no menu item.
    QAction* Action_LoadIndividual;
    QAction* Action_ShowCode;
    std::unique_ptr<TQtLines> memo1Lines_;
    std::unique_ptr<TQtLines> memo2Lines_;

public:
    // Last, so that it goes first: a run stops while the logic and the widgets still exist.
    TDemoScaffold<TXorDemo> NEATPopulation{this};
};

} // namespace cladogen

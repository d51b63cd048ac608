// Teeterix's main form: widgets bound to the pole balancer's logic. Evolution starts and stops in
// the monitor window; this form shows the champions and animates them on the cart.
#pragma once

#include "app/demo_scaffold.h"
#include "pole/label.h"
#include "pole/pole_balancer.h"
#include "qt/qt_canvas.h"
#include "qt/qt_lines.h"

#include <QAction>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <memory>
#include <string>
#include <vector>

namespace cladogen {

// A label's caption shown by a QLabel.
class TQtLabel : public TLabel {
public:
    explicit TQtLabel(QLabel* label) : label_(label) {}
    std::string Caption() const override;
    void SetCaption(const std::string& caption) override;

private:
    QPointer<QLabel> label_;
};

class TfrmPoleBalancer : public QMainWindow {
public:
    // Arguments: the program's arguments after its name ("nodraw" checks "&No draw").
    explicit TfrmPoleBalancer(const std::vector<std::string>& Arguments = {});

    QLabel* Image1;
    QLabel* LabelTime;
    QLabel* Label_Generation;
    QLabel* Label_Fitness;
    QLabel* Label_Description;
    QTabWidget* PageControl1;
    QPlainTextEdit* Memo_Individual;
    QPlainTextEdit* Memo_Info;
    QCheckBox* CheckBox5;
    QCheckBox* CheckBox1;
    QPushButton* Button1;
    QCheckBox* CheckBox_AllowGaussian;
    QAction* Action_OnlyDrawWinners;
    QAction* Action_NoDraw;
    QAction* Action_SkipAnimation;
    QAction* Action_FitnessLine;
    QAction* Exit1;
    QAction* About1;

    TPoleBalancer& Balancer() { return NEATPopulation.Logic(); }

private:
    void CheckBox_AllowGaussianClick(bool Checked);

    QImage image_;
    std::unique_ptr<TQtCanvas> canvas_;
    std::unique_ptr<TQtLabel> labelTime_, labelGeneration_, labelFitness_, labelDescription_;
    std::unique_ptr<TQtLines> memoIndividualLines_, memoInfoLines_;

public:
    // Last, so that it goes first: a run stops while the logic and the widgets still exist.
    TDemoScaffold<TPoleBalancer> NEATPopulation{this};
};

} // namespace cladogen

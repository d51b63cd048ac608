// Wayfarer's main form: widgets bound to the navigator's logic.
#pragma once

#include "app/demo_scaffold.h"
#include "navigator/navigator.h"
#include "qt/qt_canvas.h"
#include "qt/qt_lines.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <array>
#include <memory>

namespace cladogen {

// Shows a picture that the logic paints; a refresh only schedules a repaint, so a drawn run
// costs one paint per event pass rather than one per simulated step.
class TImageView : public QWidget {
public:
    TImageView(int width, int height, QWidget* parent);

    QImage Picture;
    // Paints Picture; the view ends it before showing the picture, even after a frame cut short.
    TQtCanvas Canvas;

    // The canvas spans the pixels left .. right, top .. bottom, and the view shows all of them,
    // scaled to its size with their proportions kept. By default the view's own rectangle.
    void SetExtent(int left, int top, int right, int bottom);

protected:
    void paintEvent(QPaintEvent* event) override;
    // The picture is made anew in the view's size, so that a larger window draws a sharper maze;
    // until the next frame it shows the last one scaled.
    void resizeEvent(QResizeEvent* event) override;

private:
    void FitPicture();

    QRect extent_;
};

class TfrmMainForm : public QMainWindow {
public:
    TfrmMainForm();
    // Stops a run first, while the logic and the widgets still exist.
    ~TfrmMainForm() override;

    QWidget* Panel1;
    TImageView* Image1;
    QPlainTextEdit* Memo2;
    QPlainTextEdit* Memo1;
    QStatusBar* StatusBar1;
    std::array<QLabel*, 2> StatusBar1Panels{};
    QCheckBox* ContinuousDraw;
    QCheckBox* CheckBox_NoDraw;
    QCheckBox* CheckBox_FastDraw;
    QGroupBox* RadioGroup_Steering;
    QButtonGroup* RadioGroup_SteeringItems;
    QCheckBox* CheckBox_AllowGaussian;
    QObject* ActionManager1;
    QAction* Action_Start;
    QAction* Action_Stop;
    QPushButton* Button1;
    QPushButton* Button2;
    // Shows the monitor window again once it was closed.
    QAction* Action_ViewFitnessProgress;
    QPushButton* Button_ViewFitnessProgress;

    TNavigator& Navigator() { return navigator_.Logic(); }

private:
    std::unique_ptr<TQtLines> memo1Lines_;
    std::unique_ptr<TQtLines> memo2Lines_;
    // The population and the navigator. The destructor has stopped a run through FormDestroy
    // before this goes, so the population needs no owner to stop it again.
    TDemoScaffold<TNavigator> navigator_;
};

} // namespace cladogen

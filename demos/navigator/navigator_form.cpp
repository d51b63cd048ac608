/*
 * Builds the window for the navigator's logic and shows the picture that logic paints. The
 * constructor creates the widgets, wraps the memos as line sinks, hands them with the image's
 * canvas to the navigator, and only then copies the initial states and connects the signals. From
 * there control runs both ways: user changes go into the navigator's fields and handlers, and its
 * shown states and actions are mirrored back onto widgets. The image view keeps an off-screen
 * picture that is rebuilt when its size changes and copied to the screen in paint events.
 */
#include "navigator/navigator_form.h"

#include "evolution/fitness_monitor_base.h"
#include "navigator/obstacle_world.h"
#include "navigator/worlds.h"
#include "qt/action_binding.h"
#include "qt/form_widgets.h"
#include "qt/guard.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace cladogen {

// Canvas is built on Picture, so Picture has to be declared, and thus constructed, before it. The
// callback only calls update(), which lets Qt merge many refreshes into one paint.
TImageView::TImageView(int width, int height, QWidget* parent)
    : QWidget(parent), Picture(width, height, QImage::Format_RGB32), Canvas(Picture, [this] { update(); })
{
    // A new QImage holds uninitialised pixels, so it is filled before anything can show it.
    Picture.fill(Qt::white);
    // At least the picture's design size; it grows with the window, keeping its proportions.
    setMinimumSize(width, height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// Right and bottom are exclusive here, while QRect's corner points are inclusive, hence the - 1: 0
// to 185 becomes corners 0 and 184, a width of 185. The max keeps the extent at least one pixel
// wide and high when the bounds are equal or reversed.
void TImageView::SetExtent(int left, int top, int right, int bottom)
{
    extent_ = QRect(QPoint(left, top), QPoint(std::max(left + 1, right) - 1, std::max(top + 1, bottom) - 1));
    FitPicture();
}

// Rebuilds Picture at the largest size with the extent's proportions that fits the view, then sets
// the canvas so that the extent covers it. A 185 by 273 extent in a 370 by 600 view gives 370 by
// 546, since the width limits the scale to 2.
void TImageView::FitPicture()
{
    // Until SetExtent is called the extent is empty, and the picture keeps its design size.
    if (extent_.isEmpty())
        return;
    // Painting on Picture has to end before the image is replaced below.
    Canvas.End();
    // Both expandedTo calls keep the sizes at 1 by 1 or more, so a collapsed view cannot produce a
    // null image.
    const QSize fitted =
        extent_.size().scaled(size().expandedTo(QSize(1, 1)), Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    if (fitted == Picture.size())
        return;
    QImage picture(fitted, QImage::Format_RGB32);
    picture.fill(Qt::white);
    {
        // The inner block ends this painter before its image is moved from.
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(picture.rect(), Picture);
    }
    // The contents are replaced but Picture stays the same object, the one Canvas was built on.
    Picture = std::move(picture);
    const double scale = static_cast<double>(fitted.width()) / extent_.width();
    Canvas.SetScale(scale);
    // Shifts the extent's top left corner to the picture's pixel (0, 0): a left edge of -5 at
    // scale 2 gives an origin of 10.
    Canvas.SetOrigin(static_cast<int>(std::lround(-extent_.left() * scale)),
                     static_cast<int>(std::lround(-extent_.top() * scale)));
    update();
}

void TImageView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FitPicture();
}

void TImageView::paintEvent(QPaintEvent*)
{
    Canvas.End();
    QPainter painter(this);
    // Covers the margins that remain beside or above the picture when the proportions differ.
    painter.fillRect(rect(), Qt::white);
    const QSize fitted = Picture.size().scaled(size(), Qt::KeepAspectRatio);
    // Centres the picture: 370 by 546 in a 370 by 600 view starts at (0, 27).
    const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    // A picture already at the fitted size is copied pixel for pixel, which avoids the blur and
    // cost of resampling.
    if (fitted == Picture.size()) {
        painter.drawImage(target.topLeft(), Picture);
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, Picture);
}

namespace {

// The pixels the worlds' walls cover, with the agent's body around a wall it touches: the maze
// fills the picture. A ray that leaves an open side is cut at the picture's edge.
QRect WorldsExtent()
{
    // Starts as a null rectangle, which a union ignores, so the first wall alone sets the initial
    // bounds.
    QRectF units;
    float scale = 1;
    for (const auto& world : WorldList()) {
        // One scale converts the union of all worlds, so the result holds for worlds that share
        // the same Scale.
        scale = world->Scale;
        const float reach = 2;
        for (const auto& border : world->Borders)
            units |= QRectF(QPointF(std::min(border->X1, border->X2), std::min(border->Y1, border->Y2)),
                            QPointF(std::max(border->X1, border->X2), std::max(border->Y1, border->Y2)))
                         .adjusted(-reach, -reach, reach, reach);
    }
    // Rounds outwards so that no part of a wall is lost: 22.5 becomes 22 on the left and 32.5
    // becomes 33 on the right. Without walls both corners are 0, and the inclusive rectangle is 1
    // by 1, which the constructor rejects as an extent.
    return QRect(QPoint(static_cast<int>(std::floor(units.left() * scale)), static_cast<int>(std::floor(units.top() * scale))),
                 QPoint(static_cast<int>(std::ceil(units.right() * scale)), static_cast<int>(std::ceil(units.bottom() * scale))));
}

} // namespace

TfrmMainForm::TfrmMainForm()
{
    setObjectName("frmMainForm");
    setWindowTitle("Wayfarer");
    resize(900, 560);

    auto* central = new QWidget(this);
    auto* columns = new QHBoxLayout(central);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(4);

    // Qt paints every widget double-buffered, so Panel1 needs nothing for that.
    Panel1 = new QWidget(central);
    Panel1->setObjectName("Panel1");
    Panel1->setMinimumWidth(185);
    auto* panelLayout = new QVBoxLayout(Panel1);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(0);
    Image1 = new TImageView(185, 273, Panel1);
    Image1->setObjectName("Image1");
    Image1->setCursor(Qt::CrossCursor);
    Memo2 = NewMemo("Memo2", Panel1);
    Memo2->setMinimumHeight(137);
    Memo2->setMaximumHeight(137);
    // The stretch gives the image the spare height, while Memo2 stays at 137 pixels.
    panelLayout->addWidget(Image1, 1);
    panelLayout->addWidget(Memo2);
    // The stretches 2 and 3 share out the width: about 360 of 900 pixels go to the maze's column.
    columns->addWidget(Panel1, 2);

    auto* right = new QWidget(central);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 4, 4, 0);
    auto* controls = new QHBoxLayout;
    auto* drawing = new QVBoxLayout;
    ContinuousDraw = NewCheckBox("ContinuousDraw", "ContinuousDraw", false, right);
    CheckBox_NoDraw = NewCheckBox("CheckBox_NoDraw", "No Draw", false, right);
    CheckBox_FastDraw = NewCheckBox("CheckBox_FastDraw", "Fast draw", true, right);
    drawing->addWidget(ContinuousDraw);
    drawing->addWidget(CheckBox_NoDraw);
    drawing->addWidget(CheckBox_FastDraw);
    controls->addLayout(drawing);

    RadioGroup_Steering = new QGroupBox("Steering", right);
    RadioGroup_Steering->setObjectName("RadioGroup_Steering");
    auto* steeringLayout = new QGridLayout(RadioGroup_Steering);
    RadioGroup_SteeringItems = new QButtonGroup(RadioGroup_Steering);
    const char* const steeringItems[] = {"Single Node Steering", "Double Node Steering"};
    for (int item = 0; item < 2; ++item) {
        auto* button = new QRadioButton(steeringItems[item], RadioGroup_Steering);
        // The button's id is its item index, the value later passed to RadioGroup_SteeringClick.
        RadioGroup_SteeringItems->addButton(button, item);
        steeringLayout->addWidget(button, 0, item);
    }
    // Checked before idToggled is connected, so this default does not call the steering handler.
    RadioGroup_SteeringItems->button(1)->setChecked(true);
    controls->addWidget(RadioGroup_Steering);

    auto* commands = new QVBoxLayout;
    CheckBox_AllowGaussian = NewCheckBox("CheckBox_AllowGaussian", "Allow Gaussian", false, right);
    ActionManager1 = new QObject(this);
    ActionManager1->setObjectName("ActionManager1");
    Action_Start = NewAction("Action_Start", "&Start", true, ActionManager1);
    Action_Stop = NewAction("Action_Stop", "S&top", false, ActionManager1);
    auto* buttons = new QHBoxLayout;
    Button1 = NewActionButton("Button1", Action_Start, right);
    Button2 = NewActionButton("Button2", Action_Stop, right);
    Action_ViewFitnessProgress = NewAction("Action_ViewFitnessProgress", "Fitness monitor", true, ActionManager1);
    Button_ViewFitnessProgress = NewActionButton("Button_ViewFitnessProgress", Action_ViewFitnessProgress, right);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    buttons->addWidget(Button_ViewFitnessProgress);
    commands->addWidget(CheckBox_AllowGaussian);
    commands->addStretch();
    controls->addLayout(commands);
    controls->addStretch();
    rightLayout->addLayout(controls);
    // The commands in a row of their own, so that the maze's column can take a share of the width.
    buttons->addStretch();
    rightLayout->addLayout(buttons);

    Memo1 = NewMemo("Memo1", right);
    QFont font;
    font.setFamilies({QStringLiteral("Courier New"), QStringLiteral("DejaVu Sans Mono")});
    font.setStyleHint(QFont::Monospace);
    Memo1->setFont(font);
    // Long listing lines stay whole and are reached with the scroll bar.
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    rightLayout->addWidget(Memo1, 1);
    columns->addWidget(right, 3);
    setCentralWidget(central);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName("StatusBar1");
    const int panelWidths[] = {75, 50};
    // Says what the number in the first panel counts.
    auto* caption = new QLabel("Generation", StatusBar1);
    caption->setObjectName("Label_StatusGeneration");
    StatusBar1->addWidget(caption);
    for (int panel = 0; panel < 2; ++panel) {
        StatusBar1Panels[panel] = new QLabel(StatusBar1);
        StatusBar1Panels[panel]->setFixedWidth(panelWidths[panel]);
        StatusBar1->addWidget(StatusBar1Panels[panel]);
    }
    setStatusBar(StatusBar1);

    // The navigator keeps references to these two, so they must exist before Create. They are also
    // declared ahead of navigator_, which makes them outlive it on destruction.
    memo1Lines_ = std::make_unique<TQtLines>(Memo1);
    memo2Lines_ = std::make_unique<TQtLines>(Memo2);
    navigator_.Create(Image1->Canvas, *memo1Lines_, *memo2Lines_);
    // Sensor rays reach past the walls: the picture takes them in with the worlds, whole.
    if (const QRect extent = WorldsExtent(); extent.width() > 1 && extent.height() > 1)
        Image1->SetExtent(extent.left(), extent.top(), extent.right(), extent.bottom());
    // The signals connected below report changes only, so the boxes' initial states are copied by
    // hand.
    Navigator().ContinuousDraw = ContinuousDraw->isChecked();
    Navigator().CheckBox_NoDraw = CheckBox_NoDraw->isChecked();
    Navigator().CheckBox_FastDraw = CheckBox_FastDraw->isChecked();
    Mirror(Navigator().RadioGroup_SteeringEnabled, [this](bool enabled) { RadioGroup_Steering->setEnabled(enabled); });
    Mirror(Navigator().StatusBar1Panel0,
           [this](const std::string& text) { StatusBar1Panels[0]->setText(QString::fromStdString(text)); });

    connect(ContinuousDraw, &QCheckBox::toggled, this, [this](bool on) { Navigator().ContinuousDraw = on; });
    connect(CheckBox_NoDraw, &QCheckBox::toggled, this, [this](bool on) { Navigator().CheckBox_NoDraw = on; });
    connect(CheckBox_FastDraw, &QCheckBox::toggled, this, [this](bool on) { Navigator().CheckBox_FastDraw = on; });
    // This handler does more than set a flag, so it runs under Guarded, unlike the three drawing
    // boxes above.
    connect(CheckBox_AllowGaussian, &QCheckBox::toggled, this,
            [this](bool on) { Guarded([this, on] { Navigator().CheckBox_AllowGaussianClick(on); }); });
    // Changing the choice toggles two buttons, one off and one on. Only the one switched on is
    // passed on, so the handler runs once per change.
    connect(RadioGroup_SteeringItems, &QButtonGroup::idToggled, this, [this](int item, bool checked) {
        if (checked)
            Guarded([this, item] { Navigator().RadioGroup_SteeringClick(item); });
    });
    // Button1 and Button2 follow their actions.
    BindAction(this, Navigator().Action_Start, Action_Start, nullptr, [this] { Navigator().Action_StartExecute(); });
    BindAction(this, Navigator().Action_Stop, Action_Stop, nullptr, [this] { Navigator().Action_StopExecute(); });
    connect(Action_ViewFitnessProgress, &QAction::triggered, this, GuardedSlot([this] {
                TNEATPopulation& population = Navigator().NEATPopulation;
                population.CreateFitnessMonitor();
                // The pointer is tested because there may still be no monitor after the call.
                if (population.FitnessMonitor)
                    population.FitnessMonitor->Show();
            }));

    // The form shows itself first; its start-up then opens the monitor beside it.
    show();
    // Runs last, because start-up draws on the canvas and changes states that the mirrors and
    // bindings above must already follow.
    Guarded([this] { Navigator().FormCreate(); });
}

TfrmMainForm::~TfrmMainForm()
{
    // An exception leaving a destructor would end the program, so this call is guarded too.
    Guarded([this] { Navigator().FormDestroy(); });
}

} // namespace cladogen

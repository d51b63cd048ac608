/*
 * Builds the pole balancer's window in one constructor and passes user actions on to the logic
 * object. The order of its stages matters: widgets first, then adapters around them, then the
 * logic created on a view of those adapters, then the bindings that need both sides, and last the
 * showing of the window and the logic's start-up. After that, data flows from the logic through
 * the adapters into the widgets, and clicks flow back through Balancer(). Errors raised by the
 * guarded handlers are dealt with at the form, not in the logic.
 */
#include "pole/pole_form.h"

#include "evolution/fitness_monitor_base.h"
#include "qt/action_binding.h"
#include "qt/form_widgets.h"
#include "qt/guard.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLayout>
#include <QMenuBar>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

namespace cladogen {

namespace {

constexpr int kClientWidth = 632;
constexpr int kClientHeight = 662;
constexpr int kImageWidth = 600;
constexpr int kImageHeight = 169;

// Fixed-width lines, as the listings and the test log are laid out.
QPlainTextEdit* Memo(const char* name, QWidget* parent)
{
    // The style hint and fixed pitch guide Qt to another typewriter face where Courier New is not
    // installed, so columns still line up.
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    return NewMemo(name, parent,
                   {.NoWrap = true, .VerticalScrollBar = true, .HorizontalScrollBar = true, .Font = font});
}

// A label whose text the logic rewrites, bold to set it off from its plain heading. font() hands
// out a copy, so the change takes effect only through setFont.
QLabel* Value(const char* name, const char* text, QWidget* parent)
{
    QLabel* label = NewLabel(name, text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// The manager becomes the QObject parent and so deletes the action. An ampersand in the text marks
// the shortcut letter in menus and buttons alike.
QAction* DrawAction(const char* name, const std::string& text, QObject* manager)
{
    auto* action = new QAction(QString::fromStdString(text), manager);
    action->setObjectName(name);
    action->setProperty("Category", QStringLiteral("Draw"));
    return action;
}

} // namespace

// label_ is a QPointer, which turns null by itself when Qt deletes the label; the caption then
// reads as empty instead of reaching a dead widget.
std::string TQtLabel::Caption() const
{
    return label_ ? label_->text().toStdString() : std::string();
}

// A late update, after the label is gone, is dropped silently.
void TQtLabel::SetCaption(const std::string& caption)
{
    if (label_)
        label_->setText(QString::fromStdString(caption));
}

// Child widgets are raw pointers because their Qt parents own them; the image, the adapters and
// the logic belong to the form itself.
TfrmPoleBalancer::TfrmPoleBalancer(const std::vector<std::string>& Arguments)
    : image_(kImageWidth, kImageHeight, QImage::Format_RGB32)
{
    setObjectName("frmPoleBalancer");
    setWindowTitle("Pole balancer");
    // A fixed single border: title, system menu, minimise and close, no maximise, no resizing.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    auto* central = new QWidget(this);
    central->setObjectName("ClientArea");
    central->setFixedSize(kClientWidth, kClientHeight);
    auto* layout = new QVBoxLayout(central);

    // Widgets paint double-buffered already, so the animation does not flicker.
    auto* panel = new QFrame(central);
    panel->setObjectName("Panel1");
    panel->setFrameShape(QFrame::StyledPanel);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(4, 4, 4, 4);
    Image1 = new QLabel(panel);
    Image1->setObjectName("Image1");
    Image1->setFixedSize(kImageWidth, kImageHeight);
    // A QImage created from a size has undefined pixels, so it must be filled before it is first
    // shown.
    image_.fill(Qt::white);
    Image1->setPixmap(QPixmap::fromImage(image_));
    panelLayout->addWidget(Image1, 0, Qt::AlignCenter);
    layout->addWidget(panel, 0, Qt::AlignHCenter);

    auto* labels = new QGridLayout();
    labels->addWidget(NewLabel("Label1", "Time :", central), 0, 0);
    LabelTime = Value("LabelTime", "(none)", central);
    labels->addWidget(LabelTime, 0, 1);
    labels->addWidget(NewLabel("Label2", "Generation : ", central), 0, 2);
    Label_Generation = Value("Label_Generation", "0", central);
    Label_Generation->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label_Generation->setMinimumWidth(60);
    labels->addWidget(Label_Generation, 0, 3);
    labels->addWidget(NewLabel("Label3", "Fitness :", central), 1, 0);
    Label_Fitness = Value("Label_Fitness", "(none)", central);
    labels->addWidget(Label_Fitness, 1, 1, 1, 3);
    labels->addWidget(NewLabel("Label4", "Description :", central), 2, 0);
    Label_Description = Value("Label_Description", "(none)", central);
    // Spans columns 1 to 4, and column 4 takes the spare width, so a long description has room
    // while the short values stay packed to the left.
    labels->addWidget(Label_Description, 2, 1, 1, 4);
    labels->setColumnStretch(4, 1);
    layout->addLayout(labels);

    // A plain QObject that only owns the four Draw actions; as a child of the window it goes with
    // it.
    auto* actionManager = new QObject(this);
    actionManager->setObjectName("ActionManager1");
    Action_OnlyDrawWinners = DrawAction("Action_OnlyDrawWinners", "Only draw winners", actionManager);
    Action_NoDraw = DrawAction("Action_NoDraw", "&No draw", actionManager);
    Action_SkipAnimation = DrawAction("Action_SkipAnimation", "S&kip animation", actionManager);
    Action_FitnessLine = DrawAction("Action_FitnessLine", "Fitness monitor", actionManager);
    // A QAction ignores setChecked until it is checkable, so this has to precede the binding to
    // the logic's check states.
    Action_OnlyDrawWinners->setCheckable(true);
    Action_NoDraw->setCheckable(true);

    auto* commands = new QHBoxLayout();
    CheckBox5 = new QCheckBox(Action_OnlyDrawWinners->text(), central);
    CheckBox5->setObjectName("CheckBox5");
    CheckBox1 = new QCheckBox(Action_NoDraw->text(), central);
    CheckBox1->setObjectName("CheckBox1");
    Button1 = new QPushButton(Action_SkipAnimation->text(), central);
    Button1->setObjectName("Button1");
    CheckBox_AllowGaussian = new QCheckBox("Allow Gaussian", central);
    CheckBox_AllowGaussian->setObjectName("CheckBox_AllowGaussian");
    for (QWidget* widget : std::initializer_list<QWidget*>{CheckBox5, CheckBox1, Button1, CheckBox_AllowGaussian})
        commands->addWidget(widget);
    commands->addStretch();
    layout->addLayout(commands);

    PageControl1 = new QTabWidget(central);
    PageControl1->setObjectName("PageControl1");
    auto* page1 = new QWidget(PageControl1);
    page1->setObjectName("TabSheet1");
    auto* page1Layout = new QVBoxLayout(page1);
    Memo_Individual = Memo("Memo_Individual", page1);
    page1Layout->addWidget(Memo_Individual);
    PageControl1->addTab(page1, "Best individual");
    auto* page2 = new QWidget(PageControl1);
    page2->setObjectName("TabSheet2");
    auto* page2Layout = new QVBoxLayout(page2);
    Memo_Info = Memo("Memo_Info", page2);
    page2Layout->addWidget(Memo_Info);
    PageControl1->addTab(page2, "Info");
    PageControl1->setCurrentIndex(0);
    // The pages have the only stretch factor in this column, so they absorb whatever height is
    // gained or lost when the client area is cut down below.
    layout->addWidget(PageControl1, 1);
    setCentralWidget(central);

    QMenuBar* menu = menuBar();
    menu->setObjectName("MainMenu1");
    QMenu* file = menu->addMenu("&File");
    file->setObjectName("File1");
    Exit1 = file->addAction("&Exit");
    Exit1->setObjectName("Exit1");
    QMenu* draw = menu->addMenu("&Draw");
    draw->setObjectName("Draw1");
    draw->addActions({Action_OnlyDrawWinners, Action_NoDraw, Action_SkipAnimation, Action_FitnessLine});
    QMenu* help = menu->addMenu("&Help");
    help->setObjectName("Help1");
    About1 = help->addAction("&About");
    About1->setObjectName("About1");
    // The client area below the menu is fixed; the window follows it. On a screen too low for
    // it the listing pages give up height, so that the whole window and its title bar fit.
    const int room = AvailableScreen(this).height() - WindowFrame(this).top() - WindowFrame(this).bottom() -
                     menu->sizeHint().height();
    // The height is clamped between 331 and 662: 900 free pixels give 662, 600 give 600, and 200
    // still give 331.
    central->setFixedHeight(std::max(kClientHeight / 2, std::min(kClientHeight, room)));
    // The local variable named layout hides the member function, hence this->. With SetFixedSize
    // the main window always takes its size hint and cannot be resized.
    this->layout()->setSizeConstraint(QLayout::SetFixedSize);

    // A pixmap is a copy of the image, so drawing into image_ changes nothing on screen until this
    // callback converts it again.
    canvas_ = std::make_unique<TQtCanvas>(image_, [this] { Image1->setPixmap(QPixmap::fromImage(image_)); });
    labelTime_ = std::make_unique<TQtLabel>(LabelTime);
    labelGeneration_ = std::make_unique<TQtLabel>(Label_Generation);
    labelFitness_ = std::make_unique<TQtLabel>(Label_Fitness);
    labelDescription_ = std::make_unique<TQtLabel>(Label_Description);
    memoIndividualLines_ = std::make_unique<TQtLines>(Memo_Individual);
    memoInfoLines_ = std::make_unique<TQtLines>(Memo_Info);
    // The view holds references to the adapters and a bare canvas pointer, so these must outlive
    // the logic. They do, since they are declared before NEATPopulation and are destroyed after
    // it.
    NEATPopulation.Create(TPoleBalancerView{*labelTime_, *labelGeneration_, *labelFitness_, *labelDescription_,
                                            *memoIndividualLines_, *memoInfoLines_, canvas_.get()});
    // Replaces the provisional title with the logic's own, which can be read only now that the
    // logic exists.
    setWindowTitle(QString::fromStdString(Balancer().Caption));

    // Menu entry and check box share one handler that changes the logic's action, which holds the
    // actual state.
    BindAction(this, Balancer().Action_OnlyDrawWinners, Action_OnlyDrawWinners, CheckBox5,
               [this] { Balancer().InvertChecked(Balancer().Action_OnlyDrawWinners); });
    BindAction(this, Balancer().Action_NoDraw, Action_NoDraw, CheckBox1,
               [this] { Balancer().InvertChecked(Balancer().Action_NoDraw); });
    BindAction(this, Balancer().Action_SkipAnimation, Action_SkipAnimation, Button1,
               [this] { Balancer().SkipAnimation(); });
    // clicked comes from the user only, not from setChecked, so putting the box back after an
    // error does not call the handler again.
    connect(CheckBox_AllowGaussian, &QCheckBox::clicked, this,
            [this](bool checked) { CheckBox_AllowGaussianClick(checked); });
    connect(Exit1, &QAction::triggered, this, [this] { close(); });
    // Runs start and stop in the monitor window: once closed, this brings it back.
    connect(Action_FitnessLine, &QAction::triggered, this, GuardedSlot([this] {
                // The pointer is tested after the call, so nothing is shown if there is still no
                // monitor.
                NEATPopulation->CreateFitnessMonitor();
                if (NEATPopulation->FitnessMonitor)
                    NEATPopulation->FitnessMonitor->Show();
            }));

    // Centred, frame and all, with the title bar on the screen.
    const QMargins frame = WindowFrame(this);
    // sizeHint() leaves out the window frame while move() places the frame's corner, so the frame
    // is added before halving.
    const QSize framed = sizeHint().grownBy(frame);
    move(AvailableScreen(this).center() - QPoint(framed.width() / 2, framed.height() / 2));
    KeepOnScreen(this);
    show();
    Guarded([this, &Arguments] { Balancer().FormCreate(Arguments); });
}

// The box has already flipped when this runs. If the logic refuses the change, the old state is
// restored with signals blocked, so that box and logic agree.
void TfrmPoleBalancer::CheckBox_AllowGaussianClick(bool Checked)
{
    if (!Guarded([this, Checked] { Balancer().SetAllowGaussian(Checked); })) {
        const QSignalBlocker blocker(CheckBox_AllowGaussian);
        CheckBox_AllowGaussian->setChecked(!Checked);
    }
}

} // namespace cladogen

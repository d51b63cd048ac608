/*
 * Builds the main window and ties its widgets to a TXorDemo. The constructor creates the widgets,
 * wraps the two memos as line lists and creates the logic on top of them. After that it connects
 * the edit boxes and binds the commands. Text and check box changes are copied into the logic's
 * fields, which a command reads when it runs, while its output comes back through the line lists.
 * FormCreate runs last, once the window is shown and everything is bound.
 */
#include "xor/xor_form.h"

#include "qt/action_binding.h"
#include "qt/form_widgets.h"
#include "qt/guard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QVBoxLayout>

namespace cladogen {

namespace {

QPlainTextEdit* Memo(const char* name, QWidget* parent)
{
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    // If the named font is not installed, the hint makes Qt look for another fixed-width one,
    // which keeps listings aligned.
    font.setStyleHint(QFont::Monospace);
    return NewMemo(name, parent, {.NoWrap = true, .VerticalScrollBar = true, .Font = font});
}

} // namespace

TfrmXOR::TfrmXOR()
{
    setObjectName("frmXOR");
    setWindowTitle("XOR");
    resize(900, 600);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    auto* panel = new QWidget(central);
    panel->setObjectName("Panel1");
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    CheckBox_SpeciesDetails = new QCheckBox("Species Details", panel);
    CheckBox_SpeciesDetails->setObjectName("CheckBox_SpeciesDetails");
    Button_LoadIndividual = new QPushButton("Load individual", panel);
    Button_LoadIndividual->setObjectName("Button_LoadIndividual");
    Button_ShowCode = new QPushButton("As Code", panel);
    Button_ShowCode->setObjectName("Button_ShowCode");
    auto* label1 = new QLabel("Tests", panel);
    label1->setObjectName("Label1");
    Edit_Tests = new QLineEdit("100", panel);
    Edit_Tests->setObjectName("Edit_Tests");
    Edit_Tests->setMaximumWidth(70);
    auto* label2 = new QLabel("Initial weight range", panel);
    label2->setObjectName("Label2");
    Edit_InitialWeightRange = new QLineEdit("1", panel);
    Edit_InitialWeightRange->setObjectName("Edit_InitialWeightRange");
    Edit_InitialWeightRange->setMaximumWidth(70);
    for (QWidget* widget : std::initializer_list<QWidget*>{CheckBox_SpeciesDetails, Button_LoadIndividual,
                                                           Button_ShowCode, label1, Edit_Tests, label2,
                                                           Edit_InitialWeightRange})
        row->addWidget(widget);
    // The stretch takes up the spare width, so the controls stay together at the left.
    row->addStretch();
    layout->addWidget(panel);
    auto* splitter = new QSplitter(central);
    Memo2 = Memo("Memo2", splitter);
    Memo1 = Memo("Memo1", splitter);
    // The order decides the sides: Memo2 with the detailed listing comes first, Memo1 second.
    splitter->addWidget(Memo2);
    splitter->addWidget(Memo1);
    // The stretch factor of 1 gives the memos the extra height when the window grows; the panel
    // has none.
    layout->addWidget(splitter, 1);
    setCentralWidget(central);

    GO1 = menuBar()->addAction("GO");
    GO1->setObjectName("GO1");
    BigGO1 = menuBar()->addAction("100 &Benchmark");
    BigGO1->setObjectName("BigGO1");
    // The monitor window can be closed; this brings it back.
    QMenu* view = menuBar()->addMenu("&View");
    view->setObjectName("View1");
    Action_ViewFitnessProgress = view->addAction("Show fitness progress");
    Action_ViewFitnessProgress->setObjectName("Action_ViewFitnessProgress");

    memo1Lines_ = std::make_unique<TQtLines>(Memo1);
    memo2Lines_ = std::make_unique<TQtLines>(Memo2);
    // The logic keeps references to both line lists, so they are created before it. Demo() is used
    // only from here on.
    NEATPopulation.Create(*memo1Lines_, *memo2Lines_);

    // These signals report changes, not starting values. The texts "100" and "1" and the unchecked
    // box therefore have to match the defaults of the fields in TXorDemo.
    connect(CheckBox_SpeciesDetails, &QCheckBox::toggled, this, [this](bool on) { Demo().SpeciesDetails = on; });
    connect(Edit_Tests, &QLineEdit::textChanged, this, [this](const QString& text) { Demo().Tests = text.toStdString(); });
    connect(Edit_InitialWeightRange, &QLineEdit::textChanged, this,
            [this](const QString& text) { Demo().InitialWeightRange = text.toStdString(); });
    connect(Action_ViewFitnessProgress, &QAction::triggered, this,
            GuardedSlot([this] { Demo().Action_ViewFitnessProgressExecute(); }));

    // Runs also start from the monitor window, so the commands follow the logic's state rather
    // than the clicks of this form.
    Action_LoadIndividual = NewAction("Action_LoadIndividual", Button_LoadIndividual->text(), true, this);
    // Starts disabled, like Action_ShowCode in the logic, because there is no genotype to list
    // yet.
    Action_ShowCode = NewAction("Action_ShowCode", Button_ShowCode->text(), false, this);
    // GO and the benchmark have a menu entry but no button, hence the nullptr.
    BindAction(this, Demo().Action_GO1, GO1, nullptr, [this] { Demo().GO1Click(); });
    BindAction(this, Demo().Action_BigGO1, BigGO1, nullptr, [this] { Demo().BigGO1Click(); });
    BindAction(this, Demo().Action_LoadIndividual, Action_LoadIndividual, Button_LoadIndividual,
               [this] { Demo().Button_LoadIndividualClick(); });
    BindAction(this, Demo().Action_ShowCode, Action_ShowCode, Button_ShowCode,
               [this] { Demo().Button_ShowCodeClick(); });

    // The form shows itself first; its start-up then opens the monitor beside it.
    show();
    Guarded([this] { Demo().FormCreate(); });
    // The caption is read after FormCreate, which sets it: "XOR" becomes "NEAT XOR, 2 bits".
    setWindowTitle(QString::fromStdString(Demo().Caption()));
}

} // namespace cladogen

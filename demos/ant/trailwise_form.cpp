/*
 * Builds the Trailwise window and connects its widgets to the logic. The constructor makes the
 * widgets first, then the canvas and line adapters over them, and only then creates the logic and
 * hands it those adapters. From there the logic's caption and enabled states flow out to the
 * widgets, while commands and typed settings flow back in. Start-up runs last, when all of these
 * connections exist.
 */
#include "ant/trailwise_form.h"

#include "qt/action_binding.h"
#include "qt/form_widgets.h"
#include "qt/guard.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenuBar>
#include <QPixmap>
#include <QVBoxLayout>

namespace cladogen {

namespace {

// The image and the label share this size, so the pixmap fills the label without being clipped.
constexpr int ImageWidth = 433;
constexpr int ImageHeight = 441;

} // namespace

TfrmTrailwise::TfrmTrailwise()
    : antPathImage_(ImageWidth, ImageHeight, QImage::Format_RGB32)
{
    setObjectName("frmTrailwise");
    resize(960, 490);

    auto* actions = new QObject(this);
    actions->setObjectName("ActionManager1");
    FileExit1 = NewAction("FileExit1", "E&xit", true, actions);
    FileExit1->setToolTip("Exit");
    FileExit1->setStatusTip("Quits the application");
    Action_ViewFitnessProgress = NewAction("Action_ViewFitnessProgress", "Show fitness progress", true, actions);
    Action_Start = NewAction("Action_Start", "&Start", true, actions);
    Action_Stop = NewAction("Action_Stop", "S&top", true, actions);

    auto* panel = new QWidget(this);
    panel->setObjectName("Panel2");
    auto* layout = new QHBoxLayout(panel);
    imgAntPath = new QLabel(panel);
    imgAntPath->setObjectName("imgAntPath");
    imgAntPath->setFixedSize(ImageWidth, ImageHeight);
    imgAntPath->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(imgAntPath, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    auto* buttons = new QHBoxLayout;
    // The buttons show their actions and follow their state.
    Button1 = NewActionButton("Button1", Action_Start, panel);
    Button2 = NewActionButton("Button2", Action_Stop, panel);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    buttons->addStretch();
    column->addLayout(buttons);
    ValueListEditor = new QTableWidget(0, 2, panel);
    ValueListEditor->setObjectName("ValueListEditor");
    ValueListEditor->setHorizontalHeaderLabels({"Key", "Value"});
    ValueListEditor->verticalHeader()->hide();
    ValueListEditor->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    ValueListEditor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ValueListEditor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(ValueListEditor);
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    Memo1 = NewMemo("Memo1", panel, {.NoWrap = true, .VerticalScrollBar = true, .Font = fixed});
    column->addWidget(Memo1, 1);
    layout->addLayout(column, 1);
    setCentralWidget(panel);

    menuBar()->setObjectName("MainMenu1");
    menuBar()->addMenu("&File")->addAction(FileExit1);
    menuBar()->addMenu("&View")->addAction(Action_ViewFitnessProgress);

    // A new QImage has undefined pixels, so it is filled before its first display.
    antPathImage_.fill(Qt::white);
    imgAntPath->setPixmap(QPixmap::fromImage(antPathImage_));
    // The label holds a pixmap made from the image, not the image itself. What is drawn on the
    // image stays unseen until this callback converts it again.
    antPathCanvas_ = std::make_unique<TQtCanvas>(
        antPathImage_, [this] { imgAntPath->setPixmap(QPixmap::fromImage(antPathImage_)); });
    memo1Lines_ = std::make_unique<TQtLines>(Memo1);
    // Logic() is used from here on, so the logic must be created before any handler can run. It
    // receives plain pointers to the canvas and the lines, which the form goes on owning.
    TTrailwise& logic = Population.Create();
    logic.AntPath = antPathCanvas_.get();
    logic.Memo1 = memo1Lines_.get();
    Mirror(logic.Caption, [this](const std::string& caption) { setWindowTitle(QString::fromStdString(caption)); });
    Mirror(logic.EditorEnabled, [this](bool enabled) { ValueListEditor->setEnabled(enabled); });

    // The table is filled before itemChanged is connected, so these insertions do not come back as
    // edits.
    ValueListEditor->setRowCount(static_cast<int>(logic.Settings.size()));
    for (int row = 0; row < ValueListEditor->rowCount(); ++row) {
        const TSettingRow& setting = logic.Settings[static_cast<size_t>(row)];
        auto* key = new QTableWidgetItem(QString::fromStdString(setting.Name));
        // Without the editable flag the name cannot be changed; the value item beside it keeps the
        // default flags and can.
        key->setFlags(Qt::ItemIsEnabled);
        ValueListEditor->setItem(row, 0, key);
        ValueListEditor->setItem(row, 1, new QTableWidgetItem(QString::fromStdString(setting.Value)));
    }
    // With both scroll bars off, a row that did not fit would be out of sight. A header of 25,
    // three rows of 30 and a frame of 1 give 25 + 90 + 2 = 117 pixels. The height of row 0 counts
    // for every row.
    ValueListEditor->setFixedHeight(ValueListEditor->horizontalHeader()->sizeHint().height() +
                                    ValueListEditor->rowCount() * ValueListEditor->rowHeight(0) +
                                    2 * ValueListEditor->frameWidth());

    // The rows go to the logic as they are typed: a start from the monitor window reads them too.
    connect(ValueListEditor, &QTableWidget::itemChanged, this,
            [this](QTableWidgetItem* item) { ValueListEditorChanged(item); });
    connect(FileExit1, &QAction::triggered, this, [this] { close(); });
    // Qt does not support exceptions passing through its event loop, so the call goes through the
    // guard.
    connect(Action_ViewFitnessProgress, &QAction::triggered, this,
            GuardedSlot([this] { Logic().Action_ViewFitnessProgressExecute(); }));
    BindAction(this, logic.Action_Start, Action_Start, nullptr, [this] { Logic().Action_StartExecute(); });
    BindAction(this, logic.Action_Stop, Action_Stop, nullptr, [this] { Logic().Action_StopExecute(); });

    // The form shows itself first; its start-up then opens the monitor beside it, not under it.
    show();
    // Loading the trail draws it at once, so this has to follow the assignment of AntPath.
    Guarded([this] { Logic().FormCreate(); });
}

// Stores the text unchecked, since a half-typed value is normal; ReadSettingRows judges it when a
// run starts. The table row is the index into Settings, so the table must keep the order in which
// it was filled.
void TfrmTrailwise::ValueListEditorChanged(QTableWidgetItem* Item)
{
    const auto row = static_cast<size_t>(Item->row());
    // Changes to the name column are ignored. A row of -1, which Qt gives for an item outside a
    // table, becomes a huge size_t and fails the range test.
    if (Item->column() == 1 && row < Logic().Settings.size())
        Logic().Settings[row].Value = Item->text().toStdString();
}

} // namespace cladogen

/*
 * Drives the ant's window through its real widgets: what it holds at start-up, a short run from
 * Start to Stop, refused editor values and a start without a trail. One host, made in main, passes
 * its messages to the test object's list, which init empties before a test function. The form
 * looks for santafe.txt in the current folder as it is constructed, so a test that wants another
 * trail, or none, changes the folder first and cleanup changes it back.
 */
#include "ant/trailwise_form.h"
#include "evolution/population.h"
#include "qt/fitness_monitor_window.h"
#include "qt/qt_host.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

using namespace cladogen;

class TrailwiseFormTest : public QObject {
    Q_OBJECT

public:
    explicit TrailwiseFormTest(TQtHost& host)
    {
        // The sink keeps this object's address, so the host must send no message once the object
        // is gone.
        host.SetMessageSink([this](const std::string& text) { messages.push_back(QString::fromStdString(text)); });
    }

private:
    // Starts a series from the form's Start button and stops it from the Stop button once the
    // commands show the run; returns whether they did while it went on. It waits for that state,
    // however slow the machine, and gives up only after a minute.
    static bool RunBriefly(TfrmTrailwise& form)
    {
        bool runningShown = false;
        QElapsedTimer waited;
        // The click on Start returns when the series is over, so a check placed after it would
        // come too late. The timer fires while the run lets Qt process events and looks at the
        // buttons from inside.
        QTimer poll;
        poll.setInterval(1);
        QObject::connect(&poll, &QTimer::timeout, &form, [&] {
            // The caption leaves its start-up text when a best individual is shown, so the run has
            // got through its first evaluation before Stop is clicked.
            runningShown = form.Population->Running && !form.Button1->isEnabled() && form.Button2->isEnabled() &&
                           !form.ValueListEditor->isEnabled() && form.Logic().Caption.Value() != "The Artificial ant";
            // Stop is clicked at the time limit too; otherwise the Start click would not return
            // and the function could not answer false.
            if (runningShown || waited.elapsed() > 60000) {
                poll.stop();
                form.Button2->click();
            }
        });
        waited.start();
        poll.start();
        form.Button1->click();
        poll.stop();
        return runningShown;
    }

    // A trail whose one food cell lies straight ahead of the start.
    void UseShortTrail(const QTemporaryDir& folder)
    {
        QFile file(folder.filePath("santafe.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("one food cell\n.#\n");
    }

    std::vector<QString> messages;
    QString startFolder;

private slots:
    void initTestCase()
    {
        // Needed before a form is built: the tests cast the population's monitor to this window
        // class.
        RegisterFitnessMonitorWindow();
        startFolder = QDir::currentPath();
    }
    void init() { messages.clear(); }
    // Qt Test calls this after a failed test as well, so a temporary folder does not stay current
    // for the next form.
    void cleanup() { QDir::setCurrent(startFolder); }

    void componentsUnderTheirNames()
    {
        TfrmTrailwise form;
        QCOMPARE(form.windowTitle(), QString("The Artificial ant"));
        // The description can be evaluated even when the check holds, so front() is reached only
        // when there is a message.
        QVERIFY2(messages.empty(), messages.empty() ? "" : qPrintable(messages.front()));
        for (const char* name : {"Panel2", "imgAntPath", "Memo1", "Button1", "Button2", "ValueListEditor"})
            QVERIFY2(form.findChild<QWidget*>(name), name);
        QVERIFY(form.findChild<QObject*>("ActionManager1"));
        QCOMPARE(form.menuBar()->objectName(), QString("MainMenu1"));
        QCOMPARE(form.imgAntPath->size(), QSize(433, 441));
        // The trail is drawn: the start cell's neighbour on row 1 holds food.
        const QImage picture = form.imgAntPath->pixmap().toImage();
        // Cells lie 13 pixels apart, so (13 * 2 + 6, 13 * 1 + 6) = (32, 19) is inside the cell at
        // column 2, row 1, clear of its outline.
        QCOMPARE(picture.pixelColor(13 * 2 + 6, 13 * 1 + 6), QColor(0, 128, 0));
        QCOMPARE(picture.pixelColor(6, 6), QColor(Qt::white));

        const QList<QAction*> menus = form.menuBar()->actions();
        QCOMPARE(menus.size(), 2);
        QCOMPARE(menus[0]->text(), QString("&File"));
        QCOMPARE(menus[0]->menu()->actions(), QList<QAction*>{form.FileExit1});
        QCOMPARE(menus[1]->text(), QString("&View"));
        QCOMPARE(menus[1]->menu()->actions(), QList<QAction*>{form.Action_ViewFitnessProgress});
        QCOMPARE(form.FileExit1->text(), QString("E&xit"));
        QCOMPARE(form.FileExit1->statusTip(), QString("Quits the application"));
        QCOMPARE(form.Action_ViewFitnessProgress->text(), QString("Show fitness progress"));
        QCOMPARE(form.Button1->text(), QString("&Start"));
        QCOMPARE(form.Button2->text(), QString("S&top"));
        QVERIFY(form.Button1->isEnabled() && form.Button2->isEnabled());

        QCOMPARE(form.ValueListEditor->rowCount(), 3);
        const QStringList rows = {"ActivationIterations=0", "PopulationSize=500", "MinSpeciesRelatedness=2.5"};
        // The row order counts: the tests reach a setting by its row, such as PopulationSize by
        // row 1.
        for (int row = 0; row < 3; ++row) {
            QCOMPARE(form.ValueListEditor->item(row, 0)->text() + "=" + form.ValueListEditor->item(row, 1)->text(),
                     rows[row]);
            QVERIFY(!(form.ValueListEditor->item(row, 0)->flags() & Qt::ItemIsEditable));
        }

        QCOMPARE(form.Population->TargetFitness, 89.0);
        auto* monitor = dynamic_cast<TfrmFitnessMonitor*>(form.Population->FitnessMonitor.get());
        QVERIFY(monitor);
        QVERIFY(monitor->isVisible());
        // Closing hides the monitor but leaves the object with the population, so the same pointer
        // is good for the check after the action.
        monitor->close();
        form.Action_ViewFitnessProgress->trigger();
        QVERIFY(monitor->isVisible());
    }

    void shortRunFillsMemo1AndTheMonitor()
    {
        QTemporaryDir folder;
        UseShortTrail(folder);
        QDir::setCurrent(folder.path());
        TfrmTrailwise form;
        QVERIFY(messages.empty());
        form.ValueListEditor->item(1, 1)->setText("40");
        QVERIFY(RunBriefly(form));
        QVERIFY(messages.empty());
        QVERIFY(!form.Population->Running);
        QCOMPARE(form.Population->PopulationSize, 40);
        QCOMPARE(form.Population->Genotypes.Count(), 40);
        QVERIFY(form.windowTitle().startsWith("The Artificial Ant "));
        QVERIFY(form.windowTitle().endsWith(", (Ate 1)"));
        // Every run is won at once, so the listing of a winner shows, once the form is.
        form.show();
        QTRY_VERIFY(form.Memo1->toPlainText().contains("C 0 : "));
        auto* monitor = dynamic_cast<TfrmFitnessMonitor*>(form.Population->FitnessMonitor.get());
        QVERIFY(monitor);
        const auto report = monitor->History().ToVector();
        QVERIFY(std::any_of(report.begin(), report.end(),
                            [](const std::string& line) { return line.rfind("Won\t0\t", 0) == 0; }));
        QVERIFY(form.Button1->isEnabled());
        QVERIFY(!form.Button2->isEnabled());
        QVERIFY(form.ValueListEditor->isEnabled());
    }

    void badEditorValueShowsItsMessageAndStartsNothing()
    {
        TfrmTrailwise form;
        const std::vector<std::tuple<int, QString, QString>> cases = {
            {1, "0", "PopulationSize must be a whole number from 1 to 100000, not \"0\"."},
            {1, "1e99", "PopulationSize must be a whole number from 1 to 100000, not \"1e99\"."},
            {2, "abc",
             "MinSpeciesRelatedness must be a number above 0 written with a point, such as 2.5, not \"abc\"."},
            {0, "", "ActivationIterations is empty; enter a whole number from -1 to 1000."},
        };
        for (const auto& [row, value, message] : cases) {
            messages.clear();
            const QString kept = form.ValueListEditor->item(row, 1)->text();
            form.ValueListEditor->item(row, 1)->setText(value);
            form.Button1->click();
            QCOMPARE(messages, std::vector<QString>{message});
            QVERIFY(!form.Population->Running);
            QVERIFY(form.Population->Genotypes.Empty());
            QCOMPARE(form.Population->PopulationSize, 500);
            // The editor's row says 0 and the population still holds 2, so the rows reach it at a
            // start that succeeds, not before.
            QCOMPARE(form.Population->ActivationIterations, 2);
            QVERIFY(form.Button1->isEnabled());
            QVERIFY(form.ValueListEditor->isEnabled());
            QCOMPARE(form.windowTitle(), QString("The Artificial ant"));
            // The good value goes back, so the next case has one bad row and its message can come
            // from that row alone.
            form.ValueListEditor->item(row, 1)->setText(kept);
        }
    }

    void missingTrailIsShownAndTheFormStaysUsable()
    {
        QTemporaryDir folder;
        QDir::setCurrent(folder.path());
        TfrmTrailwise form;
        const QString missing = "The trail file \"santafe.txt\" was not found.";
        QCOMPARE(messages, std::vector<QString>{missing});
        form.Action_ViewFitnessProgress->trigger();
        form.Button1->click();
        QCOMPARE(messages.back(), "The run cannot start without a trail. " + missing);
        QVERIFY(form.Button1->isEnabled());
        QVERIFY(form.Population->Genotypes.Empty());

        // Once the file is there, the next start finds it.
        UseShortTrail(folder);
        messages.clear();
        form.ValueListEditor->item(1, 1)->setText("20");
        QVERIFY(RunBriefly(form));
        QVERIFY(messages.empty());
        // The form had no target from a trail when it was built; the 1 comes from the file read at
        // this start.
        QCOMPARE(form.Population->TargetFitness, 1.0);
    }
};

int main(int argc, char** argv)
{
    // The order matters: widgets need the application object, and the test object sets its sink on
    // the host as it is constructed.
    QApplication app(argc, argv);
    TQtHost host;
    TrailwiseFormTest test(host);
    return QTest::qExec(&test, argc, argv);
}

#include "trailwise_form_test.moc"

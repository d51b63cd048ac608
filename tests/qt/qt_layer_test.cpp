#include "core/errors.h"
#include "core/format.h"
#include "qt/form_population.h"
#include "qt/guard.h"
#include "qt/qt_canvas.h"
#include "qt/qt_host.h"
#include "qt/qt_lines.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>

using namespace cladogen;

class QtLayerTest : public QObject {
    Q_OBJECT

private slots:
    void hostBecomesCurrentAndRunsPendingEvents()
    {
        TQtHost host;
        QCOMPARE(&Host(), static_cast<THost*>(&host));
        bool ran = false;
        QTimer::singleShot(0, [&] { ran = true; });
        host.ProcessMessages();
        QVERIFY(ran);
        QVERIFY(!host.Terminated());
    }

    void hostSkipsEventPassesInsideTheInterval()
    {
        TQtHost host;
        host.ProcessMessages();
        bool ran = false;
        QTimer::singleShot(0, [&] { ran = true; });
        host.ProcessMessages();  // right after a pass: only a clock check
        QVERIFY(!ran);
        QTest::qWait(2 * static_cast<int>(TQtHost::ProcessInterval.count()));
        host.ProcessMessages();
        QVERIFY(ran);
    }

    void hostSeesAQuitRequestWhileARunHoldsTheLoop()
    {
        TQtHost host;
        QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::Quit));
        QTest::qWait(2 * static_cast<int>(TQtHost::ProcessInterval.count()));
        host.ProcessMessages();
        QVERIFY(host.Terminated());
    }

    void guardDropsTheAbortAndShowsOtherErrors()
    {
        TQtHost host;
        std::vector<std::string> shown;
        host.SetMessageSink([&](const std::string& text) { shown.push_back(text); });
        QVERIFY(Guarded([] {}));
        QVERIFY(!Guarded([] { Abort(); }));
        QVERIFY(shown.empty());
        QVERIFY(!Guarded([] { Fail("Species is emtpy"); }));
        QVERIFY(!Guarded([] { throw 42; }));
        QCOMPARE(shown, (std::vector<std::string>{"Species is emtpy", "Unknown error"}));
    }

    void linesShowInTheTextEdit()
    {
        QPlainTextEdit edit;
        TQtLines lines(&edit);
        lines.Add("");
        lines.Add("Started");
        QCOMPARE(edit.toPlainText(), QString("\nStarted"));
        lines.Clear();
        lines.Add("Hits : 4");
        lines.Add("Depth : 3");
        QCOMPARE(edit.toPlainText(), QString("Hits : 4\nDepth : 3"));
        lines.Add("");
        lines.Add("Total runs : 2");
        lines.Set(0, "Hits : 3");
        lines.Set(2, "x");
        QCOMPARE(edit.toPlainText(), QString("Hits : 3\nDepth : 3\nx\nTotal runs : 2"));
        lines.Delete(3);  // the last line
        lines.Delete(0);  // the first
        QCOMPARE(edit.toPlainText(), QString("Depth : 3\nx"));
        lines.Delete(1);
        QCOMPARE(edit.toPlainText(), QString("Depth : 3"));
        lines.Delete(0);
        QCOMPARE(edit.toPlainText(), QString(""));
        lines.Add("Hits : 3");
        QCOMPARE(edit.toPlainText(), QString("Hits : 3"));
        QCOMPARE(lines.Count(), 1);
        lines.Clear();
        QVERIFY(edit.toPlainText().isEmpty());

        // A listing replaced as a whole is shown from its top, not scrolled to its end.
        edit.resize(200, 80);
        edit.show();
        std::string listing;
        for (int i = 0; i < 100; ++i)
            listing += "N " + std::to_string(i) + "\n";
        lines.SetText(listing);
        QCOMPARE(lines.Count(), 100);
        QCOMPARE(edit.toPlainText().section('\n', 0, 0), QString("N 0"));
        QCoreApplication::processEvents();
        QCOMPARE(edit.verticalScrollBar()->value(), 0);
        QVERIFY(edit.verticalScrollBar()->maximum() > 0);
        lines.SetText("\nx\n");
        lines.Add("y");
        QCOMPARE(edit.toPlainText(), QString("\nx\ny"));
    }

    void formPopulationStopsWhileTheFormIsStillWhole()
    {
        struct TForm : QWidget {
            QPlainTextEdit* Memo = new QPlainTextEdit(this);
            TFormPopulation NEATPopulation{this};
        };
        auto* form = new TForm;
        QString seen;
        form->NEATPopulation->OnAfterRunStopped = [&](TNEATPopulation&) { seen = form->Memo->toPlainText() + "stopped"; };
        form->Memo->setPlainText("alive ");
        delete form;
        QCOMPARE(seen, QString("alive stopped"));
    }

    void canvasPaintsWithPenAndBrush()
    {
        QImage image(40, 30, QImage::Format_RGB32);
        int refreshed = 0;
        TQtCanvas canvas(image, [&] { ++refreshed; });
        QCOMPARE(canvas.ClipRect(), (TRect{0, 0, 40, 30}));
        canvas.Brush.Color = clWhite;
        canvas.FillRect(canvas.ClipRect());
        canvas.Pen.Color = clBlack;
        canvas.Brush.Color = clYellow;
        canvas.Rectangle(5, 5, 20, 20);
        QCOMPARE(image.pixelColor(5, 5), QColor(Qt::black));
        QCOMPARE(image.pixelColor(12, 12), QColor(Qt::yellow));
        QCOMPARE(image.pixelColor(30, 25), QColor(Qt::white));
        canvas.Pen.Color = clRed;
        canvas.MoveTo(0, 28);
        canvas.LineTo(39, 28);
        QCOMPARE(image.pixelColor(35, 28), QColor(Qt::red));
        canvas.Brush.Style = TBrushStyle::bsClear;
        canvas.Rectangle(22, 5, 38, 20);
        QCOMPARE(image.pixelColor(30, 12), QColor(Qt::white));
        QVERIFY(canvas.TextWidth("Hidden") > canvas.TextWidth("H"));
        canvas.Refresh();
        QCOMPARE(refreshed, 1);
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QtLayerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "qt_layer_test.moc"

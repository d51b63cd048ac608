#include "core/errors.h"
#include "core/format.h"
#include "qt/form_population.h"
#include "qt/guard.h"
#include "qt/paint_pace.h"
#include "qt/qt_canvas.h"
#include "qt/qt_host.h"
#include "qt/qt_lines.h"

#include <QApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QtTest>
#include <chrono>
#include <functional>
#include <new>
#include <optional>
#include <thread>

using namespace cladogen;

class QtLayerTest : public QObject {
    Q_OBJECT

private slots:
    // An error shows in a box with the warning icon, a note with the information icon; the guard
    // shows its errors as errors. First: after the quit request below no modal box runs.
    void errorsAndNotesShowTheirIcons()
    {
        TQtHost host;
        struct TCase {
            std::function<void()> show;
            QMessageBox::Icon icon;
        };
        const TCase cases[] = {
            {[&] { host.ShowMessage("Aboutbox goes here!"); }, QMessageBox::Information},
            {[&] { host.ShowError("Species is emtpy"); }, QMessageBox::Warning},
            {[] { Guarded([] { Fail("Species is emtpy"); }); }, QMessageBox::Warning},
        };
        for (const TCase& c : cases) {
            std::optional<QMessageBox::Icon> seen;
            QTimer user;
            connect(&user, &QTimer::timeout, [&] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    seen = box->icon();
                    box->accept();
                }
            });
            user.start(5);
            c.show();
            user.stop();
            QCOMPARE(seen, std::optional<QMessageBox::Icon>(c.icon));
        }
    }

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

    // A pass that took long leaves the caller several times its length before the next one.
    void hostGivesTheCallerItsShareAfterALongPass()
    {
        TQtHost host;
        QTimer::singleShot(0, [] { std::this_thread::sleep_for(std::chrono::milliseconds(30)); });
        host.ProcessMessages();
        bool ran = false;
        QTimer::singleShot(0, [&] { ran = true; });
        std::this_thread::sleep_for(2 * TQtHost::ProcessInterval);
        host.ProcessMessages();  // far past the interval, not past the share
        QVERIFY(!ran);
        std::this_thread::sleep_for(TQtHost::MaxPassGap);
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
        QVERIFY(!Guarded([] { throw std::bad_alloc(); }));
        QCOMPARE(shown, (std::vector<std::string>{"Species is emtpy", "Unknown error",
                                                  "Out of memory: the action was stopped and its memory freed."}));
    }

    void linesShowInTheTextEdit()
    {
        QPlainTextEdit edit;
        edit.show();
        TQtLines lines(&edit);
        // What the widget shows once the next frame is painted.
        auto shown = [&] {
            PaintFrame();
            return edit.toPlainText();
        };
        lines.Add("");
        lines.Add("Started");
        QCOMPARE(shown(), QString("\nStarted"));
        lines.Clear();
        lines.Add("Hits : 4");
        lines.Add("Depth : 3");
        QCOMPARE(shown(), QString("Hits : 4\nDepth : 3"));
        lines.Add("");
        lines.Add("Total runs : 2");
        lines.Set(0, "Hits : 3");
        lines.Set(2, "x");
        QCOMPARE(shown(), QString("Hits : 3\nDepth : 3\nx\nTotal runs : 2"));
        lines.Delete(3);  // the last line
        lines.Delete(0);  // the first
        QCOMPARE(shown(), QString("Depth : 3\nx"));
        lines.Delete(1);
        QCOMPARE(shown(), QString("Depth : 3"));
        lines.Delete(0);
        QCOMPARE(shown(), QString(""));
        lines.Add("Hits : 3");
        QCOMPARE(shown(), QString("Hits : 3"));
        QCOMPARE(lines.Count(), 1);
        lines.Clear();
        QVERIFY(shown().isEmpty());

        // Many lines in one go, and a cut from a line to the end.
        lines.AddLines({"", "a", "b"});
        lines.AddLines({"c"});
        QCOMPARE(shown(), QString("\na\nb\nc"));
        lines.DeleteFrom(2);
        QCOMPARE(shown(), QString("\na"));
        QCOMPARE(lines.ToVector(), (std::vector<std::string>{"", "a"}));
        lines.DeleteFrom(0);
        QVERIFY(shown().isEmpty());
        QCOMPARE(lines.Count(), 0);

        // Edits gathered between two frames: a line set, then cut with those after it, then
        // lines added behind the cut; an edited line beyond a later cut is not written.
        lines.AddLines({"a", "b", "c", "d"});
        QCOMPARE(shown(), QString("a\nb\nc\nd"));
        lines.Set(3, "D");
        lines.Set(1, "B");
        lines.DeleteFrom(2);
        lines.AddLines({"e", "f"});
        lines.Set(2, "E");
        QCOMPARE(edit.toPlainText(), QString("a\nb\nc\nd"));
        QCOMPARE(shown(), QString("a\nB\nE\nf"));
        lines.Clear();
        QVERIFY(shown().isEmpty());

        // A long listing replaced as a whole is shown from its first line.
        edit.resize(200, 60);
        std::string listing;
        for (int i = 0; i < 50; ++i)
            listing += "C " + std::to_string(i) + "\r\n";
        lines.SetText(listing);
        PaintFrame();
        QApplication::processEvents();
        QCOMPARE(lines.Count(), 50);
        QCOMPARE(edit.toPlainText().section('\n', 0, 0), QString("C 0"));
        QCOMPARE(edit.blockCount(), 50);
        QCOMPARE(edit.verticalScrollBar()->value(), 0);
        lines.SetText("\nNext");
        lines.Add("More");
        QCOMPARE(shown(), QString("\nNext\nMore"));
        lines.SetText("");
        lines.Add("Alone");
        QCOMPARE(shown(), QString("Alone"));
    }

    void linesCatchUpWhenTheirWidgetIsShown()
    {
        QWidget window;
        auto* edit = new QPlainTextEdit(&window);
        TQtLines lines(edit);
        lines.Add("first");
        lines.Add("second");
        PaintFrame();
        // Nothing of it is laid out while no one can see it...
        QVERIFY(edit->toPlainText().isEmpty());
        QCOMPARE(lines.Text(), std::string("first\nsecond\n"));
        // ...and all of it comes with the next frame after it is shown, without a further change.
        window.show();
        QTRY_COMPARE(edit->toPlainText(), QString("first\nsecond"));
        window.hide();
        lines.Set(0, "1st");
        PaintFrame();
        QCOMPARE(edit->toPlainText(), QString("first\nsecond"));
        // Shown now, seen or not.
        lines.ShowNow();
        QCOMPARE(edit->toPlainText(), QString("1st\nsecond"));
    }

    void framesComeFromTheEventLoopOrARunsEnd()
    {
        QPlainTextEdit edit;
        edit.show();
        TQtLines lines(&edit);
        PaintFrame();
        // Changes wait for a frame, which the event loop brings...
        lines.Add("a");
        QVERIFY(edit.toPlainText().isEmpty());
        QTRY_COMPARE(edit.toPlainText(), QString("a"));
        // ...or a run's end, at once when a frame's time has passed since the last.
        QTest::qWait(static_cast<int>(TPaced::FrameInterval.count()) + 5);
        lines.Add("b");
        lines.PaintNowIfDue();
        QCOMPARE(edit.toPlainText(), QString("a\nb"));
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
        QCOMPARE(image.pixelColor(19, 19), QColor(Qt::black));
        QCOMPARE(image.pixelColor(20, 20), QColor(Qt::white));
        QCOMPARE(image.pixelColor(18, 18), QColor(Qt::yellow));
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

    // The painter lasts from call to call; what it was given before a refresh must not be taken
    // as what a new painter holds after it.
    void canvasShowsFinishedFramesAndDrawsOnAfterThem()
    {
        QImage image(40, 30, QImage::Format_RGB32);
        struct TShown {
            bool Painting;
            QColor Corner;
        };
        std::vector<TShown> shown;
        TQtCanvas canvas(image, [&] { shown.push_back({image.paintingActive(), image.pixelColor(0, 0)}); });
        canvas.Brush.Color = clBlue;
        canvas.FillRect(canvas.ClipRect());
        canvas.Pen.Color = clRed;
        canvas.Pen.Width = 3;
        canvas.Brush.Color = clYellow;
        canvas.Rectangle(2, 2, 12, 12);
        QVERIFY(image.paintingActive());
        canvas.Refresh();
        QVERIFY(!image.paintingActive());

        // The same pen and brush once more, now on a new painter.
        canvas.Rectangle(20, 2, 30, 12);
        canvas.MoveTo(0, 20);
        canvas.LineTo(39, 20);
        canvas.Refresh();
        QCOMPARE(shown.size(), size_t(2));
        QVERIFY(!shown[0].Painting && !shown[1].Painting);
        QCOMPARE(shown[0].Corner, QColor(Qt::blue));
        QCOMPARE(image.pixelColor(21, 2), QColor(Qt::red));
        QCOMPARE(image.pixelColor(25, 7), QColor(Qt::yellow));
        QCOMPARE(image.pixelColor(10, 21), QColor(Qt::red));  // three pixels wide
        QCOMPARE(image.pixelColor(10, 23), QColor(Qt::blue));

        // Only ellipses are smoothed: a slanting line after one has no blended pixels.
        canvas.Pen.Width = 1;
        canvas.Ellipse(2, 14, 18, 28);
        canvas.LineTo(20, 29);
        canvas.End();
        const auto colours = [&image](QRect area) {
            QSet<QRgb> seen;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    seen.insert(image.pixel(x, y));
            return seen.size();
        };
        QVERIFY(colours(QRect(2, 14, 16, 14)) > 3);
        QCOMPARE(colours(QRect(22, 21, 16, 7)), qsizetype(2));

        // Ended, the image may be replaced; drawing goes on at the new size.
        image = QImage(10, 8, QImage::Format_RGB32);
        QCOMPARE(canvas.ClipRect(), (TRect{0, 0, 10, 8}));
        canvas.Brush.Color = clGreen;
        canvas.FillRect(canvas.ClipRect());
        canvas.Refresh();
        QCOMPARE(shown.back().Corner, QColor(0, 128, 0));
        QCOMPARE(image.pixelColor(9, 7), QColor(0, 128, 0));
    }

    void canvasTextFollowsTheFontAcrossCalls()
    {
        QImage image(120, 60, QImage::Format_RGB32);
        TQtCanvas canvas(image);
        canvas.FillRect(canvas.ClipRect());
        // Rows of the columns [left, right) holding a pixel of the colour, or any but white.
        const auto inkRows = [&image](int left, int right, std::optional<QColor> colour = {}) {
            int rows = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = left; x < right; ++x)
                    if (colour ? image.pixelColor(x, y) == *colour : image.pixelColor(x, y) != QColor(Qt::white)) {
                        ++rows;
                        break;
                    }
            return rows;
        };
        canvas.TextOut(0, 0, "H");
        canvas.End();
        canvas.TextOut(30, 0, "H");  // the same font on a new painter
        canvas.Font.Size = 24;
        canvas.Font.Color = clRed;
        canvas.TextOut(60, 0, "H");
        canvas.End();
        QVERIFY(inkRows(0, 30) > 0);
        QCOMPARE(image.copy(30, 0, 30, 60), image.copy(0, 0, 30, 60));
        QVERIFY(inkRows(60, 120, QColor(Qt::red)) > 2 * inkRows(0, 30));
        QCOMPARE(inkRows(0, 60, QColor(Qt::red)), 0);
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QtLayerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "qt_layer_test.moc"

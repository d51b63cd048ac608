// Where the windows open, on the virtual screen the test is started with (a small one of
// 1024 x 700 and a large one): every window whole on the screen with its title bar, the monitor
// beside its main form where there is room and below it otherwise, and the monitor's place kept
// for the next start.
#include "core/host.h"
#include "evolution/population.h"
#include "navigator/navigator_form.h"
#include "pole/pole_form.h"
#include "qt/fitness_monitor_window.h"
#include "qt/form_widgets.h"
#include "qt/qt_host.h"
#include "xor/xor_form.h"

#include <QApplication>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <memory>

using namespace cladogen;

namespace {

QRect Framed(const QWidget* window)
{
    return window->geometry().marginsAdded(WindowFrame(window));
}

QRect Screen()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

struct TFormCase {
    std::function<std::unique_ptr<QWidget>()> Create;
    std::function<TNEATPopulation&(QWidget&)> Population;
};

TFormCase Paritex()
{
    return {[] { return std::make_unique<TfrmXOR>(); },
            [](QWidget& form) -> TNEATPopulation& { return *static_cast<TfrmXOR&>(form).NEATPopulation; }};
}

TFormCase Wayfarer()
{
    return {
        [] { return std::make_unique<TfrmMainForm>(); },
        [](QWidget& form) -> TNEATPopulation& { return static_cast<TfrmMainForm&>(form).Navigator().NEATPopulation; }};
}

TFormCase Teeterix()
{
    return {[] { return std::make_unique<TfrmPoleBalancer>(); },
            [](QWidget& form) -> TNEATPopulation& { return *static_cast<TfrmPoleBalancer&>(form).NEATPopulation; }};
}

} // namespace

Q_DECLARE_METATYPE(TFormCase)

class WindowPlacementTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        RegisterFitnessMonitorWindow();
        host_.SetMessageSink([](const std::string& text) { qWarning("message: %s", text.c_str()); });
    }

    void placeBeside_data()
    {
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QRect>("mainFrame");
        QTest::addColumn<QRect>("expected");
        QTest::addColumn<bool>("covers");
        // Room on the right: beside it, as wide as wanted, level with the main form.
        QTest::newRow("right") << QRect(0, 0, 1600, 1000) << QRect(0, 0, 708, 634) << QRect(712, 30, 720, 800) << false;
        // Room on the right for less than wanted: narrowed to it.
        QTest::newRow("narrowed") << QRect(0, 0, 1600, 1000) << QRect(0, 0, 908, 634) << QRect(912, 30, 684, 800)
                                  << false;
        // The main form on the right: the monitor goes to its left.
        QTest::newRow("left") << QRect(0, 0, 1600, 1000) << QRect(892, 100, 708, 634) << QRect(168, 130, 720, 800)
                              << false;
        // A small screen: the height fits with the title bar on screen, the top as high as it must.
        QTest::newRow("low") << QRect(0, 0, 1600, 700) << QRect(0, 50, 708, 634) << QRect(712, 30, 720, 666) << false;
        // No room on either side: at the screen's right edge, below the main form.
        QTest::newRow("covers") << QRect(0, 0, 1024, 700) << QRect(0, 0, 908, 634) << QRect(300, 30, 720, 666) << true;
        // A screen that does not start at the origin.
        QTest::newRow("offset") << QRect(1600, 24, 1280, 976) << QRect(1600, 24, 500, 400) << QRect(2104, 54, 720, 800)
                                << false;
    }

    void placeBeside()
    {
        QFETCH(QRect, screen);
        QFETCH(QRect, mainFrame);
        QFETCH(QRect, expected);
        QFETCH(bool, covers);
        bool covered = !covers;
        const QRect placed =
            PlaceBeside(mainFrame, QSize(720, 800), QSize(420, 420), screen, QMargins(4, 30, 4, 4), covered);
        QCOMPARE(placed, expected);
        QCOMPARE(covered, covers);
        QVERIFY(screen.contains(placed.marginsAdded(QMargins(4, 30, 4, 4))));
    }

    void monitorOpensBesideItsForm_data()
    {
        QTest::addColumn<TFormCase>("form");
        QTest::newRow("Paritex") << Paritex();
        QTest::newRow("Wayfarer") << Wayfarer();
        QTest::newRow("Teeterix") << Teeterix();
    }

    void monitorOpensBesideItsForm()
    {
        QFETCH(TFormCase, form);
        const std::unique_ptr<QWidget> main = form.Create();
        QVERIFY(main->isVisible());
        auto* monitor = dynamic_cast<TfrmFitnessMonitor*>(form.Population(*main).FitnessMonitor.get());
        QVERIFY(monitor);
        QTRY_VERIFY(monitor->isVisible());
        const QRect screen = Screen();
        for (const QWidget* window : std::initializer_list<const QWidget*>{main.get(), monitor}) {
            QVERIFY2(screen.contains(Framed(window)), window->objectName().toUtf8());
            // Room for a title bar above the window, on the screen.
            QVERIFY(window->geometry().top() - screen.top() >= WindowFrame(window).top());
        }
        const bool room = screen.right() - Framed(main.get()).right() >= 420 + 8 ||
                          Framed(main.get()).left() - screen.left() >= 420 + 8;
        if (room)
            QVERIFY(!Framed(monitor).intersects(Framed(main.get())));
        else
            QTRY_VERIFY(main->isActiveWindow());
    }

    // Where the user leaves the monitor is where it opens at the next start, in settings of a
    // test organisation kept in a folder of the test's own.
    void theMonitorsPlaceIsRemembered()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
        QCoreApplication::setOrganizationName(QStringLiteral("CladogenPlacementTest"));
        QRect moved;
        {
            TfrmXOR form;
            auto* monitor = dynamic_cast<TfrmFitnessMonitor*>(form.NEATPopulation->FitnessMonitor.get());
            QTRY_VERIFY(monitor->isVisible());
            const QRect screen = Screen();
            moved = QRect(screen.left() + 40, screen.top() + 60, 500, 480);
            monitor->setGeometry(moved);
            QTRY_COMPARE(monitor->geometry(), moved);
        }
        {
            TfrmXOR form;
            auto* monitor = dynamic_cast<TfrmFitnessMonitor*>(form.NEATPopulation->FitnessMonitor.get());
            QTRY_VERIFY(monitor->isVisible());
            QCOMPARE(monitor->geometry(), moved);
            // Left larger than this screen (as on a larger one): it opens again whole on this one.
            const QRect screen = Screen();
            monitor->setGeometry(QRect(screen.left() + 100, screen.top() + 200, 700, screen.height() + 300));
        }
        {
            TfrmXOR form;
            auto* monitor = dynamic_cast<TfrmFitnessMonitor*>(form.NEATPopulation->FitnessMonitor.get());
            QTRY_VERIFY(monitor->isVisible());
            QVERIFY(Screen().contains(Framed(monitor)));
            QVERIFY(monitor->geometry().top() - Screen().top() >= WindowFrame(monitor).top());
        }
        QCoreApplication::setOrganizationName(QString());
    }

private:
    TQtHost host_;
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    WindowPlacementTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "window_placement_test.moc"

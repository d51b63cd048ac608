/*
 * Serves as the current host for as long as it lives. Code that keeps the event loop busy calls
 * ProcessMessages, which lets Qt handle events at a limited rate; those events can set
 * terminated_, which the caller then reads through Terminated(). The flag is never cleared again.
 */
#include "qt/qt_host.h"

#include "core/format.h"

#include <QApplication>
#include <QEvent>
#include <QLocale>
#include <QMessageBox>
#include <algorithm>

namespace cladogen {

TQtHost::TQtHost()
{
    const QString point = QLocale().decimalPoint();
    // Only an ASCII separator fits in one char; with any other the current setting stays.
    if (!point.isEmpty() && point.at(0).unicode() < 128)
        SetDecimalSeparator(static_cast<char>(point.at(0).unicode()));
    if (auto* app = QCoreApplication::instance()) {
        app->installEventFilter(this);
        QObject::connect(app, &QCoreApplication::aboutToQuit, this, [this] { terminated_ = true; });
        if (auto* gui = qobject_cast<QGuiApplication*>(app))
            QObject::connect(gui, &QGuiApplication::lastWindowClosed, this, [this] {
                if (QGuiApplication::quitOnLastWindowClosed())
                    terminated_ = true;
            });
    }
    SetHost(this);
}

TQtHost::~TQtHost()
{
    // A host that was set later stays in place.
    if (&Host() == this)
        SetHost(nullptr);
}

void TQtHost::ProcessMessages()
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    if (start < nextPass_)
        return;
    // Calls made by the handlers of this pass find it too early as well.
    nextPass_ = start + ProcessInterval;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    const auto end = Clock::now();
    // A 4 ms pass gives a gap of 32 ms; 0.1 ms is raised to 5, and 20 ms, which would give 160, is
    // cut to 100.
    const Clock::duration gap =
        std::min<Clock::duration>(MaxPassGap, std::max<Clock::duration>(ProcessInterval, (end - start) * RunShare));
    // A handler of a pass longer than ProcessInterval may have run a nested pass and set a later
    // time, which must not be moved back.
    nextPass_ = std::max(nextPass_, end + gap);
}

void TQtHost::ShowMessage(const std::string& text)
{
    if (sink_) {
        sink_(text);
        return;
    }
    QMessageBox::information(QApplication::activeWindow(), QCoreApplication::applicationName(),
                             QString::fromStdString(text));
}

void TQtHost::ShowError(const std::string& text)
{
    if (sink_) {
        sink_(text);
        return;
    }
    QMessageBox::warning(QApplication::activeWindow(), QCoreApplication::applicationName(),
                         QString::fromStdString(text));
}

bool TQtHost::eventFilter(QObject* watched, QEvent* event)
{
    // A quit request is seen here while a run still holds the event loop nested below it.
    if (event->type() == QEvent::Quit && watched == QCoreApplication::instance())
        terminated_ = true;
    // The quit event is only noted, not consumed, so the application still receives it.
    return QObject::eventFilter(watched, event);
}

} // namespace cladogen

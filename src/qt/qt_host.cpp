#include "qt/qt_host.h"

#include "core/format.h"

#include <QApplication>
#include <QEvent>
#include <QLocale>
#include <QMessageBox>

namespace cladogen {

TQtHost::TQtHost()
{
    const QString point = QLocale().decimalPoint();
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
    if (&Host() == this)
        SetHost(nullptr);
}

void TQtHost::ProcessMessages()
{
    const auto now = std::chrono::steady_clock::now();
    if (now - lastPass_ < ProcessInterval)
        return;
    lastPass_ = now;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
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

bool TQtHost::eventFilter(QObject* watched, QEvent* event)
{
    // A quit request is seen here while a run still holds the event loop nested below it.
    if (event->type() == QEvent::Quit && watched == QCoreApplication::instance())
        terminated_ = true;
    return QObject::eventFilter(watched, event);
}

} // namespace cladogen

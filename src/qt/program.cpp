#include "qt/program.h"

#include "core/host.h"
#include "monitor/monitor_factory.h"
#include "qt/fitness_monitor_window.h"
#include "qt/guard.h"
#include "qt/qt_host.h"

#include <QApplication>
#include <cstdlib>
#include <dlfcn.h>
#include <iostream>
#include <string>

namespace cladogen {

namespace {

// Whether the X display DISPLAY names takes a connection. Qt ends the process when it cannot
// open one, so the start asks first, through the library Qt's X platform loads anyway; where that
// library cannot be loaded, Qt is left to try.
bool XDisplayOpens()
{
    void* xcb = ::dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL);
    if (!xcb)
        return true;
    using TConnect = void* (*)(const char*, int*);
    using THasError = int (*)(void*);
    using TDisconnect = void (*)(void*);
    const auto connect = reinterpret_cast<TConnect>(::dlsym(xcb, "xcb_connect"));
    const auto hasError = reinterpret_cast<THasError>(::dlsym(xcb, "xcb_connection_has_error"));
    const auto disconnect = reinterpret_cast<TDisconnect>(::dlsym(xcb, "xcb_disconnect"));
    bool opens = true;
    if (connect && hasError && disconnect) {
        void* connection = connect(nullptr, nullptr);
        opens = hasError(connection) == 0;
        disconnect(connection);
    }
    ::dlclose(xcb);
    return opens;
}

// Why the window cannot open, or "" when it can (or Qt's own platform choice decides).
std::string NoDisplayReason()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((platform && *platform) || (wayland && *wayland))
        return {};
    const char* x11 = std::getenv("DISPLAY");
    if (!x11 || !*x11)
        return "no display to open the window on";
    if (!XDisplayOpens())
        return "the display " + std::string(x11) + " cannot be opened";
    return {};
}

} // namespace

int RunProgram(int argc, char** argv, const THeadlessProgram& program, const std::string& headlessExample,
               const std::function<std::unique_ptr<QWidget>(const THeadlessOptions&)>& createMainForm)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    Host().SetCommandLine(argc, argv);
    THeadlessOptions options;
    if (auto status = HeadlessMain(program, arguments, options))
        return *status;
    if (const std::string reason = NoDisplayReason(); !reason.empty()) {
        // The hint names the program as it was started, so that it runs from where the user is.
        std::string example = headlessExample;
        if (argc > 0 && argv[0] && example.rfind(program.Info.Name, 0) == 0)
            example.replace(0, program.Info.Name.size(), argv[0]);
        std::cerr << program.Info.Name << ": " << reason << ".\n"
                  << "Without a window, try: " << example << "\n";
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromStdString(program.Info.Name));
    // Where the windows were is kept under this name between starts.
    QApplication::setOrganizationName(QStringLiteral("Cladogen"));
    TQtHost host;
    RegisterFitnessMonitorWindow();
    std::unique_ptr<QWidget> form;
    if (!Guarded([&] { form = createMainForm(options); }) || !form)
        return 1;
    form->show();
    int status = 0;
    try {
        status = QApplication::exec();
    } catch (const std::exception& error) {
        std::cerr << program.Info.Name << ": " << error.what() << '\n';
        status = 1;
    }
    // The form owns the population, which owns the monitor window: both go before the application.
    form.reset();
    SetFitnessMonitorFactory(nullptr);
    return status;
}

} // namespace cladogen

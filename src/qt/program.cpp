#include "qt/program.h"

#include "core/host.h"
#include "monitor/monitor_factory.h"
#include "qt/fitness_monitor_window.h"
#include "qt/guard.h"
#include "qt/qt_host.h"

#include <QApplication>
#include <cstdlib>
#include <iostream>

namespace cladogen {

namespace {

bool DisplayAvailable()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform)
        return true;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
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
    if (!DisplayAvailable()) {
        // The hint names the program as it was started, so that it runs from where the user is.
        std::string example = headlessExample;
        if (argc > 0 && argv[0] && example.rfind(program.Info.Name, 0) == 0)
            example.replace(0, program.Info.Name.size(), argv[0]);
        std::cerr << program.Info.Name << ": no display to open the window on.\n"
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

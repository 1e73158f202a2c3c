#include "app/Installation.h"
#include "app/PlatformChoice.h"
#include "display/PictureMemory.h"
#include "forms/Form.h"
#include "windows/FrmSplash.h"
#include "windows/PageFolderFailure.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    PictureMemory::keepForTheNextPictures();
    PlatformChoice::preferX11();
    QApplication app(argc, argv);
    PlatformChoice::restoreEnvironment();
    QApplication::setApplicationName(QStringLiteral("Paginora"));
    // The program ends when its last window unloads, not when one is hidden;
    // and only if no window was loaded again in the same handler (the reader's
    // "&menu" unloads every window before it shows the library).
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(
        &FormRegistry::instance(), &FormRegistry::lastFormUnloaded, &app,
        [] {
            if (FormRegistry::instance().loadedCount() == 0) {
                QCoreApplication::quit();
            }
        },
        Qt::QueuedConnection);

    QString problem;
    if (!Installation::preparePageFolder(&problem)) {
        showPageFolderFailure(Installation::pageFolderPath(), problem);
        return 1;
    }
    frmSplash().show();
    return QApplication::exec();
}

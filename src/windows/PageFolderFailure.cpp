/*
 * Builds the Italian text saying that the page folder is unusable and that the program ends, and
 * shows it in a modal box; ending the program is left to the caller.
 */
#include "windows/PageFolderFailure.h"

#include <QDir>
#include <QMessageBox>

QString pageFolderFailureText(const QString& folder, const QString& problem) {
    return QStringLiteral(
               "Paginora non può usare la cartella delle pagine %1: %2.\n\n"
               "Il programma termina.")
        .arg(QDir::toNativeSeparators(QDir::cleanPath(folder)), problem);
}

void showPageFolderFailure(const QString& folder, const QString& problem) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Paginora"),
                    pageFolderFailureText(folder, problem), QMessageBox::Ok);
    box.exec();
}

#pragma once

#include <QString>

// The page folder cannot be used, so the program cannot run: the text that
// tells the user, naming the folder and why.
QString pageFolderFailureText(const QString& folder, const QString& problem);

// Shows that text in a message box and returns when the user has answered it.
void showPageFolderFailure(const QString& folder, const QString& problem);

#include "app/AppState.h"

#include "app/Installation.h"

AppState& appState() {
    static AppState state;
    return state;
}

void InitAppState() {
    AppState& s = appState();
    s.Subtitle = QStringLiteral("romanzo di Morvani");
    s.ViewHeight = 700;
    s.ViewWidth = 1240;
    s.VersionText = QStringLiteral("2.01.11");
    if (const auto folder = Installation::remoteFolderFor(s.BookTitle)) {
        s.RemoteFolder = *folder;
    }
}

void InitAppTexts() {
    InitAppState();
    AppState& s = appState();
    s.MessageTitle = s.BookTitle + QStringLiteral(": aiuto in linea");
}

#include "app/AppState.h"

#include "app/Installation.h"
#include "library/BookEntry.h"

AppState& appState() {
    static AppState state;
    return state;
}

void SetCurrentBook(const BookEntry& book) {
    AppState& s = appState();
    s.BookCode = book.BookCode;
    s.BookTitle = book.Title;
    s.OpeningPages = book.OpeningPages;
    s.PageCount = book.PageCount;
    s.FileStem = book.FileStem;
}

void InitAppState() {
    AppState& s = appState();
    const AppState constants;
    s.Subtitle = constants.Subtitle;
    s.ViewHeight = constants.ViewHeight;
    s.ViewWidth = constants.ViewWidth;
    s.VersionText = constants.VersionText;
    if (const auto folder = Installation::remoteFolderFor(s.BookTitle)) {
        s.RemoteFolder = *folder;
    }
}

void InitAppTexts() {
    InitAppState();
    AppState& s = appState();
    s.MessageTitle = s.BookTitle + QStringLiteral(": aiuto in linea");
}

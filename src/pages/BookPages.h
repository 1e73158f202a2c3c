#pragma once

#include <QString>

// One book's pages: each page's file in the page folder (an absolute path,
// whatever the working folder) and its address on the publisher's site. Made
// when a book becomes current, from the book's names and the installation
// values; the one place that names a book's pages for the program.
class BookPages {
public:
    struct Book {
        QString fileStem;
        QString bookCode;
        QString remoteFolder;
        int openingPages = 0;
    };

    // No book: every name is of an empty stem.
    BookPages() = default;
    BookPages(Book book, QString pageFolder, QString siteBase);

    // The current book of AppState, in the installation's page folder and site.
    static BookPages ofCurrentBook();

    // The last of the opening pages, fetched in one batch: 0 to openingPages().
    int openingPages() const { return book_.openingPages; }

    // The page's file: page folder + FileStem + NumberText(page) + ".jpg".
    QString filePath(int page) const;
    // The same file for a page given by its text (" 57").
    QString filePath(const QString& pageText) const;

    // SiteBase + "scr/primi/" + FileStem + NumberText(n) + ".jpg"
    QString openingPageUrl(int n) const;

    // SiteBase + "scr/" + RemoteFolder + "/" + BookCode + NumberText(n) + ".jpg"
    QString bookPageUrl(int n) const;
    // The same address for a page given by its text.
    QString bookPageUrl(const QString& pageText) const;

private:
    Book book_;
    QString pageFolder_;
    QString siteBase_;
};

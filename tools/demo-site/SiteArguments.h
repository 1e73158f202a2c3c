#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// What the command line of paginora-site asks for. Anything it does not
// understand is refused rather than guessed at: a word that is no option, an
// option given twice or with an empty value, a server option beside --export.
// Options take their value as the next argument or after "=".
class SiteArguments {
public:
    // The pages of a row taken from a PDF file.
    struct PdfSource {
        int row = 0;
        QString path;

        friend bool operator==(const PdfSource&, const PdfSource&) = default;
    };

    bool help = false;

    // Serving.
    QString host = QStringLiteral("127.0.0.1");
    int port = 8642;
    QString logFile;
    QStringList faults;  // as given; SiteFault reads them

    // Exporting, when exportFolder is not empty.
    QString exportFolder;
    QList<int> rows;  // every row with pages when --rows is absent
    QList<PdfSource> pdfs;

    bool exports() const { return !exportFolder.isEmpty(); }

    // The arguments after the program's name, for a catalogue whose rows with
    // pages are `rowsWithPages`. Nothing, with *error saying why, when they
    // are not understood.
    static std::optional<SiteArguments> parse(const QStringList& arguments,
                                              const QList<int>& rowsWithPages, QString* error);

    // "3", "1,4-7": rows among `rowsWithPages`, each once, in the order first
    // named; nothing, with *error, otherwise.
    static std::optional<QList<int>> parseRows(const QString& text, const QList<int>& rowsWithPages,
                                               QString* error);

    // The two forms of the command line, one line each.
    static QString usage();
};

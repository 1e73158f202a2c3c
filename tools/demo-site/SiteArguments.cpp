/*
 * Turns the argument list into a SiteArguments in two passes. valuesOf first collects the raw
 * texts by option name, checking them against kOptions, and stops at the first argument it cannot
 * place. parse then chooses between serving and exporting by whether --export was given, refuses
 * options of the other use, and lets readServing or readExporting convert the texts into fields. A
 * failure travels up as false or an empty optional with the reason in *error, and the half-filled
 * object is dropped.
 */
#include "SiteArguments.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <iterator>

namespace {

enum class Use { Serving, Exporting };

// valuesOf reads repeatable to decide whether a second occurrence is an error, and misplaced reads
// use to decide whether the option fits the chosen mode.
struct OptionKind {
    QLatin1StringView name;
    bool repeatable;
    Use use;
};

constexpr std::array kOptions = {
    OptionKind{QLatin1StringView("host"), false, Use::Serving},
    OptionKind{QLatin1StringView("port"), false, Use::Serving},
    OptionKind{QLatin1StringView("log"), false, Use::Serving},
    OptionKind{QLatin1StringView("fault"), true, Use::Serving},
    OptionKind{QLatin1StringView("export"), false, Use::Exporting},
    OptionKind{QLatin1StringView("rows"), false, Use::Exporting},
    OptionKind{QLatin1StringView("pdf"), true, Use::Exporting},
};

// The pointer leads into the constant table, so it stays valid for the whole run and nobody has to
// free it.
const OptionKind* optionNamed(QStringView name) {
    const auto found = std::find_if(kOptions.cbegin(), kOptions.cend(),
                                    [&](const OptionKind& kind) { return kind.name == name; });
    return found == kOptions.cend() ? nullptr : &*found;
}

// Each option's values in the order given.
using Values = QHash<QString, QStringList>;

// Splits the command line into options and their values; nothing, with
// *error, at the first argument that is no known option or has no value.
std::optional<Values> valuesOf(const QStringList& arguments, bool* help, QString* error) {
    Values values;
    // The loop body advances the iterator a second time when it takes the next argument as a
    // value.
    for (auto argument = arguments.cbegin(); argument != arguments.cend(); ++argument) {
        if (*argument == u"--help" || *argument == u"-h") {
            *help = true;
            continue;
        }
        if (!argument->startsWith(u"--")) {
            *error = QStringLiteral("unexpected argument \"%1\"").arg(*argument);
            return std::nullopt;
        }
        const qsizetype equals = argument->indexOf(u'=');
        // For --port=80 the equals sign is at index 6, so 4 characters from index 2 give "port".
        // Without an equals sign the length -1 takes the rest. A bare "--" gives an empty name and
        // is refused as unknown.
        const QString name = argument->mid(2, equals < 0 ? -1 : equals - 2);
        const OptionKind* kind = optionNamed(name);
        if (kind == nullptr) {
            *error = QStringLiteral("unknown option \"%1\"").arg(*argument);
            return std::nullopt;
        }
        // The next argument is the value unless it is an option itself.
        QString value;
        if (equals >= 0) {
            // The first equals sign ends the name and later ones belong to the value:
            // --pdf=3=book.pdf gives "3=book.pdf", which readPdfs splits again.
            value = argument->mid(equals + 1);
        } else if (std::next(argument) != arguments.cend() &&
                   !std::next(argument)->startsWith(u"--")) {
            // Only a leading "--" keeps an argument from being taken as a value, so in "--log -h"
            // the log file is "-h" and help stays off.
            value = *++argument;
        }
        // This catches three cases at once: no argument left, another option following, and a
        // value that is itself empty, as in "--log=". The readers below rely on it and treat an
        // empty text as an option that was not given.
        if (value.isEmpty()) {
            *error = QStringLiteral("--%1 needs a value").arg(name);
            return std::nullopt;
        }
        if (!kind->repeatable && values.contains(name)) {
            *error = QStringLiteral("--%1 is given more than once").arg(name);
            return std::nullopt;
        }
        values[name] << value;
    }
    return values;
}

// The options of the other use than `use` that were given; empty when none.
QString misplaced(const Values& values, Use use) {
    // The search follows the table, not the command line: with several misplaced options the one
    // listed first in kOptions is reported.
    for (const OptionKind& kind : kOptions) {
        if (kind.use != use && values.contains(kind.name)) {
            return kind.name;
        }
    }
    return {};
}

std::optional<int> portFrom(const QString& text) {
    bool ok = false;
    const uint port = text.toUInt(&ok);
    // The upper limit is tested while the number is still unsigned, so the conversion to int
    // cannot overflow.
    return ok && port <= 65535 ? std::optional<int>(static_cast<int>(port)) : std::nullopt;
}

// Each text has the form ROW=FILE. The row is not compared with the exported rows here;
// SiteExport::usePdf refuses one that is not among them.
bool readPdfs(const QStringList& texts, QList<SiteArguments::PdfSource>* pdfs, QString* error) {
    for (const QString& text : texts) {
        const qsizetype equals = text.indexOf(u'=');
        bool rowOk = false;
        const int row = text.left(equals).toInt(&rowOk);
        // Without an equals sign left(-1) returns the whole text, so "5" would pass as row 5; the
        // test of equals is what refuses it. The last condition refuses an empty file name, as in
        // "5=".
        if (equals < 0 || !rowOk || equals + 1 == text.size()) {
            *error = QStringLiteral("bad --pdf %1: use ROW=FILE.pdf").arg(text);
            return false;
        }
        // valuesOf lets --pdf repeat, so a row named twice has to be caught here. Numbers are
        // compared, not texts: "3=a.pdf" and "03=b.pdf" clash.
        if (std::any_of(pdfs->cbegin(), pdfs->cend(),
                        [&](const SiteArguments::PdfSource& pdf) { return pdf.row == row; })) {
            *error = QStringLiteral("--pdf is given more than once for row %1").arg(row);
            return false;
        }
        pdfs->append({row, text.mid(equals + 1)});
    }
    return true;
}

bool readServing(const Values& values, SiteArguments* arguments, QString* error) {
    // The present host is passed as the fallback list, so constFirst has an element even when
    // --host is absent. For the log file, value(0) on an empty list gives an empty string instead.
    arguments->host = values.value(QStringLiteral("host"), {arguments->host}).constFirst();
    arguments->logFile = values.value(QStringLiteral("log")).value(0);
    arguments->faults = values.value(QStringLiteral("fault"));
    const QString portText = values.value(QStringLiteral("port")).value(0);
    // An empty text can only mean that --port is absent, and the default port stays.
    if (portText.isEmpty()) {
        return true;
    }
    const std::optional<int> port = portFrom(portText);
    if (!port) {
        *error = QStringLiteral("bad --port %1: use a number from 0 to 65535").arg(portText);
        return false;
    }
    arguments->port = *port;
    return true;
}

bool readExporting(const Values& values, const QList<int>& rowsWithPages, SiteArguments* arguments,
                   QString* error) {
    // Needs "export" among the values, because constFirst must not be called on an empty list;
    // parse comes here only when it is there.
    arguments->exportFolder = values.value(QStringLiteral("export")).constFirst();
    const QStringList rowsText = values.value(QStringLiteral("rows"));
    const std::optional<QList<int>> rows =
        rowsText.isEmpty() ? std::optional(rowsWithPages)
                           : SiteArguments::parseRows(rowsText.constFirst(), rowsWithPages, error);
    if (!rows) {
        return false;
    }
    arguments->rows = *rows;
    return readPdfs(values.value(QStringLiteral("pdf")), &arguments->pdfs, error);
}

}  // namespace

std::optional<SiteArguments> SiteArguments::parse(const QStringList& arguments,
                                                  const QList<int>& rowsWithPages, QString* error) {
    SiteArguments parsed;
    // --help does not end the scan, so an unknown option beside it still makes the whole parse
    // fail.
    const std::optional<Values> values = valuesOf(arguments, &parsed.help, error);
    if (!values) {
        return std::nullopt;
    }
    const bool exporting = values->contains(QStringLiteral("export"));
    if (const QString other = misplaced(*values, exporting ? Use::Exporting : Use::Serving);
        !other.isEmpty()) {
        *error = exporting ? QStringLiteral("--%1 does not go with --export").arg(other)
                           : QStringLiteral("--%1 goes with --export").arg(other);
        return std::nullopt;
    }
    const bool read = exporting ? readExporting(*values, rowsWithPages, &parsed, error)
                                : readServing(*values, &parsed, error);
    return read ? std::optional(parsed) : std::nullopt;
}

// The order of the text is kept and repeats are skipped: "5-7,6,3" gives 5, 6, 7, 3 when all of
// these rows have pages.
std::optional<QList<int>> SiteArguments::parseRows(const QString& text,
                                                   const QList<int>& rowsWithPages,
                                                   QString* error) {
    static const QRegularExpression kItem(QStringLiteral(R"(^(\d+)(?:-(\d+))?$)"));
    QList<int> rows;
    for (const QString& item : text.split(QLatin1Char(','))) {
        const auto match = kItem.match(item.trimmed());
        // Without a match both captures are empty and read as 0, so the match can be tested
        // afterwards. A number too large for int also reads as 0; it then fails the range test, or
        // the lookup as long as row 0 is not in the list.
        const int first = match.captured(1).toInt();
        const int last = match.captured(2).isEmpty() ? first : match.captured(2).toInt();
        if (!match.hasMatch() || last < first) {
            *error = QStringLiteral(
                         "bad row list \"%1\": rows are numbers and ranges "
                         "like 3,5-7")
                         .arg(text);
            return std::nullopt;
        }
        // The first row without pages ends the loop, which keeps a huge range cheap: with rows 1
        // to 29 available, 28-2000000000 stops at 30.
        for (int row = first; row <= last; ++row) {
            if (!rowsWithPages.contains(row)) {
                *error = QStringLiteral("row %1 is not a book with pages (rows %2 to %3)")
                             .arg(row)
                             .arg(rowsWithPages.value(0))
                             .arg(rowsWithPages.value(rowsWithPages.size() - 1));
                return std::nullopt;
            }
            if (!rows.contains(row)) {
                rows << row;
            }
        }
    }
    return rows;
}

QString SiteArguments::usage() {
    return QStringLiteral(
        "usage: paginora-site [--host ADDRESS] [--port N] [--log FILE] [--fault FAULT]...\n"
        "       paginora-site --export DIR [--rows LIST] [--pdf ROW=FILE.pdf]...\n");
}

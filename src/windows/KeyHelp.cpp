/*
 * Builds the list of keys a window answers to from constant tables and shows it in a message box.
 * One private step gathers the window's own table and then the shared one; the bare key names and
 * the full text are both made from it, so they agree in content and order. A window passes its key
 * presses in, and a plain F1 opens the box and is reported as handled.
 */
#include "windows/KeyHelp.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QMessageBox>
#include <QStringList>

namespace KeyHelp {
namespace {

// One row of a table. The strings hold accented letters, so they are decoded as UTF-8 wherever a
// list is made from them.
struct Key {
    const char* key;
    const char* action;
};

// Keys every window shares.
constexpr Key kCommonKeys[] = {
    {"F1", "questo elenco dei tasti"},
    {"F11", "schermo intero"},
    {"Esc", "durante un'attesa: rinuncia allo scaricamento"},
};

constexpr Key kReaderKeys[] = {
    {"Spazio", "scende di una schermata; in fondo alla pagina passa alla successiva"},
    {"Maiusc+Spazio", "sale di una schermata; in cima alla pagina torna in fondo alla precedente"},
    {"Pag Giù / Pag Su", "pagina successiva / precedente"},
    {"Freccia giù / su", "sposta la parte della pagina"},
    {"Ctrl+G", "vai alla pagina di numero..."},
    {"Ctrl+Home / Ctrl+Fine", "prima / ultima pagina"},
    {"N", "lettura notturna (chiaro su scuro), di nuovo per tornare"},
    {"R", "riprendi dalla pagina e dal punto lasciati"},
    {"Ctrl+1 ... Ctrl+4", "memorizza la pagina con il segnalibro 1 ... 4 (s1 ... s4)"},
    {"1 ... 4", "richiama il segnalibro 1 ... 4 (r1 ... r4)"},
    {"Ctrl+C", "copia il testo della pagina"},
    {"L", "legge la pagina ad alta voce, poi le successive; L o Esc smette"},
    {"Alt+M", "torna all'elenco dei libri (menu)"},
    {"Alt+E", "esci: torna alla schermata iniziale"},
};

constexpr Key kLibraryKeys[] = {
    {"Frecce", "sposta la scelta tra le copertine"},
    {"Home / Fine", "prima / ultima copertina"},
    {"Invio / Spazio", "apre il libro scelto"},
    {"Tab", "passa al comando successivo"},
};

constexpr Key kTitleKeys[] = {
    {"un tasto qualsiasi", "entra nell'elenco dei libri"},
};

// N is deduced from the table, so adding a row needs no count changed elsewhere. The list holds
// pointers, not copies; they stay good after the call because the tables last as long as the
// program.
template <size_t N>
void add(QList<const Key*>& list, const Key (&keys)[N]) {
    for (const Key& k : keys) {
        list << &k;
    }
}

// The window's own keys, then the shared ones.
QList<const Key*> keysOf(Window window) {
    QList<const Key*> list;
    // Without a default branch a compiler can warn of a Window value that has no case; such a
    // value would list the shared keys alone.
    switch (window) {
        case Window::Title:
            add(list, kTitleKeys);
            break;
        case Window::Library:
            add(list, kLibraryKeys);
            break;
        case Window::Reader:
            add(list, kReaderKeys);
            break;
    }
    // Title gives 1 + 3 = 4 entries, Library 4 + 3 = 7.
    add(list, kCommonKeys);
    return list;
}

}  // namespace

QStringList keys(Window window) {
    QStringList names;
    for (const Key* k : keysOf(window)) {
        names << QString::fromUtf8(k->key);
    }
    return names;
}

QString text(Window window) {
    QStringList lines;
    for (const Key* k : keysOf(window)) {
        lines << QString::fromUtf8(k->key) + QStringLiteral(": ") + QString::fromUtf8(k->action);
    }
    return lines.join(QLatin1Char('\n'));
}

void show(Window window, QWidget* parent) {
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Tasti"), text(window),
                                QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("keyHelp"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->button(QMessageBox::Ok)->setText(QStringLiteral("Chiudi"));
    box->open();
}

bool pressed(Window window, const QKeyEvent* event, QWidget* parent) {
    // F1 with Shift, Ctrl or Alt held gives false, which leaves the event to the caller.
    if (event->key() != Qt::Key_F1 || event->modifiers() != Qt::NoModifier) {
        return false;
    }
    show(window, parent);
    return true;
}

}  // namespace KeyHelp

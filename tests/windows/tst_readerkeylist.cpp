/*
 * Checks the reader's keyboard from one table that pairs each key with a starting position and the
 * effect to be seen. The table feeds two tests: one compares its labels with the list KeyHelp
 * gives for the reader, the other presses the keys and checks the effect. A third test needs no
 * table and looks through the window's actions for a shortcut used twice. A local site and page
 * files with known text are set up once for the run; windows, dialogs, site faults and bookmarks
 * are cleared after each row, so rows do not depend on their order.
 */
#include "PublisherSite.h"
#include "app/AppState.h"
#include "display/PageBox.h"
#include "forms/BusyState.h"
#include "pages/ResumeFile.h"
#include "reader/BookmarkFile.h"
#include "support/AnsweredMessageBoxes.h"
#include "support/CataloguePages.h"
#include "support/PageTextImages.h"
#include "support/ReaderBook.h"
#include "support/SiteTestSupport.h"
#include "support/TestMain.h"
#include "windows/Dati.h"
#include "windows/FrmSplash.h"
#include "windows/KeyHelp.h"
#include "windows/Menu.h"
#include "windows/WindowFlow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QInputDialog>
#include <QMap>
#include <QMessageBox>
#include <QScrollBar>
#include <QSet>

namespace {

using ReaderBook::book;
using ReaderBook::kLastBand;
using ReaderBook::kPageChangeEndsMs;
using ReaderBook::pageFile;
using ReaderBook::readerName;
using ReaderBook::settled;
using ReaderBook::showAt;

// A download slower than any row waits for.
constexpr int kSlowPageMs = 15000;

// What a key is seen to do.
enum class Effect {
    Moves,          // the bars stand at `after`
    OpensGoToPage,  // the "Vai alla pagina" box
    TogglesNight,
    StoresBookmarks,  // Ctrl+n stores the page shown as bookmark n
    CopiesText,
    Listens,  // here without speech: the box that says so
    ListsKeys,
    FullScreen,
    ShowsLibrary,
    ShowsTitle,
    GivesUpDownload,
};

using Keys = QList<QKeyCombination>;

// Rows are filled in by position, so the order of the fields matters. `after` comes last and has a
// default, which lets rows with another effect than Moves leave it out.
struct KeyRow {
    const char* name;
    const char* listed;  // the key as F1 lists it
    // Pressed one after the other, with the effect checked only after the last.
    Keys keys;
    Bars start;
    Effect effect;
    Bars after = {0, 0};  // for Moves
};

// The list is built on the first call, not at program start, because some rows take their numbers
// from book().
const QList<KeyRow>& keyRows() {
    using K = QKeyCombination;
    // Bars are page, then band. Down from {3, 200} gives {3, 240}, a step of 40, while Shift+Space
    // at the top of page 3 goes back to the last band of page 2. The targets of R, 1 and 4 are the
    // values everyListedKeyFires stores beforehand; change them together.
    static const QList<KeyRow> rows = {
        {"Space", "Spazio", {K(Qt::Key_Space)}, {3, 0}, Effect::Moves, {3, 630}},
        {"Shift+Space",
         "Maiusc+Spazio",
         {K(Qt::ShiftModifier, Qt::Key_Space)},
         {3, 0},
         Effect::Moves,
         {2, kLastBand}},
        {"Page Down", "Pag Giù / Pag Su", {K(Qt::Key_PageDown)}, {3, 200}, Effect::Moves, {4, 0}},
        {"Page Up", "Pag Giù / Pag Su", {K(Qt::Key_PageUp)}, {3, 200}, Effect::Moves, {2, 0}},
        {"Down", "Freccia giù / su", {K(Qt::Key_Down)}, {3, 200}, Effect::Moves, {3, 240}},
        {"Up", "Freccia giù / su", {K(Qt::Key_Up)}, {3, 200}, Effect::Moves, {3, 160}},
        {"Ctrl+G", "Ctrl+G", {K(Qt::ControlModifier, Qt::Key_G)}, {3, 0}, Effect::OpensGoToPage},
        {"Ctrl+Home",
         "Ctrl+Home / Ctrl+Fine",
         {K(Qt::ControlModifier, Qt::Key_Home)},
         {5, 100},
         Effect::Moves,
         {0, 0}},
        {"Ctrl+End",
         "Ctrl+Home / Ctrl+Fine",
         {K(Qt::ControlModifier, Qt::Key_End)},
         {5, 100},
         Effect::Moves,
         {book().PageCount, 0}},
        {"N", "N", {K(Qt::Key_N)}, {3, 0}, Effect::TogglesNight},
        {"R", "R", {K(Qt::Key_R)}, {0, 0}, Effect::Moves, {9, 300}},
        {"Ctrl+1 ... Ctrl+4",
         "Ctrl+1 ... Ctrl+4",
         {K(Qt::ControlModifier, Qt::Key_1), K(Qt::ControlModifier, Qt::Key_2),
          K(Qt::ControlModifier, Qt::Key_3), K(Qt::ControlModifier, Qt::Key_4)},
         {6, 0},
         Effect::StoresBookmarks},
        {"1", "1 ... 4", {K(Qt::Key_1)}, {3, 300}, Effect::Moves, {11, 0}},
        {"4", "1 ... 4", {K(Qt::Key_4)}, {3, 300}, Effect::Moves, {14, 0}},
        {"Ctrl+C", "Ctrl+C", {K(Qt::ControlModifier, Qt::Key_C)}, {7, 400}, Effect::CopiesText},
        {"L", "L", {K(Qt::Key_L)}, {7, 0}, Effect::Listens},
        {"Alt+M", "Alt+M", {K(Qt::AltModifier, Qt::Key_M)}, {3, 0}, Effect::ShowsLibrary},
        {"Alt+E", "Alt+E", {K(Qt::AltModifier, Qt::Key_E)}, {3, 0}, Effect::ShowsTitle},
        {"F1", "F1", {K(Qt::Key_F1)}, {3, 0}, Effect::ListsKeys},
        {"F11", "F11", {K(Qt::Key_F11)}, {3, 0}, Effect::FullScreen},
        {"Esc during a download",
         "Esc",
         {K(Qt::Key_Escape)},
         {book().OpeningPages, 0},
         Effect::GivesUpDownload},
    };
    return rows;
}

// Where the keys go: the widget with the focus, as a user's keys do.
void press(QKeyCombination key) {
    // Looked up at each press, since an earlier key may have moved the focus. It is null when no
    // widget of the application has the focus, and the key then goes to the reader's window.
    QWidget* focused = QApplication::focusWidget();
    QTest::keyClick(focused ? focused : dati().widget(), key.key(), key.keyboardModifiers());
}

}  // namespace

// The macro specialises a Qt template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Bars)
Q_DECLARE_METATYPE(Effect)

// Every key F1 lists in the reader does what it says, pressed on the reader
// with the focus where the window puts it; no two of the reader's actions
// share a key (a shortcut two actions share fires neither).
class TestReaderKeyList : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(site_.start());
        SiteTest::useSite(site_);
        // Twice kSlowPageMs, so that a delayed download is not ended by the time limit before Esc
        // can be seen to end it.
        SiteTest::setTimeoutSeconds(30);
        SetCurrentBook(book());
        InitAppTexts();
        for (int page = 0; page <= book().OpeningPages; ++page) {
            QVERIFY(PageTextImages::write(pageFile(page), PageTextImages::text(page), page));
        }
    }

    void cleanupTestCase() { site_.stop(); }

    // Runs after each data row, failed ones included, so it cannot count on how far a row got.
    void cleanup() {
        site_.clearFaults();
        // The rows for Ctrl+G and F1 finish with their boxes still open.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (qobject_cast<QDialog*>(top)) {
                top->close();
            }
        }
        // The rows for Alt+M and Alt+E end with the reader unloaded, so that is asked first.
        if (dati().isLoaded() && dati().widget()->isFullScreen()) {
            dati().widget()->showNormal();
        }
        UnloadAllWindows();
        frmSplash().unload();
        // Outside an event loop, objects given to deleteLater() stay until these events are sent;
        // a null receiver means those of all objects.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (qint16 n = 1; n <= 4; ++n) {
            QFile::remove(BookmarkFile::fileName(n));
        }
    }

    void everyListedKeyHasARow() {
        QSet<QString> tested;
        // Two rows may share a label, as Page Down and Page Up do; the set counts it once. A
        // listed key without a row fails, and so does a row whose label is not listed.
        for (const KeyRow& row : keyRows()) {
            tested << QString::fromUtf8(row.listed);
        }
        const QStringList listed = KeyHelp::keys(KeyHelp::Window::Reader);
        QCOMPARE(tested, QSet<QString>(listed.begin(), listed.end()));
    }

    void noTwoActionsShareAKey() {
        dati().show();
        QVERIFY(QTest::qWaitForWindowActive(dati().widget()));
        // Maps each key to the text of the action that has it, so a clash can name both. An empty
        // search would pass the loop unnoticed, which is why three known keys are looked up after
        // it.
        QMap<QKeySequence, QString> owners;
        for (const QAction* action : dati().widget()->findChildren<QAction*>()) {
            for (const QKeySequence& key : action->shortcuts()) {
                QVERIFY2(!owners.contains(key),
                         qPrintable(key.toString() + QStringLiteral(": ") + owners.value(key) +
                                    QStringLiteral(", ") + action->text()));
                owners.insert(key, action->text());
            }
        }
        // The reader's own actions are among them.
        QVERIFY(owners.contains(QKeySequence(Qt::Key_F11)));
        QVERIFY(owners.contains(QKeySequence(Qt::Key_L)));
        QVERIFY(owners.contains(QKeySequence(Qt::Key_Escape)));
    }

    void everyListedKeyFires_data() {
        QTest::addColumn<Keys>("keys");
        QTest::addColumn<Bars>("start");
        QTest::addColumn<Effect>("effect");
        QTest::addColumn<Bars>("after");
        for (const KeyRow& row : keyRows()) {
            QTest::newRow(row.name) << row.keys << row.start << row.effect << row.after;
        }
    }
    void everyListedKeyFires() {
        QFETCH(Keys, keys);
        QFETCH(Bars, start);
        QFETCH(Effect, effect);
        QFETCH(Bars, after);
        // Where the keys 1, 4 and R must lead. The Ctrl+1 ... Ctrl+4 row has to overwrite 11 and
        // 14 with its own page, 6.
        QVERIFY(BookmarkFile::store(1, 11));
        QVERIFY(BookmarkFile::store(4, 14));
        QVERIFY(ResumeFile::keep(book().FileStem, {9, 300}));
        showAt(start);
        // A failed check inside a called function returns from that function only, so the row has
        // to be ended here.
        if (QTest::currentTestFailed()) {
            return;
        }
        QWidget* window = dati().widget();
        const bool night = dati().Image1()->isNight();
        // A known text, so that one left by an earlier row cannot pass for a copy.
        QGuiApplication::clipboard()->setText(QStringLiteral("prima"));
        AnsweredMessageBoxes boxes;
        // The row starts on the last page written in advance, so Page Down needs a download. The
        // delay must be in place before the turn, and Esc is pressed only once the download is
        // seen to be under way.
        if (effect == Effect::GivesUpDownload) {
            site_.addFault(SiteTest::fault(QStringLiteral("delay=%1").arg(kSlowPageMs)));
            press(QKeyCombination(Qt::Key_PageDown));
            QVERIFY(BusyState::instance().isBusy());
        }
        for (const QKeyCombination key : keys) {
            press(key);
        }
        switch (effect) {
            case Effect::Moves:
                QVERIFY(settled());
                QCOMPARE(bars(), after);
                // The title must follow the bars, not just the bars move.
                QCOMPARE(window->windowTitle(), readerName(after.page));
                return;
            case Effect::OpensGoToPage:
                // The box is searched for anew at each try, as it may not exist yet at the first.
                QTRY_VERIFY(
                    window->findChild<QInputDialog*>(QStringLiteral("goToPage")) &&
                    window->findChild<QInputDialog*>(QStringLiteral("goToPage"))->isVisible());
                return;
            case Effect::TogglesNight:
                QCOMPARE(dati().Image1()->isNight(), !night);
                // A second N puts the setting back as the row found it.
                press(QKeyCombination(Qt::Key_N));
                QCOMPARE(dati().Image1()->isNight(), night);
                return;
            case Effect::StoresBookmarks:
                for (qint16 n = 1; n <= 4; ++n) {
                    // Compared as an optional, so a missing bookmark cannot pass for page 0.
                    QCOMPARE(BookmarkFile::recall(n), std::optional<qint16>(start.page));
                }
                return;
            case Effect::CopiesText:
                QTRY_COMPARE(QGuiApplication::clipboard()->text(),
                             PageTextImages::text(start.page));
                return;
            case Effect::Listens:
                QTRY_COMPARE(boxes.seen.size(), 1);
                QVERIFY(boxes.seen.first().text.startsWith(
                    QStringLiteral("La lettura ad alta voce non è disponibile")));
                return;
            case Effect::ListsKeys:
                QTRY_VERIFY(
                    window->findChild<QMessageBox*>(QStringLiteral("keyHelp")) &&
                    window->findChild<QMessageBox*>(QStringLiteral("keyHelp"))->isVisible());
                return;
            case Effect::FullScreen:
                // The window system may change the state later, so both directions are waited for.
                QTRY_VERIFY(window->isFullScreen());
                press(QKeyCombination(Qt::Key_F11));
                QTRY_VERIFY(!window->isFullScreen());
                return;
            case Effect::ShowsLibrary:
                QTRY_VERIFY(!dati().isLoaded());
                QVERIFY(menu().isLoaded());
                return;
            case Effect::ShowsTitle:
                QTRY_VERIFY(!dati().isLoaded());
                QVERIFY(frmSplash().isLoaded());
                return;
            case Effect::GivesUpDownload:
                // Long before the site answers.
                QTRY_VERIFY_WITH_TIMEOUT(!BusyState::instance().isBusy(), kSlowPageMs / 2);
                // Giving up the download does not undo the turn: the bar stays on the new page.
                // The extra parentheses keep the macro from splitting the argument at the comma.
                QCOMPARE(bars(), (Bars{start.page + 1, 0}));
                QCOMPARE(window->windowTitle(), readerName(start.page + 1));
                return;
        }
        // Each case above returns, so this is reached only by an effect added without a case.
        QFAIL("an effect without its check");
    }

private:
    PublisherSite site_;
};

PAGINORA_TEST_MAIN(TestReaderKeyList)
#include "tst_readerkeylist.moc"

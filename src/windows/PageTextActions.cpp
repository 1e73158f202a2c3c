/*
 * Copies the shown page's text to the clipboard, reads pages aloud one after another, and hands
 * the text and the visible band to the page box. Text may have to be fetched, so a request notes
 * the path it is for, and the answer is matched against that path when it comes. A reading goes
 * round a cycle: awaiting text, speaking, turning, then awaiting text again on the next page. The
 * cycle closes only if pageShown is called after each page change; it is also the call that
 * reports a moved band.
 */
#include "windows/PageTextActions.h"

#include "display/PageBox.h"
#include "display/PageBoxText.h"
#include "forms/BusyState.h"
#include "reader/ReaderSession.h"
#include "text/PageTexts.h"

#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QScrollBar>
#include <QTextToSpeech>
#include <QWidget>
#include <utility>

Q_LOGGING_CATEGORY(lcPageText, "paginora.pagetext")

namespace {

QString pageName(const ShownPage& page) {
    return QStringLiteral("Pagina %1 di %2").arg(page.page).arg(page.pageCount);
}

// The window owns the action, and the shortcut works whichever of the window's widgets has the
// focus.
QAction* addAction(QWidget* window, const QString& text, const QKeySequence& keys) {
    auto* action = new QAction(text, window);
    action->setShortcut(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    window->addAction(action);
    return action;
}

}  // namespace

PageTextActions::PageTextActions(QWidget* window, PageBox* box, QScrollBar* pageBar,
                                 ReaderSession& session)
    : QObject(window),
      window_(window),
      pageBar_(pageBar),
      session_(session),
      boxText_(PageBoxText::of(box)),
      texts_(&session.pageTexts()),
      copy_(addAction(window, QStringLiteral("Copia il testo della pagina"), QKeySequence::Copy)),
      listen_(addAction(window, QStringLiteral("Leggi ad alta voce"), QKeySequence(Qt::Key_L))),
      stop_(addAction(window, QStringLiteral("Smetti di leggere"), QKeySequence(Qt::Key_Escape))) {
    // Esc is the reading's only while it reads.
    stop_->setEnabled(false);
    connect(copy_, &QAction::triggered, this, &PageTextActions::copyText);
    connect(listen_, &QAction::triggered, this, &PageTextActions::toggleListening);
    connect(stop_, &QAction::triggered, this, &PageTextActions::stopListening);
    connect(texts_, &PageTexts::textReady, this, &PageTextActions::textReady);
    // Text already known is given at once; otherwise it is asked for and reaches the box through
    // textReady.
    connect(boxText_, &PageBoxText::textWanted, this, [this] {
        if (const std::optional<QString> text = texts_->known(shownPath_)) {
            boxText_->setText(*text);
        } else {
            session_.askShownPageText();
        }
    });
    connect(&BusyState::instance(), &BusyState::began, this, &PageTextActions::busyBegan);
    connect(&BusyState::instance(), &BusyState::ended, this, &PageTextActions::busyEnded);
}

PageTextActions::~PageTextActions() {
    QCoreApplication::instance()->removeEventFilter(this);
    if (speech_) {
        speech_->stop();
    }
}

// Runs for a moved band as well as for a new page. Only a changed path touches the reading, so
// scrolling within a page does not interrupt it.
void PageTextActions::pageShown() {
    const ShownPage& shown = session_.shownPage();
    if (shown.path != shownPath_) {
        shownPath_ = shown.path;
        boxText_->showPage(pageName(shown));
        // Turning marks a page change made by the reading itself, which goes on from the new
        // page's top; in any other reading state the change came from elsewhere and ends it.
        if (reading_ == Reading::Turning) {
            readPath_ = shownPath_;
            fromTop_ = true;
            setReading(Reading::AwaitingText);
            readFromBand();
        } else if (isReading()) {
            // The user turned the page: the reading was of the page before.
            stopListening();
        }
        // Without an assistive tool running, the text is not asked for merely because a page was
        // shown.
        if (QAccessible::isActive()) {
            boxText_->want();
        }
    }
    boxText_->setBand(shown.bandTop, shown.bandHeight, shown.pageRows);
}

void PageTextActions::copyText() {
    if (BusyState::instance().isBusy() || shownPath_.isEmpty()) {
        return;
    }
    if (const std::optional<QString> text = texts_->known(shownPath_)) {
        putOnClipboard(*text);
        return;
    }
    // Noted so that textReady finishes the copy. If another page is shown by then, the request is
    // dropped and the clipboard stays as it was.
    copyPath_ = shownPath_;
    session_.askShownPageText();
}

// A page with no words leaves the clipboard as it was, and says so.
void PageTextActions::putOnClipboard(const QString& text) {
    if (text.trimmed().isEmpty()) {
        QMessageBox::information(window_, QStringLiteral("Paginora"),
                                 QStringLiteral("In questa pagina non c'è testo da copiare."));
        return;
    }
    QGuiApplication::clipboard()->setText(text);
}

void PageTextActions::toggleListening() {
    if (BusyState::instance().isBusy()) {
        return;
    }
    if (isReading()) {
        stopListening();
        return;
    }
    if (shownPath_.isEmpty() || !speechIsUsable()) {
        return;
    }
    readPath_ = shownPath_;
    // A reading begun by the user starts at the visible band, not at the page's top.
    fromTop_ = false;
    setReading(Reading::AwaitingText);
    readFromBand();
}

void PageTextActions::stopListening() {
    // The state goes first: stopping can bring the engine to Ready, and speechStateChanged would
    // take Ready while Speaking for the end of the page and turn it.
    setReading(Reading::Not);
    if (speech_) {
        speech_->stop();
    }
}

// The engine is made on first use and kept while usable. It is accepted when it has a name and
// either took an Italian locale or is not in error.
bool PageTextActions::speechIsUsable() {
    if (!speech_) {
        speech_ = new QTextToSpeech(this);
        connect(speech_, &QTextToSpeech::stateChanged, this, &PageTextActions::speechStateChanged);
    }
    // An engine that found no voice for the system's language is still of use
    // once it has an Italian one.
    speech_->setLocale(QLocale(QLocale::Italian, QLocale::Italy));
    if (!speech_->engine().isEmpty() && (speech_->locale().language() == QLocale::Italian ||
                                         speech_->state() != QTextToSpeech::Error)) {
        return true;
    }
    qCWarning(lcPageText) << "no speech:" << speech_->engine() << speech_->errorString();
    // Made again at the next L: the speech service may have come meanwhile.
    delete std::exchange(speech_, nullptr);
    QMessageBox::warning(window_, QStringLiteral("Paginora"),
                         QStringLiteral("La lettura ad alta voce non è disponibile: su questo "
                                        "computer manca la sintesi vocale (speech-dispatcher)."));
    return false;
}

// From the band's first line, or from the page's top after a turn.
void PageTextActions::readFromBand() {
    const std::optional<QString> text = texts_->known(readPath_);
    if (!text) {
        // The state stays AwaitingText, and textReady calls this method again once the text is
        // there.
        texts_->request(readPath_);
        return;
    }
    qsizetype start = 0;
    if (!fromTop_) {
        const PageTextLines lines(*text);
        const int first =
            lines.inBand(boxText_->bandTop(), boxText_->bandHeight(), boxText_->pageRows()).first;
        start = first < lines.count() ? lines.start(first) : text->size();
    }
    speak(text->mid(start).trimmed());
}

// One text can serve the page box, a pending copy and the reading at once, so the three tests are
// independent. The reading also needs AwaitingText: a text that comes after it was stopped is not
// spoken.
void PageTextActions::textReady(const QString& path, const QString& text) {
    if (path == shownPath_) {
        boxText_->setText(text);
    }
    if (path == copyPath_) {
        copyPath_.clear();
        if (path == shownPath_) {
            putOnClipboard(text);
        }
    }
    if (reading_ == Reading::AwaitingText && path == readPath_) {
        readFromBand();
    }
}

void PageTextActions::speak(const QString& text) {
    // A page without words is passed over, and so is the next, until one has words or the last
    // page ends the reading.
    if (text.isEmpty()) {
        turnPage();
        return;
    }
    // Set before say, since speechStateChanged goes by this state to tell a finished page from
    // other Ready reports.
    setReading(Reading::Speaking);
    emit spoken(text);
    speech_->say(text);
}

void PageTextActions::speechStateChanged() {
    switch (speech_->state()) {
        case QTextToSpeech::Ready:
            // Ready in any other state, as after stopListening, turns nothing.
            if (reading_ == Reading::Speaking) {
                turnPage();
            }
            return;
        case QTextToSpeech::Error:
            qCWarning(lcPageText) << "speech failed:" << speech_->errorString();
            setReading(Reading::Not);
            return;
        case QTextToSpeech::Speaking:
        case QTextToSpeech::Paused:
            return;
    }
}

// As Space would: the page bar's value one up, which shows the next page
// (downloading it as a turn does) and has pageShown go on with it.
void PageTextActions::turnPage() {
    // With a maximum of 120, a reading at 119 goes on to 120 and one at 120 ends.
    if (pageBar_->value() >= pageBar_->maximum()) {
        setReading(Reading::Not);
        return;
    }
    // Set before the bar moves, because pageShown may run inside setValue and must already find
    // Turning there.
    setReading(Reading::Turning);
    pageBar_->setValue(pageBar_->value() + 1);
}

// Changes of the state go through here, which keeps the Esc shortcut enabled exactly while a
// reading is on.
void PageTextActions::setReading(Reading reading) {
    reading_ = reading;
    stop_->setEnabled(isReading());
}

// Sits on the whole application, so it may meet one Esc several times as the event passes between
// objects; stopping twice does no harm.
bool PageTextActions::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        stopListening();
    }
    // The busy state still gives the download up.
    return false;
}

// Installed after the busy state's own filter, this one sees Esc first.
void PageTextActions::busyBegan() {
    // A reading can be on here because turning to its next page may start a download.
    if (isReading()) {
        QCoreApplication::instance()->installEventFilter(this);
    }
}

void PageTextActions::busyEnded() {
    // Removing a filter that was not installed does nothing, so no note is kept of whether
    // busyBegan installed it.
    QCoreApplication::instance()->removeEventFilter(this);
}

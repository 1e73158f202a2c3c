#include "PublisherSite.h"
#include "forms/BusyState.h"
#include "support/CataloguePages.h"
#include "support/OnceItHolds.h"
#include "support/PageTextImages.h"
#include "support/SiteTestSupport.h"
#include "support/TestMain.h"
#include "windows/Dati.h"
#include "windows/FrmSplash.h"
#include "windows/PageTextActions.h"
#include "windows/WindowFlow.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <cmath>

namespace {

// Row 1 of the catalogue: opening pages 0 to 18, pages 0 to 359; each opening
// page here carries a short text of its own.
const BookEntry& book() {
    return BookCatalogue::builtInRows()[0];
}

constexpr int kLines = 3;
constexpr int kPageRows = 1754;
// A site slower than the user is patient.
constexpr int kVerySlowMs = 5000;
// Speech of a few short pages that has not ended after this long has hung.
constexpr int kSpeechEndsMs = 20000;

// Text as heard: words in order, however the speech service cut it up.
QString heard(const QString& text) {
    return text.simplified();
}

QString pageText(int page) {
    return PageTextImages::text(page, kLines);
}

// The page's text from the first line whose middle the band at `top` shows
// (the lines spread evenly down the page).
QString pageTextFrom(int page, int top) {
    const int first = int(std::ceil(double(top) * kLines / kPageRows - 0.5));
    return pageText(page).split(QLatin1Char('\n')).mid(first).join(QLatin1Char('\n'));
}

PageTextActions* actions() {
    return dati().widget()->findChild<PageTextActions*>();
}

// A speech-dispatcher of the test's own, with a configuration of its own: its
// one output module, a generic one, says each piece of text by appending it to
// a file, then takes 0.4 s as if speaking.
class SpeechService {
public:
    bool start() {
        if (!dir_.isValid() || !QDir().mkpath(dir_.filePath(QStringLiteral("conf/modules")))) {
            return false;
        }
        const QString said = dir_.filePath(QStringLiteral("said.txt"));
        const bool written =
            write(QStringLiteral("conf/speechd.conf"),
                  "LogLevel 3\n"
                  "AddModule \"said\" \"sd_generic\" \"said.conf\"\n"
                  "DefaultModule \"said\"\n"
                  "DefaultLanguage \"it\"\n"
                  // No sound is played: the module only needs a device it can open.
                  "AudioOutputMethod \"alsa\"\n"
                  "AudioALSADevice \"null\"\n") &&
            write(QStringLiteral("conf/modules/said.conf"),
                  "GenericExecuteSynth \"printf '%s\\\\n' \\'$DATA\\' >> " + said.toUtf8() +
                      "; sleep 0.4\"\n"
                      "GenericMaxChunkLength 100000\n"
                      "AddVoice \"it\" \"female1\" \"it\"\n"
                      "GenericLanguage \"it\" \"it\" \"utf-8\"\n"
                      // Qt's speech opens on the system's language or English.
                      "AddVoice \"en\" \"male1\" \"en\"\n"
                      "GenericLanguage \"en\" \"en\" \"utf-8\"\n");
        if (!written) {
            return false;
        }
        socket_ = dir_.filePath(QStringLiteral("speechd.sock"));
        // What it tells of itself goes beside its configuration.
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.setStandardOutputFile(dir_.filePath(QStringLiteral("daemon.log")));
        process_.start(
            QStringLiteral("speech-dispatcher"),
            {QStringLiteral("-s"), QStringLiteral("-t"), QStringLiteral("0"), QStringLiteral("-C"),
             dir_.filePath(QStringLiteral("conf")), QStringLiteral("-L"), dir_.path(),
             QStringLiteral("-c"), QStringLiteral("unix_socket"), QStringLiteral("-S"), socket_});
        if (!process_.waitForStarted()) {
            return false;
        }
        qputenv("SPEECHD_ADDRESS", "unix_socket:" + socket_.toUtf8());
        return QTest::qWaitFor([this] { return QFile::exists(socket_); }, 10000);
    }

    void stop() {
        process_.terminate();
        process_.waitForFinished();
    }

    // All it has said so far, and nothing of it again.
    QString said() {
        QFile file(dir_.filePath(QStringLiteral("said.txt")));
        if (!file.open(QIODevice::ReadWrite)) {
            return {};
        }
        const QString text = QString::fromUtf8(file.readAll());
        file.resize(0);
        return text;
    }

private:
    bool write(const QString& name, const QByteArray& bytes) {
        QFile file(dir_.filePath(name));
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    QTemporaryDir dir_;
    QString socket_;
    QProcess process_;
};

}  // namespace

// L reads the page aloud in Italian through the speech service, from the
// band's first line to the page's end, then the next pages from their top,
// turned by the page bar as a user turns them; L or Esc stops.
class TestReadAloud : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(speech_.start());
        QVERIFY(site_.start());
        SiteTest::useSite(site_);
        SetCurrentBook(book());
        InitAppTexts();
        for (int page = 0; page <= book().OpeningPages; ++page) {
            QVERIFY(PageTextImages::write(CataloguePages::pageFile(book(), page), pageText(page),
                                          page));
        }
    }

    void init() {
        site_.clearFaults();
        speech_.said();
    }

    void cleanup() {
        UnloadAllWindows();
        frmSplash().unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void cleanupTestCase() {
        site_.stop();
        speech_.stop();
    }

    // The reading goes on through the last opening pages; the next page is
    // downloaded as a turn downloads it, and Esc during that download stops
    // the reading with the download.
    void lReadsFromTheBandOnThroughThePages_data() {
        QTest::addColumn<int>("band");
        QTest::newRow("band at the top") << 0;
        QTest::newRow("band lower down") << 600;
        QTest::newRow("band at the bottom") << kPageRows - 700;
    }
    void lReadsFromTheBandOnThroughThePages() {
        QFETCH(int, band);
        const int first = book().OpeningPages - 2;
        openOn(first, band);
        site_.addFault(SiteTest::fault(QStringLiteral("delay=%1").arg(kVerySlowMs)));
        const OnceItHolds esc([] { return BusyState::instance().isBusy(); },
                              [] { QTest::keyClick(dati().widget(), Qt::Key_Escape); });
        QTest::keyClick(dati().widget(), Qt::Key_L);
        QVERIFY(actions()->isReading());
        QTRY_VERIFY_WITH_TIMEOUT(esc.ran() && !actions()->isReading(), kSpeechEndsMs);
        // The turn past the opening pages was made, its download given up.
        QCOMPARE(dati().VScroll2()->value(), first + 3);
        QTRY_VERIFY(!BusyState::instance().isBusy());
        QCOMPARE(heard(speech_.said()),
                 heard(pageTextFrom(first, band) + QLatin1Char(' ') + pageText(first + 1) +
                       QLatin1Char(' ') + pageText(first + 2)));
    }

    // L or Esc while the page is being read stops it there: the page stays,
    // and nothing more is said.
    void lOrEscStops_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("L") << int(Qt::Key_L);
        QTest::newRow("Esc") << int(Qt::Key_Escape);
    }
    void lOrEscStops() {
        QFETCH(int, key);
        openOn(5, 0);
        QString said;
        QTest::keyClick(dati().widget(), Qt::Key_L);
        QTRY_VERIFY_WITH_TIMEOUT((said += speech_.said()).contains(QStringLiteral("Pagina 5")),
                                 kSpeechEndsMs);
        QTest::keyClick(dati().widget(), Qt::Key(key));
        QVERIFY(!actions()->isReading());
        // Longer than the rest of the page would take to say.
        QTest::qWait(1500);
        said += speech_.said();
        QCOMPARE(dati().VScroll2()->value(), 5);
        QVERIFY2(!said.contains(QStringLiteral("Pagina 6")), qPrintable(said));
        QVERIFY2(!said.contains(QStringLiteral("riga 3")), qPrintable(said));
    }

    // A page the user turns to ends the reading of the one before.
    void aTurnByTheUserStops() {
        openOn(8, 0);
        QTest::keyClick(dati().widget(), Qt::Key_L);
        QVERIFY(actions()->isReading());
        QTest::keyClick(dati().widget(), Qt::Key_PageDown);
        QVERIFY(!actions()->isReading());
        QTest::qWait(1500);
        QCOMPARE(dati().VScroll2()->value(), 9);
        QVERIFY(!speech_.said().contains(QStringLiteral("Pagina 10")));
    }

private:
    void openOn(int page, int band) {
        dati().show();
        QVERIFY(QTest::qWaitForWindowActive(dati().widget()));
        dati().VScroll2()->setValue(page);
        QCOMPARE(dati().pageState().CurrentPage, qint16(page));
        dati().VScroll()->setValue(band);
    }

    SpeechService speech_;
    PublisherSite site_;
};

PAGINORA_TEST_MAIN(TestReadAloud)
#include "tst_readaloud.moc"

#include "PublisherSite.h"
#include "SiteContents.h"
#include "SiteTestSupport.h"
#include "pages/HttpClient.h"
#include "support/TestMain.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>

namespace {

// Counts its paint events, and those that came while a request was waiting.
class PaintCounter : public QWidget {
public:
    bool waiting = false;
    int paintsWhileWaiting = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        if (waiting) {
            ++paintsWhileWaiting;
        }
    }
};

}  // namespace

class TestHttpClient : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(site_.start()); }

    void init() { SiteTest::freshCase(site_); }

    // The body comes back whatever the status: a page or the error document.
    void returnsTheWholeBodyWhateverTheStatus_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("a page") << "scr/primi/Lacasasullago 3.jpg" << site_.pageImage(1, 3);
        QTest::newRow("status 404")
            << "scr/primi/Ilcustodedelfaro 0.jpg" << SiteContents::errorDocument();
        QTest::newRow("a large body") << "scr/x" << QByteArray("VELMORA-").repeated(1 << 20);
    }
    void returnsTheWholeBodyWhateverTheStatus() {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        site_.addFault(SiteTest::fault(QStringLiteral("large=8388608,prefix=/scr/x")));
        HttpClient client;
        QCOMPARE(client.OpenURL(site_.baseUrl() + path), body);
    }

    void raisesWhenNoCompleteAnswerArrives_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("siteDown");
        QTest::newRow("site down") << QString() << true;
        QTest::newRow("closed without an answer") << "drop" << false;
        QTest::newRow("body cut short") << "truncate" << false;
        QTest::newRow("no answer within the timeout") << "delay=5000" << false;
    }
    void raisesWhenNoCompleteAnswerArrives() {
        QFETCH(QString, fault);
        QFETCH(bool, siteDown);
        SiteTest::setTimeoutSeconds(1);
        PublisherSite downSite;
        QVERIFY(downSite.start());
        downSite.stop();
        if (!fault.isEmpty()) {
            site_.addFault(SiteTest::fault(fault));
        }
        const QString base = siteDown ? downSite.baseUrl() : site_.baseUrl();
        HttpClient client;
        QVERIFY_THROWS_EXCEPTION(
            TransferError, client.OpenURL(base + QStringLiteral("scr/primi/Lacasasullago 1.jpg")));
    }

    // A client deleted while it waits (its window unloaded meanwhile) ends the
    // wait with a failed transfer.
    void clientDeletedWhileWaiting() {
        site_.addFault(SiteTest::fault(QStringLiteral("delay=600")));
        auto* client = new HttpClient;
        QTimer::singleShot(50, client, &QObject::deleteLater);
        QVERIFY_THROWS_EXCEPTION(
            TransferError,
            client->OpenURL(site_.baseUrl() + QStringLiteral("scr/primi/Lacasasullago 2.jpg")));
    }

    // One connection serves a run of requests.
    void keepsTheConnectionAlive() {
        HttpClient client;
        for (int n = 0; n <= 5; ++n) {
            client.OpenURL(site_.baseUrl() +
                           QStringLiteral("scr/primi/Lacasasullago %1.jpg").arg(n));
        }
        const QList<SiteRequest> requests = site_.requests();
        QCOMPARE(requests.size(), 6);
        for (const SiteRequest& request : requests) {
            QCOMPARE(request.clientPort, requests.first().clientPort);
        }
    }

    // While a request waits, clicks, keys and shortcuts made meanwhile are
    // dropped, not kept for later; windows still repaint, under a busy cursor.
    void dropsUserInputButRepaintsWhileWaiting() {
        QWidget window;
        auto* button = new QPushButton(QStringLiteral("Avanti"), &window);
        auto* shortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+K")), &window);
        auto* canvas = new PaintCounter;
        canvas->setParent(&window);
        canvas->setGeometry(0, 40, 100, 100);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        int actions = 0;
        connect(button, &QPushButton::clicked, this, [&actions] { ++actions; });
        connect(shortcut, &QShortcut::activated, this, [&actions] { ++actions; });
        const auto userInput = [&] {
            QTest::mouseClick(button, Qt::LeftButton);
            button->setFocus();
            QTest::keyClick(button, Qt::Key_Space);
            QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
        };
        bool busyCursor = false;
        QTimer::singleShot(50, this, [&] {
            busyCursor = QGuiApplication::overrideCursor() &&
                         QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
            canvas->waiting = true;
            canvas->update();
            userInput();
        });
        site_.addFault(SiteTest::fault(QStringLiteral("delay=600")));
        HttpClient client;
        client.OpenURL(site_.baseUrl() + QStringLiteral("scr/primi/Lacasasullago 0.jpg"));
        canvas->waiting = false;
        QCoreApplication::processEvents();

        QVERIFY(busyCursor);
        QVERIFY(canvas->paintsWhileWaiting > 0);
        QCOMPARE(actions, 0);
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        // The same input after the wait does reach the window.
        userInput();
        QCOMPARE(actions, 3);
    }

private:
    PublisherSite site_;
};

PAGINORA_TEST_MAIN(TestHttpClient)
#include "tst_httpclient.moc"

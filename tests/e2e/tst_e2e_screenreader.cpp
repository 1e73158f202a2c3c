#include "E2eBooks.h"
#include "E2eHarness.h"
#include "E2eTestCase.h"
#include "PageRenderer.h"
#include "ProgramUser.h"
#include "support/TestMain.h"

#include <QProcess>
#include <QTemporaryDir>

using namespace E2eBooks;

namespace {

// A screen reader's reading of the page shown, over and done within this long.
constexpr int kReadingMs = 120000;

bool writeText(const QString& path, const QString& text) {
    QFile file(path);
    const QByteArray bytes = text.toUtf8();
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace

// The real program on the desktop's accessibility bus, read by AT-SPI's own
// client library as a screen reader reads it: the reader's page is a document
// named after the page whose text is the text the page file carries, else the
// text recognised in its picture, and a turn through the page bar is
// announced as a new document.
class TestE2eScreenReader : public E2eTestCase {
    Q_OBJECT

private slots:
    void theReadersPageIsReadWordForWord() {
        PageFolder folder(site_.base());
        ProgramUser user(display_.name());
        QVERIFY(user.start(folder));
        const XWindow library = user.walkToLibrary();
        QVERIFY2(library.isValid(), qPrintable(user.whatWentWrong()));
        const XWindow reader = user.walkToReader(library, kRow, book().Title, book().PageCount);
        QVERIFY2(reader.isValid(), qPrintable(user.whatWentWrong()));

        // Page 2 as the site served it before its pages carried their text.
        QVERIFY(folder.write(pageFile(book(), 2), RenderPageJpegWithoutText(book(), 2)));
        QTemporaryDir texts;
        QStringList files;
        for (int page : {0, 1, 2}) {
            files << texts.filePath(QStringLiteral("%1.txt").arg(page));
            QVERIFY(writeText(files.last(), RenderPage(book(), page).text));
        }
        QProcess screenReader;
        screenReader.setProcessChannelMode(QProcess::MergedChannels);
        screenReader.start(QStringLiteral(SCREEN_READER_PAGE),
                           QStringList{QString::number(book().PageCount)} + files);
        QVERIFY(screenReader.waitForFinished(kReadingMs));
        const QByteArray said = screenReader.readAll();
        QVERIFY2(screenReader.exitStatus() == QProcess::NormalExit && screenReader.exitCode() == 0,
                 said.constData());
        qInfo("%s", said.trimmed().constData());
        // The program's window title follows the page the screen reader turned to.
        QVERIFY(user.waitForReader(ProgramUser::readerName(book().Title, 2, book().PageCount))
                    .isValid());
    }
};

PAGINORA_TEST_MAIN(TestE2eScreenReader)
#include "tst_e2e_screenreader.moc"

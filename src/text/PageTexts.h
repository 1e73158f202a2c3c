#pragma once
#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class PageTextWork;

// The text of the pages the reader shows: the text the publisher embedded in the page file, else
// the text recognised in the picture (Tesseract, Italian) on a background thread at the lowest
// priority. Nothing runs until something asks.
class PageTexts : public QObject {
    Q_OBJECT
public:
    // How many pages' texts are kept in memory, the last asked for.
    static constexpr int kKept = 3;

    explicit PageTexts(QObject* parent = nullptr);
    ~PageTexts() override;
    // Asks for the text of the page file `pagePath` (absolute). textReady follows from the event
    // loop: at once when the file carries its own text or the text is kept, after recognition
    // otherwise. A request for another page drops the work and the result for the earlier one.
    // The file's own text is read from its header here, as known() does; only recognition is
    // left to the thread, which starts with the first page that needs it.
    void request(const QString& pagePath);
    // The text known for that page now (embedded or already recognised), without starting anything.
    // A page not kept is looked for in the file's header, read here (a few kilobytes, bounded):
    // nothing when the file carries no text of its own.
    std::optional<QString> known(const QString& pagePath) const;
    // Nothing follows a request for a file that cannot be read or holds no picture.
    // True once the recogniser has been loaded (it is loaded when a page without text of its own is
    // first asked for).
    bool recogniserLoaded() const;
signals:
    void textReady(const QString& pagePath, const QString& text);

private:
    struct Kept {
        QString path;
        QString text;
    };
    std::optional<QString> kept(const QString& pagePath) const;
    void take(quint64 request, const QString& pagePath, const std::optional<QString>& text);
    void keep(const QString& pagePath, const QString& text);

    std::unique_ptr<PageTextWork> work_;
    QList<Kept> kept_;
    quint64 lastRequest_ = 0;
    // The page asked for last, until its answer is taken.
    QString pending_;
};

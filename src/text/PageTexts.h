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
    void request(const QString& pagePath);
    // The text known for that page now (embedded or already recognised), without starting anything.
    std::optional<QString> known(const QString& pagePath) const;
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
    void take(quint64 request, const QString& pagePath, const QString& text);
    void keep(const QString& pagePath, const QString& text);

    std::unique_ptr<PageTextWork> work_;
    QList<Kept> kept_;
    quint64 lastRequest_ = 0;
};

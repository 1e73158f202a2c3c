#include "text/TextRecogniser.h"

#include <QLoggingCategory>
#include <memory>

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#ifdef PAGINORA_HAVE_OPENMP
#include <omp.h>
#endif

namespace {

// Off unless QT_LOGGING_RULES switches it on: the reader is told nothing of it.
Q_LOGGING_CATEGORY(lcRecogniser, "paginora.text", QtCriticalMsg)

// The pages are drawn as an A4 sheet at this resolution; told so, Tesseract
// need not guess it.
constexpr int kPageDpi = 150;

// Tesseract asks OpenMP for several threads at once in places; with no level
// of parallel regions active, OpenMP gives each region the calling thread
// alone, so that recognition is the one background thread it is meant to be.
void keepToTheCallingThread() {
#ifdef PAGINORA_HAVE_OPENMP
    omp_set_max_active_levels(0);
#endif
}

bool cancelRequested(void* cancelled, int /*words*/) {
    return (*static_cast<const std::function<bool()>*>(cancelled))();
}

}  // namespace

struct TextRecogniser::Engine {
    tesseract::TessBaseAPI api;
};

TextRecogniser::TextRecogniser() = default;

TextRecogniser::~TextRecogniser() {
    if (engine_) {
        engine_->api.End();
    }
}

bool TextRecogniser::load() {
    if (engine_) {
        return true;
    }
    auto engine = std::make_unique<Engine>();
    if (engine->api.Init(nullptr, "ita", tesseract::OEM_LSTM_ONLY) != 0) {
        qCWarning(lcRecogniser) << "Tesseract could not load its Italian data";
        return false;
    }
    engine_ = std::move(engine);
    return true;
}

std::optional<QString> TextRecogniser::recognise(const QImage& picture,
                                                 const std::function<bool()>& cancelled) {
    if (!engine_ || picture.isNull()) {
        return std::nullopt;
    }
    keepToTheCallingThread();
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    tesseract::TessBaseAPI& api = engine_->api;
    api.SetImage(grey.constBits(), grey.width(), grey.height(), 1,
                 static_cast<int>(grey.bytesPerLine()));
    api.SetSourceResolution(kPageDpi);
    tesseract::ETEXT_DESC monitor;
    monitor.cancel = cancelRequested;
    monitor.cancel_this = const_cast<std::function<bool()>*>(&cancelled);
    const bool done = api.Recognize(&monitor) == 0 && !cancelled();
    std::optional<QString> text;
    if (done) {
        const std::unique_ptr<char[]> utf8(api.GetUTF8Text());
        text = QString::fromUtf8(utf8 ? utf8.get() : "");
    }
    api.Clear();
    return text;
}

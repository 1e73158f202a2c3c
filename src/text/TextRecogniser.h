#pragma once

#include <QImage>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// Recognises the Italian text in a page picture with Tesseract, whose headers
// stay inside this class. Not thread-safe: one thread uses one recogniser.
class TextRecogniser {
public:
    TextRecogniser();
    ~TextRecogniser();
    TextRecogniser(const TextRecogniser&) = delete;
    TextRecogniser& operator=(const TextRecogniser&) = delete;

    // Loads the recogniser and its Italian data, once; false when it cannot
    // (no Tesseract data installed).
    bool load();
    // The text in `picture`, lines broken as the page breaks them; nothing
    // when the recogniser is not loaded, the picture is null or `cancelled`
    // turned true while it recognised.
    std::optional<QString> recognise(const QImage& picture, const std::function<bool()>& cancelled);

private:
    struct Engine;
    std::unique_ptr<Engine> engine_;
};

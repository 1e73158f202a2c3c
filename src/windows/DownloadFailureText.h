#pragma once

#include <QString>

class OpeningPagesMissing;
class PageFileError;
class TransferError;

// What the library tells the user when the opening batch fails: one sentence
// in plain Italian naming the cause and the site it concerns, and what to do.
QString downloadFailureText(const TransferError& error);
// A page that arrived but could not be written to the page folder.
QString downloadFailureText(const PageFileError& error);
// Opening pages the site does not have yet, beside others it has: which ones,
// of which book, on which site.
QString downloadFailureText(const OpeningPagesMissing& missing);

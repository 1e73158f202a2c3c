#pragma once

#include <QString>

class PageFileError;
class TransferError;

// What the library tells the user when the opening batch fails: one sentence
// in plain Italian naming the cause and the site it concerns, and what to do.
QString downloadFailureText(const TransferError& error);
// A page that arrived but could not be written to the page folder.
QString downloadFailureText(const PageFileError& error);

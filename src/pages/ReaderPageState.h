#pragma once

#include <QString>
#include <QtGlobal>

// The reader's page state, kept by its session (reader/ReaderSession).
// FetchPage reads PageText and writes FetchedPagePath and PageFetched, and
// FetchFailure, which nothing shows the user: the reader stays quiet about a
// page it could not fetch.
struct ReaderPageState {
    qint16 CurrentPage = 0;
    QString PageText;  // NumberText of the page being shown
    QString PagePath;
    qint16 PageFetched = 0;   // 1: FetchPage has just stored a copy of the page
    QString FetchedPagePath;  // full path of the file FetchPage last wrote
    QString FetchFailure;     // why the last FetchPage failed; empty when it did not
};

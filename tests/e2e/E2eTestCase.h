#pragma once

#include "E2eHarness.h"

#include <QObject>

// The start of every end-to-end test case: an X display of its own and the
// demo site, sound, on a free port.
class E2eTestCase : public QObject {
    Q_OBJECT

protected:
    VirtualDisplay display_;
    DemoSite site_;

private slots:
    void initTestCase();
};

/*
 * Sets Qt's platform variable for the creation of the application object and takes it away again
 * afterwards.
 */
#include "app/PlatformChoice.h"

#include <QByteArray>
#include <QtGlobal>

namespace {

constexpr char kPlatformVariable[] = "QT_QPA_PLATFORM";
bool chosenHere = false;

}  // namespace

namespace PlatformChoice {

void preferX11() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    if (qEnvironmentVariableIsEmpty(kPlatformVariable) && !qEnvironmentVariableIsEmpty("DISPLAY")) {
        qputenv(kPlatformVariable, QByteArrayLiteral("xcb;wayland"));
        chosenHere = true;
    }
#endif
}

void restoreEnvironment() {
    // Only a value set by preferX11 is removed; the user's own stays.
    if (chosenHere) {
        qunsetenv(kPlatformVariable);
        chosenHere = false;
    }
}

}  // namespace PlatformChoice

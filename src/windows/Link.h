#pragma once

#include <QString>

// Opens a web address in the user's browser and returns at once; the browser
// runs as a separate process. True when the desktop accepted the address.
// Nothing is shown or printed when it cannot be opened. A user name and
// password in the address are not handed over.
bool Link(const QString& url);

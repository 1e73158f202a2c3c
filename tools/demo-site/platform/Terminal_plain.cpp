#include "platform/Terminal.h"

// Where it cannot be told, output is taken for a file or a pipe.
bool Terminal::showsStandardError() {
    return false;
}
